/*
 * Drives the client's session from start-up to sign-out against a scripted backend, vault and
 * preferences, and checks what the screen shows. A test first sets the replies by method and path,
 * then awaits a session call and inspects lists, errors, stored token and recorded requests. The
 * profile decides which tabs open and which of the six lists are requested, and a load replaces
 * its lists together or leaves them alone. The later fixtures hold answers back or tag them, to
 * show that a late answer cannot bring back old data and that an unchanged list is kept.
 */
#include "app/main_screen.h"
#include "app/dialog_form.h"
#include "common/json_reader.h"
#include "common/qt_printers.h"
#include "orders/orders_controller.h"
#include "orders/orders_view_model.h"
#include "registry/registry_controller.h"
#include "support/session_fixture.h"

#include <condition_variable>
#include <map>
#include <mutex>

using namespace kd;
using namespace kd::test;

namespace {

// A client whose last user was "maria".
class SessionTest : public SessionFixture {
protected:
    SessionTest() {
        preferences.values.insert(QString::fromLatin1(ApiClient::usernameKey), QStringLiteral("maria"));
    }
};

// --- start-up -------------------------------------------------------------------------------------

TEST_F(SessionTest, StartWithoutTokenAsksTheBackendNothing) {
    // Nothing has been put in the vault, so there is no session to restore. The start must still
    // finish and count as initialized, which takes the content from Starting to SignIn without an
    // error.
    await(session->initialize());
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(session->initialized());
    EXPECT_EQ(session->signInForm().userText(), QStringLiteral("maria"));
    EXPECT_EQ(session->contentState(), Screen::SignIn);
    EXPECT_FALSE(session->loadError().has_value());
}

TEST_F(SessionTest, StartWithStoredTokenRestoresTheSession) {
    storeToken();
    backend.json("GET", "/auth/me", ownerProfile().dump());
    serveLists(Lists::namingTheirPaths());
    await(session->initialize());
    EXPECT_EQ(backend.requestsTo("GET", "/auth/me").at(0).header("Authorization"), "Bearer stored");
    EXPECT_EQ(session->contentState(), Screen::TabContent);
    EXPECT_EQ(session->companyName(), QStringLiteral("Oficina Demo"));
    // The served record carries its own path in "from", so this shows that the answer landed in
    // the list it was asked for and not in a neighbour.
    ASSERT_EQ(session->nfeImports().size(), 1u);
    EXPECT_EQ(session->nfeImports()[0]["from"], "/nfe/imports");
}

TEST_F(SessionTest, RejectedTokenIsForgottenOnlyWhenTheErrorNames401) {
    struct Case {
        int status;
        std::string body;
        bool forgotten;
        QString loadError;
    };
    // The error text decides, not the status. A 401 with an empty body becomes "Erro HTTP 401",
    // which contains the number, and the token goes; a 401 whose detail is "Token expirado" does
    // not contain it, so the token stays and the error card shows that text. The last row is a
    // successful answer of the wrong shape, which is an error of the load and no reason to sign
    // out.
    const Case cases[] = {
        {401, "", true, {}}, // "Erro HTTP 401"
        {401, R"({"detail": "Sessão inválida ou expirada (401)."})", true, {}},
        {401, R"({"detail": "Token expirado"})", false, QStringLiteral("Token expirado")},
        {503, R"({"detail": "Manutenção"})", false, QStringLiteral("Manutenção")},
        {200, R"(["not", "an", "object"])", false,
         QStringLiteral("Resposta inválida da API: o perfil não é um objeto JSON.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        vault.values.clear();
        storeToken();
        startSession();
        backend.on("GET", "/auth/me", FakeReply{c.status, c.body});
        await(session->initialize());
        // The copy in memory and the one in the vault must go together: a token left in the vault
        // would be sent again at the next start.
        EXPECT_EQ(session->hasToken(), !c.forgotten);
        EXPECT_EQ(vault.values.contains(QStringLiteral("session_token")), !c.forgotten);
        EXPECT_EQ(session->loadErrorText(), c.loadError);
        EXPECT_EQ(session->contentState(), c.forgotten ? Screen::SignIn : Screen::LoadError);
        EXPECT_TRUE(session->initialized());
    }
}

TEST_F(SessionTest, UnreachableBackendShowsTheErrorCardAndRetryRecovers) {
    storeToken();
    backend.json("GET", "/auth/me", R"({"detail": "Serviço indisponível"})", 502);
    await(session->initialize());
    // Not the "no module" text: the profile never arrived.
    EXPECT_EQ(session->contentState(), Screen::LoadError);
    EXPECT_EQ(session->loadErrorText(), QStringLiteral("Serviço indisponível"));
    EXPECT_TRUE(session->availableTabIds().isEmpty());
    EXPECT_TRUE(session->screen().barAllowed() == false && session->screen().railAllowed() == false);

    // Setting a route again replaces its earlier reply. The retry has a token but no profile, so
    // reload() must ask /auth/me again before it can know which lists to load.
    backend.json("GET", "/auth/me", ownerProfile().dump());
    serveLists(Lists::namingTheirPaths());
    await(session->reload());
    EXPECT_EQ(session->contentState(), Screen::TabContent);
    EXPECT_EQ(session->orders().size(), 1u);
    EXPECT_FALSE(session->loadError().has_value());
}

TEST_F(SessionTest, RetryWhoseProfileIsRejectedSignsOut) {
    storeToken();
    backend.json("GET", "/auth/me", R"({"detail": "fora do ar"})", 500);
    await(session->initialize());
    // The message names 401, so the rule of the start applies to the retry too and the token
    // leaves the vault. The raw string needs its own delimiter x because the text contains a
    // closing parenthesis followed by a quote, which would end a plain one.
    backend.json("GET", "/auth/me", R"x({"detail": "Sessão expirada (401)"})x", 401);
    await(session->reload());
    EXPECT_EQ(session->contentState(), Screen::SignIn);
    EXPECT_FALSE(vault.values.contains(QStringLiteral("session_token")));
}

// A refused backend address or an unavailable vault stops the start before any request, and the
// sign-in card tells why.
TEST_F(SessionTest, StartFailuresBeforeAnyRequestAreShownOnTheSignInCard) {
    struct Case {
        const char* label;
        QString addressError;
        QString vaultFailure;
    };
    const Case cases[] = {
        {"refused address", QStringLiteral("Endereço da API recusado (http://10.0.0.5): use https://."), {}},
        {"vault unavailable",
         {},
         QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        vault.failure = c.vaultFailure;
        // A BaseUrl holds either an origin or an error, so the address error of the row selects
        // which of the two the session is given.
        startSession(c.addressError.isEmpty() ? BaseUrl{backend.origin(), {}} : BaseUrl{{}, c.addressError});
        await(session->initialize());
        EXPECT_EQ(session->contentState(), Screen::SignIn);
        EXPECT_EQ(session->loadErrorText(), c.addressError.isEmpty() ? c.vaultFailure : c.addressError);
        EXPECT_TRUE(backend.requests().empty());
    }
}

// --- profile --------------------------------------------------------------------------------------

TEST_F(SessionTest, ProfileReadingRules) {
    // Earlier values that only some keys may replace.
    session->applyProfile(Json::parse(R"({"username": "antes", "user_id": 5})"));
    // The rows run in order on one session and each starts from what the row before left, so
    // reordering them changes the expected values.
    struct Case {
        const char* profile;
        QString company, username, role;
        std::optional<qint64> userId;
        QStringList modules, permissions;
    };
    // Username and user id keep their earlier value when the key is missing or unusable, while
    // company, role, modules and permissions fall back to empty or to "employee". So the null
    // username in the second row leaves "ana", and 3.0 in the third is not taken as an id and
    // leaves the 9 of the first. Other scalars become text: 42 gives "42", true gives "true". A
    // text or an object where a list is expected gives an empty set.
    const Case cases[] = {
        {R"({"company_name": "Loja", "username": "ana", "user_id": 9, "role": "technician",
             "require_product_price": false, "require_product_fiscal_data": false,
             "modules": ["work_orders"], "permissions": ["orders.claim", 7]})",
         "Loja",
         "ana",
         "technician",
         9,
         {"work_orders"},
         {"orders.claim", "7"}},
        {R"({"company_name": null, "username": null, "user_id": "9", "role": null,
             "require_product_price": null, "require_product_fiscal_data": 0,
             "modules": "work_orders", "permissions": {"a": 1}})",
         "",
         "ana",
         "employee",
         9,
         {},
         {}},
        {R"({"company_name": 42, "username": 7, "user_id": 3.0, "role": true})",
         "42",
         "7",
         "true",
         9,
         {},
         {}},
        {R"({})", "", "7", "employee", 9, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        session->applyProfile(Json::parse(c.profile));
        EXPECT_EQ(session->companyName(), c.company);
        EXPECT_EQ(session->username(), c.username);
        EXPECT_EQ(session->role(), c.role);
        EXPECT_EQ(session->userId(), c.userId);
        // The profile is kept whole for the subsystems that read their settings from it.
        EXPECT_EQ(session->profile(), Json::parse(c.profile));
        EXPECT_EQ(session->modules(), QSet<QString>(c.modules.begin(), c.modules.end()));
        EXPECT_EQ(session->permissions(), QSet<QString>(c.permissions.begin(), c.permissions.end()));
    }
}

TEST_F(SessionTest, TabsFollowModulesAndPermissions) {
    struct Case {
        const char* profile;
        QList<int> tabs;
        int selected;
    };
    // Applying a profile selects its first open tab, even when the current one stays open: from
    // tab 5 the owner with all modules lands on 0, although 5 is among the tabs. With no tab at
    // all the selection is left alone, which is why the last row still expects 1. Starting from 2
    // makes the first move, to 3, visible.
    session->screen().setSelectedTab(2);
    // A permission does not open a tab without the module: the last row has customers.view but not
    // work_orders, and gets nothing. The tab of nfe_cupom opens by its module alone.
    const Case cases[] = {
        {R"({"role": "owner", "modules": ["inventory"]})", {3, 6}, 3},
        {R"({"role": "employee", "modules": ["nfe_cupom"]})", {5}, 5},
        {R"({"modules": [], "permissions": []})", {}, 5}, // selection kept
        {R"({"role": "owner", "modules": ["work_orders", "inventory", "nfe_cupom"]})",
         {0, 1, 2, 3, 4, 5, 6},
         0},
        {R"({"modules": ["work_orders"], "permissions": ["orders.view_own", "equipment.view", "reports.view"]})",
         {0, 2, 6},
         0},
        {R"({"modules": ["work_orders"], "permissions": ["customers.view", "products.view", "services.view"]})",
         {1, 4},
         1},
        {R"({"modules": ["inventory"], "permissions": ["orders.view_all", "customers.view"]})",
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        session->applyProfile(Json::parse(c.profile));
        EXPECT_EQ(session->availableTabIds(), c.tabs);
        EXPECT_EQ(session->screen().selectedTab(), c.selected);
    }
}

TEST_F(SessionTest, OwnerPassesEveryPermissionButNoModule) {
    session->applyProfile(Json::parse(R"({"role": "owner", "modules": ["inventory"]})"));
    EXPECT_TRUE(session->can(QStringLiteral("orders.reassign")));
    EXPECT_TRUE(session->can(QStringLiteral("anything.at.all")));
    EXPECT_TRUE(session->hasModule(QStringLiteral("inventory")));
    EXPECT_FALSE(session->hasModule(QStringLiteral("work_orders")));
    session->applyProfile(Json::parse(R"({"role": "Owner", "permissions": ["orders.claim"]})"));
    EXPECT_FALSE(session->can(QStringLiteral("orders.reassign"))); // the role is compared exactly
    EXPECT_TRUE(session->can(QStringLiteral("orders.claim")));
}

// --- loading --------------------------------------------------------------------------------------

TEST_F(SessionTest, LoadRequestsOnlyTheListsItsGatesOpen) {
    struct Case {
        const char* profile;
        std::vector<std::string> paths;
    };
    // Here orders.create is enough to ask for /work-orders, without a viewing permission. The
    // module counts too: the row with work_orders asks for /customers and /equipment but not for
    // /products, although products.view is granted; that list waits for inventory.
    const Case cases[] = {
        {R"({"modules": [], "permissions": []})", {}},
        {R"({"modules": ["nfe_cupom"], "permissions": []})", {"/nfe/imports"}},
        {R"({"modules": ["work_orders"], "permissions": ["orders.create", "services.view"]})",
         {"/work-orders", "/services"}},
        {R"({"modules": ["work_orders"], "permissions": ["customers.view", "equipment.view", "products.view"]})",
         {"/customers", "/equipment"}},
        {R"({"modules": ["inventory"], "permissions": ["products.view"]})", {"/products"}},
        {R"({"role": "owner", "modules": ["work_orders", "inventory", "nfe_cupom"]})", listPaths},
    };
    serveLists(Lists::namingTheirPaths());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        backend.clearRequests();
        session->applyProfile(Json::parse(c.profile));
        await(session->load());
        std::vector<std::string> paths;
        for (const auto& r : backend.requests())
            paths.push_back(r.path);
        // The lists are requested at the same time and may arrive in any order, so both sides are
        // sorted before comparing.
        std::sort(paths.begin(), paths.end());
        auto expected = c.paths;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(paths, expected);
        EXPECT_FALSE(session->loadError().has_value());
        EXPECT_FALSE(session->loading());
        // Each served list has one record, so the records held must add up to the number of paths:
        // two paths give 2, and a list left over from the previous profile would raise the sum.
        const size_t requested = c.paths.size();
        const size_t filled = session->orders().size() + session->customers().size() +
                              session->equipment().size() + session->products().size() +
                              session->services().size() + session->nfeImports().size();
        EXPECT_EQ(filled, requested); // closed gates give empty lists
    }
}

TEST_F(SessionTest, TheSixRequestsAreInFlightTogether) {
    // Each answer waits until all six requests have arrived; sent one after another, the first would
    // give up and fail the load.
    std::mutex mutex;
    // The handlers run at the same time on the server's side and share the counter under the
    // mutex; waiting on the condition releases the mutex, so the other requests can still be
    // counted.
    std::condition_variable arrival;
    int arrived = 0;
    for (const auto& path : listPaths) {
        backend.on("GET", path, [&](const RecordedRequest&) {
            std::unique_lock lock(mutex);
            ++arrived;
            arrival.notify_all();
            // The sixth arrival makes the condition true for all of them. The limit of five
            // seconds turns a client that sends one at a time into an error reply and a failed
            // check instead of a test that never ends.
            const bool together =
                arrival.wait_for(lock, std::chrono::seconds(5), [&] { return arrived >= 6; });
            return together ? FakeReply{200, "[]"} : FakeReply{500, R"({"detail": "sozinho"})"};
        });
    }
    session->applyProfile(ownerProfile());
    await(session->load());
    EXPECT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    EXPECT_EQ(arrived, 6);
}

TEST_F(SessionTest, OneFailedListLeavesAllSixAsTheyWere) {
    // This load leaves one record in each list. The rounds below answer with two, so a size of 1
    // afterwards proves that no good answer was put in place beside the failed one.
    signIn(ownerProfile(), Lists::namingTheirPaths());
    ASSERT_EQ(session->products().size(), 1u);

    struct Case {
        std::string path;
        FakeReply reply;
        QString error;
    };
    // The rows fail at different stages: the status, the shape of valid JSON, the encoding (the
    // byte 0xff occurs in no UTF-8 text) and the syntax. Each has its own message, and none may
    // replace a list.
    const Case cases[] = {
        {"/services", FakeReply{500, ""}, QStringLiteral("Erro HTTP 500")},
        {"/nfe/imports", FakeReply{200, R"({"items": []})"},
         QStringLiteral("Resposta inválida da API: a lista de importações de NF-e não é um array JSON.")},
        {"/customers", FakeReply{200, "[{\"name\": \"\xff\"}]", "application/json"},
         QStringLiteral("Resposta inválida da API: o texto não está em UTF-8.")},
        {"/work-orders", FakeReply{200, "[{", "application/json"},
         QStringLiteral("Resposta inválida da API: não é JSON.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Serving all lists again removes the failing reply of the round before; it has to come
        // first, or it would overwrite the one set next.
        serveLists(Lists::allAnswering(R"([{"id": 1}, {"id": 2}])"));
        backend.on("GET", c.path, c.reply);
        await(session->load());
        EXPECT_EQ(session->loadErrorText(), c.error);
        for (const auto* list : {&session->orders(), &session->customers(), &session->equipment(),
                                 &session->products(), &session->services(), &session->nfeImports()})
            EXPECT_EQ(list->size(), 1u);
        // With lists on screen the tab stays visible, under the notice that they may be out of date.
        EXPECT_EQ(session->contentState(), Screen::TabContent);
        EXPECT_TRUE(session->listsOutdated());
    }
}

// "Atualizar" with the server out of reach keeps the lists on screen and says that they could not be
// updated (with the reason) until an update goes through; a reload in flight does not claim it.
TEST_F(SessionTest, AFailedUpdateSaysTheListsMayBeOutOfDate) {
    signIn(ownerProfile(), Lists::namingTheirPaths());
    ASSERT_EQ(session->contentState(), Screen::TabContent);
    EXPECT_FALSE(session->listsOutdated());

    backend.goOffline();
    await(session->reload());
    EXPECT_TRUE(session->listsOutdated());
    EXPECT_FALSE(session->loadErrorText().isEmpty());
    EXPECT_EQ(session->contentState(), Screen::TabContent);
    for (const auto* list : {&session->orders(), &session->customers(), &session->products(),
                             &session->services(), &session->nfeImports()})
        EXPECT_EQ(list->size(), 1u);

    // While the next update runs, nothing claims the lists are out of date; once through, the notice goes.
    backend.goOnline();
    serveLists(Lists::allAnswering(R"([{"id": 1}, {"id": 2}])"));
    // The call is kept without waiting so that the state during the update can be read. reload()
    // must therefore set the loading flag before it first waits for an answer.
    auto running = session->reload();
    EXPECT_TRUE(session->loading());
    EXPECT_FALSE(session->listsOutdated());
    await(std::move(running));
    EXPECT_FALSE(session->listsOutdated());
    EXPECT_EQ(session->orders().size(), 2u);

    // Signed out, there is nothing to be out of date.
    backend.goOffline();
    await(session->reload());
    ASSERT_TRUE(session->listsOutdated());
    await(session->signOut());
    EXPECT_FALSE(session->listsOutdated());
}

TEST_F(SessionTest, ContentAreaPrecedence) {
    storeToken();
    backend.json("GET", "/auth/me", ownerProfile().dump());
    serveLists({});
    EXPECT_EQ(session->contentState(), Screen::Starting);
    await(session->initialize());
    // Signed in, nothing loaded: an empty tab, not a progress indicator.
    EXPECT_EQ(session->contentState(), Screen::TabContent);

    backend.json("GET", "/products", R"({"detail": "falhou"})", 500);
    await(session->load());
    EXPECT_EQ(session->contentState(), Screen::LoadError); // nothing loaded to show

    // Equipment alone does not count as something to show.
    serveLists({.equipment = R"([{"id": 3}])"});
    await(session->load());
    // serveLists() had made /products answer again, so that the load before could succeed and
    // leave one equipment record; the route has to fail once more here.
    backend.json("GET", "/products", R"({"detail": "falhou"})", 500);
    await(session->load());
    EXPECT_EQ(session->equipment().size(), 1u);
    EXPECT_EQ(session->contentState(), Screen::LoadError);
}

// --- sign-in and sign-out -------------------------------------------------------------------------

TEST_F(SessionTest, SignInSendsTheTypedTextsAndLoads) {
    await(session->initialize());
    // The login accepts the password only with its spaces, so it succeeds only if the client sends
    // the typed text unchanged. The answer is the profile with the token added; no /auth/me reply
    // is set, since signing in does not need one.
    backend.on("POST", "/auth/login", [](const RecordedRequest& request) {
        const auto body = Json::parse(request.body);
        if (body["password"] != " s3nha ")
            return FakeReply{401, R"({"detail": "Usuário ou senha inválidos."})"};
        auto answer = ownerProfile();
        answer["access_token"] = "new-token";
        return FakeReply{200, answer.dump()};
    });
    serveLists(Lists::namingTheirPaths());

    // The name is trimmed before it is sent and stored, unlike the password. It is remembered
    // although this first attempt fails.
    session->signInForm().setUserText(QStringLiteral("  Dono  "));
    session->signInForm().setPasswordText(QStringLiteral("errada"));
    await(session->signIn());
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Usuário ou senha inválidos.")});
    EXPECT_EQ(preferences.values.value(QStringLiteral("login_username")), QStringLiteral("Dono"));
    EXPECT_EQ(session->contentState(), Screen::SignIn);
    EXPECT_FALSE(session->signingIn());

    session->signInForm().setPasswordText(QStringLiteral(" s3nha "));
    await(session->signIn());
    const auto login = backend.requestsTo("POST", "/auth/login").back();
    EXPECT_EQ(login.body, R"({"username":"Dono","password":" s3nha "})");
    EXPECT_EQ(vault.values.value(QStringLiteral("session_token")), QStringLiteral("new-token"));
    EXPECT_EQ(backend.requestsTo("GET", "/work-orders").at(0).header("Authorization"), "Bearer new-token");
    EXPECT_EQ(session->contentState(), Screen::TabContent);
    EXPECT_EQ(session->username(), QStringLiteral("dono"));
    EXPECT_EQ(session->profile()["require_product_price"], Json(false));
    EXPECT_EQ(ui.messages.size(), 1);
}

// The OS vault answers later; while it stores the token, and until the profile is applied, the screen
// shows the sign-in card, never the error card of a session without a profile.
TEST_F(SessionTest, TheSignInCardStaysUntilTheProfileIsApplied) {
    struct Case {
        const char* name;
        QString vaultFailure;
        Screen::ContentState end;
    };
    const Case cases[] = {
        {"the vault keeps the token", {}, Screen::TabContent},
        {"the vault refuses it", QStringLiteral("No Secret Service"), Screen::SignIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vault.values.clear();
        // The delay opens a gap between the login's answer and the stored token, in which a wrong
        // intermediate state would be seen.
        vault.latency = std::chrono::milliseconds(150);
        startSession();
        await(session->initialize());
        // Set after initialize(), because a vault that already fails at the start would stop the
        // session there with an error of its own.
        vault.failure = c.vaultFailure;
        auto answer = ownerProfile();
        answer["access_token"] = "new-token";
        backend.json("POST", "/auth/login", answer.dump());
        serveLists(Lists::namingTheirPaths());
        std::vector<Screen::ContentState> seen;
        // Each sessionChanged signal records the state the screen would show at that moment. The
        // connection is made after startSession(), which sets up the session of this round, and
        // after initialize(), so that Starting and the start's own changes stay out.
        QObject::connect(session.get(), &HomeScreenState::sessionChanged,
                         [&] { seen.push_back(session->contentState()); });
        session->signInForm().setUserText(QStringLiteral("dono"));
        session->signInForm().setPasswordText(QStringLiteral("dono1234"));
        await(session->signIn());
        // Without this a signal that never fires would let the loop below pass with nothing to
        // check.
        ASSERT_FALSE(seen.empty());
        for (auto state : seen)
            EXPECT_TRUE(state == Screen::SignIn || state == Screen::Loading || state == Screen::TabContent)
                << "shown while signing in: " << int(state);
        EXPECT_EQ(session->contentState(), c.end);
        vault.failure.clear();
    }
}

TEST_F(SessionTest, SignInFailuresKeepTheUserOnTheSignInView) {
    struct Case {
        const char* name;
        FakeReply reply;
        QString vaultFailure;
        QString message;
    };
    // A token that is missing, not a text or impossible to store ends the same way: one message,
    // no token in memory or vault, and the sign-in card. In the last row the login itself
    // succeeded, and the session must still not start on a token it could not keep.
    const Case cases[] = {
        {"no token",
         FakeReply{200, R"({"username": "x"})"},
         {},
         QStringLiteral("Resposta inválida da API: o login não trouxe um token de acesso.")},
        {"token not text",
         FakeReply{200, R"({"access_token": 12})"},
         {},
         QStringLiteral("Resposta inválida da API: o login não trouxe um token de acesso.")},
        {"server error", FakeReply{500, ""}, {}, QStringLiteral("Erro HTTP 500")},
        {"vault unavailable", FakeReply{200, R"({"access_token": "t", "role": "owner"})"},
         QStringLiteral("No Secret Service"), QStringLiteral("No Secret Service")},
    };
    await(session->initialize());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.messages.clear();
        vault.failure = c.vaultFailure;
        backend.on("POST", "/auth/login", c.reply);
        await(session->signIn());
        EXPECT_EQ(ui.messages, QStringList{c.message});
        EXPECT_FALSE(session->hasToken());
        EXPECT_TRUE(vault.values.isEmpty());
        EXPECT_EQ(session->contentState(), Screen::SignIn);
    }
}

TEST_F(SessionTest, SignOutForgetsTheSessionAndThePasswordButKeepsNameAndFilters) {
    signIn(ownerProfile(), Lists::namingTheirPaths());
    session->signInForm().setPasswordText(QStringLiteral("digitada"));
    session->screen().setSelectedTab(4);
    backend.clearRequests();
    // The reader's working buffers wait a while for the next load, but not for the next user.
    EXPECT_TRUE(kd::jsonReaderHeld());

    await(session->signOut());
    EXPECT_FALSE(kd::jsonReaderHeld());
    EXPECT_TRUE(backend.requests().empty()); // the backend is not told
    EXPECT_FALSE(vault.values.contains(QStringLiteral("session_token")));
    EXPECT_EQ(session->contentState(), Screen::SignIn);
    EXPECT_EQ(session->role(), QStringLiteral("employee"));
    EXPECT_EQ(session->companyName(), QString());
    EXPECT_FALSE(session->userId().has_value());
    EXPECT_TRUE(session->orders().empty() && session->nfeImports().empty());
    EXPECT_EQ(session->screen().selectedTab(), 0);
    // The typed password goes with the user who leaves; the name and the filters stay.
    EXPECT_EQ(session->signInForm().passwordText(), QString());
    EXPECT_EQ(session->signInForm().userText(), QStringLiteral("maria"));
    EXPECT_EQ(session->profile(), Json::object());

    backend.json("POST", "/auth/login", R"({"access_token": "t2", "modules": ["nfe_cupom"]})");
    await(session->signIn());
    EXPECT_EQ(session->screen().selectedTab(), 5);
}

// --- generations: nothing of one session reaches the next ---------------------------------------

// Lists answered per token. The first user is signed in from a stored token; two of that user's lists
// are held while the backend is held, the second user's always answer at once.
class SessionHandOverTest : public SessionTest {
protected:
    // Signs the first user in with all lists loaded and leaves the backend holding. The order
    // matters: release() comes first so that the slow answers get through during the start, and
    // hold() comes last so that the next reload of this user stays on its way. The assertion ends
    // only this helper, not the test that calls it.
    void signInFirstUser() {
        for (const auto& path : listPaths) {
            const bool slow = path == "/work-orders" || path == "/customers";
            // The user is told by the token in the request, so one route serves both. The held
            // flag is set for the first token on the two slow paths; the second user's answers
            // pass even while the backend holds.
            backend.on("GET", path, [slow](const RecordedRequest& request) {
                const bool first = request.header("Authorization") == "Bearer " + storedToken.toStdString();
                return FakeReply{
                    200, R"([{"id": 1, "user": ")" + std::string(first ? "first" : "second") + R"("}])",
                    "application/json", first && slow};
            });
        }
        backend.json("GET", "/auth/me", ownerProfile().dump());
        storeToken();
        backend.release();
        await(session->initialize());
        ASSERT_TRUE(anyRecordOf("first"));
        backend.hold();
    }
    bool anyRecordOf(const char* user) const {
        // The six lists belong to the first tabs; the tab after them has no list, hence the bound
        // is the number of lists and not of tabs.
        for (int tab = 0; tab < listCount; ++tab) {
            for (const auto& record : session->records(Tab(tab))) {
                if (record["user"] == user)
                    return true;
            }
        }
        return false;
    }
};

TEST_F(SessionHandOverTest, ALoadEndingAfterSignOutLeavesTheListsEmpty) {
    signInFirstUser();
    auto reload = session->reload(); // "Atualizar": two answers held on their way
    await(session->signOut());       // "Sair" before they arrive
    backend.release();
    await(std::move(reload));
    EXPECT_EQ(backend.requestsTo("GET", "/customers").size(), 2u); // the start's load and the reload
    EXPECT_FALSE(anyRecordOf("first"));
    EXPECT_EQ(session->contentState(), Screen::SignIn);
    // The overtaken load must neither leave the loading flag set nor show a message to whoever is
    // now at the sign-in card.
    EXPECT_FALSE(session->loading());
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(SessionHandOverTest, TheNextUserNeverSeesTheListsOfThePreviousOne) {
    signInFirstUser();
    auto reload = session->reload();
    await(session->signOut());
    backend.json(
        "POST", "/auth/login",
        R"({"access_token": "t2", "username": "tecnico", "role": "owner", "modules": ["work_orders", "inventory", "nfe_cupom"]})");
    // The backend is still holding, but the handlers answer the token t2 at once, so this sign-in
    // finishes before the first user's reload.
    await(session->signIn()); // the second user's lists arrive first
    ASSERT_TRUE(anyRecordOf("second"));
    // The first user's reload did reach the backend: the start's load, the held reload, the second user.
    EXPECT_EQ(backend.requestsTo("GET", "/work-orders").size(), 3u);
    backend.release();
    await(std::move(reload)); // then the first user's late answers
    // The late answers carry "first" and would overwrite the two slow lists if the session
    // accepted them.
    EXPECT_FALSE(anyRecordOf("first"));
    EXPECT_TRUE(anyRecordOf("second"));
    EXPECT_EQ(session->contentState(), Screen::TabContent);
    EXPECT_FALSE(session->loading());
}

// --- shared pieces --------------------------------------------------------------------------------

TEST_F(SessionTest, FormDialogIsTrueOnlyForSalvar) {
    // Both rounds type the same text, so the result depends on the button alone: a filled field
    // does not turn a cancelled dialog into true.
    for (const bool save : {true, false}) {
        auto* name = new FormField(QStringLiteral("Nome"), {}, {});
        // The steps are queued beforehand and in order, because the await below does not return
        // until something has closed the dialog.
        ui.then(typeInto(0, QStringLiteral("Ana")));
        ui.then(press(save));
        EXPECT_EQ(await(session->formDialog({name})), save);
        EXPECT_EQ(ui.dialogsShown.last(), QStringLiteral("FieldsDialog"));
    }
    EXPECT_TRUE(ui.scriptDone());
}

TEST_F(SessionTest, ActionButtonFollowsTabAndPermission) {
    int runs = 0;
    session->screen().registerTabAction(CustomersTab, {QStringLiteral("customers.manage"), QStringLiteral("Novo cliente"),
                                   QStringLiteral("person_add"), [&runs] { ++runs; }});
    storeToken();
    backend.json("GET", "/auth/me",
                 R"({"modules": ["work_orders"], "permissions": ["customers.view", "equipment.view"]})");
    serveLists(Lists::namingTheirPaths());
    await(session->initialize());
    EXPECT_EQ(session->screen().selectedTab(), 1);
    EXPECT_EQ(session->screen().actionText(), QString()); // no customers.manage
    session->applyProfile(Json::parse(
        R"({"modules": ["work_orders"], "permissions": ["customers.view", "customers.manage"]})"));
    EXPECT_EQ(session->screen().actionText(), QStringLiteral("Novo cliente"));
    session->screen().runAction();
    EXPECT_EQ(runs, 1);
    // No action is registered for tab 2, so the text is empty again although the profile still has
    // customers.manage.
    session->screen().setSelectedTab(2);
    EXPECT_EQ(session->screen().actionText(), QString());
}

} // namespace

// --- conditional loads: lists the backend names unchanged are neither sent nor read again -----------

// Each list route answers its current body with a tag naming it, and 304 to a request that names
// the current tag. Bodies change from the test while the server thread answers.
class TaggedListsTest : public SessionTest {
protected:
    // Sets a tagged reply on each list route. Since setBody() counts the version up even for the
    // same text, calling this again gives each list a new tag.
    void serveTagged(const Lists& lists) {
        const std::string* answers[] = {&lists.orders,   &lists.customers, &lists.equipment,
                                        &lists.products, &lists.services,  &lists.nfeImports};
        for (size_t i = 0; i < listPaths.size(); ++i) {
            // The body goes in before the route, as the handler looks it up with at(), which
            // throws for an unknown path.
            setBody(listPaths[i], *answers[i]);
            backend.on("GET", listPaths[i], [this, path = listPaths[i]](const RecordedRequest& request) {
                std::lock_guard lock(m_mutex);
                const auto& [body, version] = m_bodies.at(path);
                // The first body of /services is tagged "/services-1" with the quotes included,
                // and its next one "/services-2". A request naming an older version matches no
                // longer and gets the body whole.
                const std::string tag = "\"" + path + "-" + std::to_string(version) + "\"";
                if (request.header("If-None-Match") == tag)
                    return FakeReply{304, "", "application/json", false, false, {{"ETag", tag}}};
                return FakeReply{200, body, "application/json", false, false, {{"ETag", tag}}};
            });
        }
    }
    void setBody(const std::string& path, const std::string& body) {
        std::lock_guard lock(m_mutex);
        auto& [current, version] = m_bodies[path];
        current = body;
        ++version;
    }
    // Begins with a new session, which holds no list and no tag, so the first load brings the
    // bodies whole. The requests are cleared at the end, so a test sees what it causes itself.
    void signInTagged(const Lists& lists) {
        backend.json("GET", "/auth/me", ownerProfile().dump());
        serveTagged(lists);
        storeToken();
        startSession();
        await(session->initialize());
        ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
        backend.clearRequests();
    }
    // The If-None-Match of the last request to each list path, in tab order ("" when none was sent).
    std::vector<std::string> tagsSent() const {
        // A path that was not asked gives a marker different from the empty text, so a request
        // without a tag can be told from no request at all.
        std::vector<std::string> out;
        for (const auto& path : listPaths) {
            const auto sent = backend.requestsTo("GET", path);
            out.push_back(sent.empty() ? "(no request)" : sent.back().header("If-None-Match"));
        }
        return out;
    }
    std::vector<std::string> currentTags() const {
        std::vector<std::string> out;
        for (int tab = 0; tab < listCount; ++tab)
            out.push_back(session->listTag(Tab(tab)));
        return out;
    }
    // Gives the address of the first record of each list, or null for an empty one. Equal
    // addresses before and after a load show that the list was kept and not read again into equal
    // content. Once a list has been replaced, its old address may be compared but not read.
    std::array<const Json*, listCount> firstRecords() const {
        std::array<const Json*, listCount> out{};
        for (int tab = 0; tab < listCount; ++tab)
            out[size_t(tab)] = session->records(Tab(tab)).empty() ? nullptr : &session->records(Tab(tab))[0];
        return out;
    }

    std::mutex m_mutex;
    std::map<std::string, std::pair<std::string, int>> m_bodies;
};

TEST_F(TaggedListsTest, UnchangedListsAreKeptAndOnlyChangedOnesReplaced) {
    signInTagged(Lists::namingTheirPaths());
    const auto tagsBefore = currentTags();
    for (const auto& tag : tagsBefore)
        EXPECT_FALSE(tag.empty());
    const auto recordsBefore = firstRecords();
    std::array<quint64, listCount> revisionsBefore{};
    for (int tab = 0; tab < listCount; ++tab)
        revisionsBefore[size_t(tab)] = session->listRevision(Tab(tab));
    int changes = 0;
    QObject::connect(session.get(), &HomeScreenState::listsChanged, [&changes] { ++changes; });

    // Of the six versions this raises one: /work-orders goes from 1 to 2, and the other five
    // answer 304.
    setBody("/work-orders", R"([{"id": 1, "status": "Concluída"}, {"id": 2}])");
    await(session->load());
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    // Every list named the one held.
    EXPECT_EQ(tagsSent(), tagsBefore);
    ASSERT_EQ(session->orders().size(), 2u);
    EXPECT_EQ(session->orders()[0]["status"], "Concluída");
    EXPECT_NE(session->listTag(OrdersTab), tagsBefore[0]);
    EXPECT_GT(session->listRevision(OrdersTab), revisionsBefore[0]);
    EXPECT_EQ(changes, 1);
    for (int tab = 1; tab < listCount; ++tab) {
        SCOPED_TRACE(listPaths[size_t(tab)]);
        // The very records held before, neither sent nor read again.
        EXPECT_EQ(firstRecords()[size_t(tab)], recordsBefore[size_t(tab)]);
        ASSERT_EQ(session->records(Tab(tab)).size(), 1u);
        EXPECT_EQ(session->records(Tab(tab))[0]["from"], listPaths[size_t(tab)]);
        EXPECT_EQ(session->listRevision(Tab(tab)), revisionsBefore[size_t(tab)]);
        EXPECT_EQ(session->listTag(Tab(tab)), tagsBefore[size_t(tab)]);
    }

    // Nothing changed at all: nothing is replaced and nothing redrawn.
    const quint64 revision = session->listsRevision();
    await(session->load());
    EXPECT_FALSE(session->loadError().has_value());
    EXPECT_EQ(session->listsRevision(), revision);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(session->loading());
}

// Each replaced list is announced on its own, once, and only after every list of the load is in
// place; an unchanged list is not announced.
TEST_F(TaggedListsTest, EachReplacedListIsAnnouncedOnceAllAreInPlace) {
    signInTagged(Lists::namingTheirPaths());
    std::vector<Tab> announced;
    std::vector<std::pair<Json, Json>> seenWhenAnnounced;
    // The handler reads two lists whichever one is announced. If the session announced the orders
    // before storing the products, the first pair would hold 71 and the old product's value
    // instead of 72.
    QObject::connect(session.get(), &HomeScreenState::listChanged, [&](Tab tab) {
        announced.push_back(tab);
        seenWhenAnnounced.emplace_back(session->orders()[0]["id"], session->products()[0]["id"]);
    });
    setBody("/work-orders", R"([{"id": 71}])");
    setBody("/products", R"([{"id": 72}])");
    await(session->load());
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    EXPECT_EQ(announced, (std::vector<Tab>{OrdersTab, StockTab}));
    for (const auto& [order, product] : seenWhenAnnounced) {
        EXPECT_EQ(order, 71);
        EXPECT_EQ(product, 72);
    }
    announced.clear();
    await(session->load());
    EXPECT_TRUE(announced.empty());
}

TEST_F(TaggedListsTest, OneFailedListReplacesNoneBesideUnchangedOnes) {
    signInTagged(Lists::namingTheirPaths());
    const auto tagsBefore = currentTags();
    const quint64 revision = session->listsRevision();
    setBody("/work-orders", R"([{"id": 9}])");
    setBody("/customers", R"([{"id": 8}])");
    backend.on("GET", "/services", FakeReply{500, R"({"detail": "Serviços fora do ar"})"});
    await(session->load());
    EXPECT_EQ(session->loadErrorText(), QStringLiteral("Serviços fora do ar"));
    EXPECT_EQ(session->listsRevision(), revision);
    for (int tab = 0; tab < listCount; ++tab) {
        SCOPED_TRACE(listPaths[size_t(tab)]);
        ASSERT_EQ(session->records(Tab(tab)).size(), 1u);
        EXPECT_EQ(session->records(Tab(tab))[0]["from"], listPaths[size_t(tab)]);
    }
    // The tags still name the lists held, so the next load brings the changed ones.
    EXPECT_EQ(currentTags(), tagsBefore);
    // This restores /services and counts each version up. With the body set after it, /work-orders
    // has gone from version 1 to 4 while the client still names 1, so it gets the list whole. Had
    // the failed load kept the tag of version 2, the client would be naming content it does not
    // hold.
    serveTagged(Lists::namingTheirPaths());
    setBody("/work-orders", R"([{"id": 9}])");
    backend.clearRequests();
    await(session->load());
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    EXPECT_EQ(tagsSent()[0], tagsBefore[0]);
    ASSERT_EQ(session->orders().size(), 1u);
    EXPECT_EQ(session->orders()[0]["id"], 9);
}

TEST_F(TaggedListsTest, NoTagOutlivesTheUserWhoLoadedIt) {
    struct Case {
        const char* name;
        std::string login;
    };
    // Signing out drops the tags itself; it does not depend on who signs in next, so the same user
    // also starts without them.
    const Case cases[] = {
        {"the same user again", R"({"access_token": "t2", "role": "owner", "username": "dono",
            "modules": ["work_orders", "inventory", "nfe_cupom"]})"},
        {"another user", R"({"access_token": "t3", "role": "owner", "username": "outro",
            "modules": ["work_orders", "inventory", "nfe_cupom"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signInTagged(Lists::namingTheirPaths());
        await(session->signOut());
        EXPECT_EQ(currentTags(), std::vector<std::string>(listCount));
        backend.clearRequests();
        backend.json("POST", "/auth/login", c.login);
        await(session->signIn());
        ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
        // The lists came whole, asked for without any tag.
        EXPECT_EQ(tagsSent(), std::vector<std::string>(listCount));
        EXPECT_EQ(session->orders().size(), 1u);
        // The new user's own tags serve from now on.
        backend.clearRequests();
        const auto tags = currentTags();
        await(session->load());
        EXPECT_EQ(tagsSent(), tags);
    }
}

TEST_F(TaggedListsTest, ALoadOfTheUserWhoLeftKeepsNoTag) {
    signInTagged(Lists::namingTheirPaths());
    // The first user's reload is held on its way; that user leaves and another signs in.
    backend.hold();
    for (const auto& path : listPaths)
        backend.on(
            "GET", path,
            FakeReply{
                200, R"([{"id": 5}])", "application/json", true, false, {{"ETag", "\"old-" + path + "\""}}});
    auto reload = session->reload();
    await(session->signOut());
    serveTagged(Lists::namingTheirPaths());
    backend.json("POST", "/auth/login", R"({"access_token": "t2", "role": "owner", "username": "outro",
        "modules": ["work_orders", "inventory", "nfe_cupom"]})");
    // Released before the sign-in, so the late answers may arrive before, during or after the
    // second user's load; the outcome must be the same.
    backend.release();
    await(session->signIn());
    const auto tags = currentTags();
    await(std::move(reload));
    // Late answers of the first user changed neither the lists nor their tags.
    EXPECT_EQ(currentTags(), tags);
    for (const auto& tag : tags)
        EXPECT_EQ(tag.find("old-"), std::string::npos);
    EXPECT_EQ(session->orders().at(0)["from"], "/work-orders");
}

// Tags are hashes of the content, so a list that changes and changes back has its old tag again. A
// reload that was overtaken by a newer one must not leave the newer content under its older tag: the
// next load would then hear "unchanged" for content the client does not show.
TEST_F(TaggedListsTest, AnOvertakenReloadLeavesTheNewerListAndItsTag) {
    const std::string first = R"([{"id": 1, "status": "Aberta"}])";
    const std::string second = R"([{"id": 1, "status": "Em andamento"}])";
    std::mutex mutex;
    std::string orders = first;
    bool holdNext = false;
    // Equal text gives an equal tag, unlike the version tags of the fixture, which would never
    // come back to an earlier value.
    const auto tagOf = [](const std::string& body) {
        return "\"" + std::to_string(std::hash<std::string>{}(body)) + "\"";
    };
    signInTagged(Lists::namingTheirPaths());
    // Replaces the fixture's route for /work-orders only; the other five go on with their version
    // tags. The captured locals are shared with the server thread, hence the mutex.
    backend.on("GET", "/work-orders", [&](const RecordedRequest& request) {
        std::lock_guard lock(mutex);
        const std::string tag = tagOf(orders);
        FakeReply reply{200, orders, "application/json", false, false, {{"ETag", tag}}};
        if (request.header("If-None-Match") == tag)
            reply = FakeReply{304, "", "application/json", false, false, {{"ETag", tag}}};
        // exchange() holds a single reply: the first request after holdNext is set takes the flag
        // and clears it, so the newer load's answer passes while the older one waits.
        reply.held = std::exchange(holdNext, false);
        return reply;
    });
    await(session->load());
    ASSERT_EQ(session->listTag(OrdersTab), tagOf(first));

    // "Atualizar" while an action's reload runs: the older load's answer ("unchanged") is held, the
    // newer one brings the changed list.
    backend.hold();
    {
        std::lock_guard lock(mutex);
        holdNext = true;
    }
    auto older = session->load();
    // The older request must have reached the backend before the list changes, or it would get the
    // new list instead of "unchanged". It is the second one counted: the load above was the first
    // since signInTagged() cleared them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestsTo("GET", "/work-orders").size() >= 2; }));
    {
        std::lock_guard lock(mutex);
        orders = second;
    }
    await(session->load());
    EXPECT_EQ(session->orders().at(0)["status"], "Em andamento");
    backend.release();
    await(std::move(older));
    EXPECT_EQ(session->orders().at(0)["status"], "Em andamento");
    EXPECT_EQ(session->listTag(OrdersTab), tagOf(second)) << "the list held keeps the tag of its content";

    // The status changes back: the server's list is again the one the old tag names.
    {
        std::lock_guard lock(mutex);
        orders = first;
    }
    // The client names the second tag, so the first list comes whole. Had the late 304 put the
    // first tag back, this request would be answered "unchanged" and the screen would go on
    // showing "Em andamento".
    await(session->load());
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    EXPECT_EQ(session->orders().at(0)["status"], "Aberta");
    EXPECT_EQ(session->listTag(OrdersTab), tagOf(first));
}

// A list edited in place (an equipment added from the new-order form) no longer is the list its tag
// named: an "unchanged" answer to a load that left before the edit brings the list again, whole.
TEST_F(TaggedListsTest, AnUnchangedAnswerDoesNotCoverAListEditedMeanwhile) {
    signInTagged(Lists::namingTheirPaths());
    const std::string tagBefore = session->listTag(EquipmentTab);
    backend.hold();
    backend.on("GET", "/equipment", [tagBefore](const RecordedRequest& request) {
        if (request.header("If-None-Match") == tagBefore)
            return FakeReply{304, "", "application/json", true, false, {{"ETag", tagBefore}}};
        return FakeReply{200,
                         R"([{"id": 2, "from": "server"}, {"id": 1, "from": "/equipment"}])",
                         "application/json",
                         false,
                         false,
                         {{"ETag", "\"with-2\""}}};
    });
    auto load = session->load();
    // The request has to leave with the old tag before the edit, which removes the tag; otherwise
    // the held 304 would never be given.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.requestsTo("GET", "/equipment").empty(); }));
    session->prependRecord(EquipmentTab, Json{{"id", 2}, {"from", "form"}});
    backend.release();
    await(std::move(load));
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    // The first request named the old tag and the second none, which makes the backend send the
    // list whole. The record with id 2 then says "server" and not "form", so the edited list was
    // replaced and not merged.
    const auto asked = backend.requestsTo("GET", "/equipment");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].header("If-None-Match"), "");
    ASSERT_EQ(session->equipment().size(), 2u);
    EXPECT_EQ(session->equipment()[0]["from"], "server");
    EXPECT_EQ(session->listTag(EquipmentTab), "\"with-2\"");
}

TEST_F(SessionTest, WithoutTagsEveryLoadAsksForAndReplacesEveryList) {
    signIn(ownerProfile(), Lists::namingTheirPaths());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const quint64 ordersRevision = session->listRevision(OrdersTab);
        // Kept as an address for comparison; after the load the record behind it may be gone, so
        // it must not be read.
        const Json* first = &session->orders().at(0);
        backend.clearRequests();
        await(session->load());
        ASSERT_FALSE(session->loadError().has_value());
        ASSERT_EQ(backend.requests().size(), listPaths.size());
        for (const auto& r : backend.requests())
            EXPECT_EQ(r.headers.count("if-none-match"), 0u) << r.path;
        EXPECT_GT(session->listRevision(OrdersTab), ordersRevision);
        EXPECT_NE(&session->orders().at(0), first);
        EXPECT_EQ(session->listTag(OrdersTab), "");
    }
}

TEST_F(TaggedListsTest, ViewsRebuildOnlyForTheListsTheyDrawFrom) {
    signInTagged(Lists::namingTheirPaths());
    RegistryController registry(*session);
    OrdersController orders(*session);
    struct Watch {
        const char* name;
        RecordListModel* model;
        int resets = 0; // searches run anew over rebuilt keys
    };
    // The vector is complete before anything is connected: the handlers keep references to its
    // elements, which adding another could move.
    std::vector<Watch> watches{{"orders", orders.list()->model()},
                               {"customers", registry.customers()},
                               {"equipment", registry.equipment()},
                               {"services", registry.services()}};
    for (auto& w : watches)
        QObject::connect(w.model, &RecordListModel::refreshed, [&w] { ++w.resets; });

    struct Case {
        const char* path;
        std::vector<int> resets; // orders, customers, equipment, services after the load
    };
    // A customer's name and document show on its orders and equipment.
    const Case cases[] = {
        {"/work-orders", {1, 0, 0, 0}}, {"/customers", {1, 1, 1, 0}}, {"/equipment", {0, 0, 1, 0}},
        {"/services", {0, 0, 0, 1}},    {"/products", {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (auto& w : watches)
            w.resets = 0;
        // One body changes per round and the other lists answer 304, so the resets counted come
        // from this list alone. For /customers the orders, customers and equipment views each
        // rebuild once; /products reaches none of the four.
        setBody(c.path, R"([{"id": 1, "from": "changed"}])");
        await(session->load());
        ASSERT_FALSE(session->loadError().has_value());
        std::vector<int> resets;
        for (const auto& w : watches)
            resets.push_back(w.resets);
        EXPECT_EQ(resets, c.resets);
    }
}
