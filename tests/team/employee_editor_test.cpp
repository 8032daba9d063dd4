/*
 * Tests the form that creates a user or edits a user's access, at two levels. The first tests
 * build an EmployeeForm alone and check how it reads a record and how role choices and boxes
 * change its sets. The later ones open the editor through the team controller: steps are queued on
 * the scripted screen, the editor is awaited, and then the requests at the fake backend and the
 * messages are examined. Steps have to be queued before the await, because the dialog takes them
 * while it runs. Lists are compared with their order, since the form keeps codes in the order they
 * were added.
 */
#include "team/team_access.h"
#include "team_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// The presets are spelled out here instead of being read from the program, so a change to a role's
// permissions shows up as a failing test. The order counts too: a chosen preset is compared
// element by element.
const QStringList technicianPreset{
    "orders.view_assigned", "orders.create",         "orders.edit_intake",   "orders.edit_technical",
    "orders.change_status", "orders.view_technical", "orders.view_items",    "orders.manage_items",
    "orders.manage_photos", "orders.claim",          "orders.password.read", "customers.view",
    "equipment.view",       "inventory.view",        "products.view",        "services.view"};
const QStringList sellerPreset{"orders.view_all",      "orders.view_own",  "orders.view_technical",
                               "orders.view_items",    "orders.create",    "orders.edit_intake",
                               "orders.manage_photos", "customers.view",   "customers.manage",
                               "equipment.view",       "equipment.manage", "services.view"};
const QStringList stockPreset{"inventory.view", "inventory.manage", "products.view", "products.manage",
                              "reports.view"};

// What the editor shows when it opens for a record (none: a new user).
TEST(EmployeeEditor, InitialStates) {
    struct Case {
        const char* label;
        // The record as JSON text; nullopt opens the form for a new user.
        std::optional<const char*> record;
        QString title;
        int roleIndex; // 0 Técnico, 1 Vendedor / atendente, 2 Estoque, 3 Personalizado
        // Codes as the form holds them, including a code that has no box.
        QStringList modules;
        // One tick for each of the two boxes, work_orders first and inventory second.
        QVariantList moduleTicks;
        QStringList permissions;
        bool active;
    };
    // A missing or null permission list falls back to the role's preset, while a list that is
    // present is taken as it is, less its repeats: reports.view, orders.create, reports.view
    // becomes reports.view, orders.create. An empty module list stays empty even for a role with a
    // preset. Values of the wrong type are not converted: the text "true" for active reads as
    // false, and the text "work_orders" for modules reads as no modules.
    const Case cases[] = {
        {"new user", std::nullopt, "Adicionar usuário", 3, {"work_orders"}, {true, false}, {}, false},
        {"technician without permissions: its preset",
         R"({"id": 4, "username": "joao", "role": "technician", "active": true, "modules": ["work_orders"]})",
         "Acesso de joao",
         0,
         {"work_orders"},
         {true, false},
         technicianPreset,
         true},
        {"seller with permissions: the record's, repeats dropped",
         R"({"id": 4, "username": "bia", "role": "seller", "active": false, "modules": ["inventory"],
             "permissions": ["reports.view", "orders.create", "reports.view"]})",
         "Acesso de bia",
         1,
         {"inventory"},
         {false, true},
         {"reports.view", "orders.create"},
         false},
        {"stock with permissions null: its preset",
         R"({"id": 4, "username": "rui", "role": "stock", "active": true, "modules": [], "permissions": null})",
         "Acesso de rui",
         2,
         {},
         {false, false},
         stockPreset,
         true},
        {"unknown role opens as custom, with no preset",
         R"({"id": 4, "username": "gil", "role": "gerente", "active": "true", "modules": "work_orders"})",
         "Acesso de gil",
         3,
         {},
         {false, false},
         {},
         false},
        {"an unknown module is kept without a box",
         R"({"id": 4, "username": "eva", "role": "custom", "active": true,
             "modules": ["nfe_cupom", "inventory"], "permissions": ["orders.view_all"]})",
         "Acesso de eva",
         3,
         {"nfe_cupom", "inventory"},
         {false, true},
         {"orders.view_all"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto record = c.record ? std::optional<Json>(Json::parse(*c.record)) : std::nullopt;
        // The form is built without a session, a backend or a dialog, so only its reading of the
        // record is tested.
        EmployeeForm form(record, nullptr);
        EXPECT_EQ(form.title(), c.title);
        EXPECT_EQ(form.creating(), !record);
        EXPECT_EQ(form.roleIndex(), c.roleIndex);
        EXPECT_EQ(form.modules(), c.modules);
        EXPECT_EQ(form.moduleTicks(), c.moduleTicks);
        EXPECT_EQ(form.permissions(), c.permissions);
        EXPECT_EQ(form.active(), c.active);
        EXPECT_TRUE(form.password()->obscureText());
        EXPECT_EQ(form.password()->text(), QString());
        // An existing user may keep the old password, so the label calls it optional; a new user
        // has to get one.
        EXPECT_EQ(form.password()->label(), record
                                                ? QStringLiteral("Nova senha (opcional, mínimo 8 caracteres)")
                                                : QStringLiteral("Senha inicial (mínimo 8 caracteres)"));
        EXPECT_EQ(form.confirmText(), record ? QStringLiteral("Salvar") : QStringLiteral("Criar acesso"));
    }
}

// The boxes follow the catalogue: 25 permissions in order and the two assignable modules.
TEST(EmployeeEditor, CatalogueOrderOfTheBoxes) {
    // A new user starts with no permissions, so the loop below starts from an empty set.
    EmployeeForm form(std::nullopt, nullptr);
    EXPECT_EQ(form.roleLabels(),
              (QStringList{"Técnico", "Vendedor / atendente", "Estoque", "Personalizado"}));
    EXPECT_EQ(form.moduleLabels(), (QStringList{"Ordens de serviço", "Estoque"}));
    const QStringList labels = form.permissionLabels();
    // ASSERT rather than EXPECT, because the next lines index into the list.
    ASSERT_EQ(labels.size(), 25);
    EXPECT_EQ(labels.first(), QStringLiteral("Ver todas as OS"));
    EXPECT_EQ(labels[13], QStringLiteral("Atribuir/reatribuir técnico"));
    EXPECT_EQ(labels.last(), QStringLiteral("Consultar relatórios"));
    // Ticking every box in catalogue order sets the codes in that order.
    for (int i = 0; i < 25; ++i)
        form.setPermissionTicked(i, true);
    // permissions() keeps the order of adding, so ticking boxes 0 to 24 in turn gives the same
    // list as the boxes only if each index stands for the code at that place.
    EXPECT_EQ(tickedPermissions(form), form.permissions());
}

// Role choices and boxes ticked by hand, step by step.
TEST(EmployeeEditor, PresetsAndBoxes) {
    using Change = std::function<void(EmployeeForm&)>;
    struct Case {
        const char* label;
        std::optional<const char*> record;
        // Applied in this order to one form; the expectations below describe the form after the
        // last change.
        std::vector<Change> changes;
        QString role;
        QStringList modules;
        QStringList permissions;
    };
    // These helpers return a change to be run later, so they capture their arguments by value.
    const auto choose = [](int index) { return Change([index](EmployeeForm& f) { f.setRoleIndex(index); }); };
    const auto module = [](int index, bool on) {
        return Change([index, on](EmployeeForm& f) { f.setModuleTicked(index, on); });
    };
    const auto permission = [](int index, bool on) {
        return Change([index, on](EmployeeForm& f) { f.setPermissionTicked(index, on); });
    };
    // The module nfe_cupom has no box in the form, so it can only come from a record.
    const char* withUnknownModule =
        R"({"id": 4, "username": "eva", "role": "custom", "active": true, "modules": ["nfe_cupom", "work_orders"],
            "permissions": ["orders.view_all"]})";
    // A ready-made role replaces both sets, so Vendedor after Estoque leaves no inventory module.
    // Personalizado keeps the modules but empties the permissions, even when the record was custom
    // already. In the case of boxes ticked by hand, box 0 adds orders.view_all behind the five
    // stock codes; unticking box 18 removes inventory.view from the front, and ticking it again
    // appends it, so it ends up last. The last case uses the first index past each list (4, 2 and
    // 25) and -1 for the role.
    const Case cases[] = {
        {"Estoque", std::nullopt, {choose(2)}, "stock", {"inventory"}, stockPreset},
        {"Estoque then Personalizado", std::nullopt, {choose(2), choose(3)}, "custom", {"inventory"}, {}},
        {"Técnico", std::nullopt, {choose(0)}, "technician", {"work_orders"}, technicianPreset},
        {"Vendedor after Estoque",
         std::nullopt,
         {choose(2), choose(1)},
         "seller",
         {"work_orders"},
         sellerPreset},
        {"a ready-made role replaces an unknown module",
         withUnknownModule,
         {choose(0)},
         "technician",
         {"work_orders"},
         technicianPreset},
        {"Personalizado keeps an unknown module",
         withUnknownModule,
         {choose(3)},
         "custom",
         {"nfe_cupom", "work_orders"},
         {}},
        {"boxes ticked by hand go to the end and keep the role",
         std::nullopt,
         {choose(2), permission(0, true), module(0, true), permission(18, false), permission(18, true)},
         "stock",
         {"inventory", "work_orders"},
         {"inventory.manage", "products.view", "products.manage", "reports.view", "orders.view_all",
          "inventory.view"}},
        {"unticking both modules",
         std::nullopt,
         {module(0, false), module(1, true), module(1, false)},
         "custom",
         {},
         {}},
        {"ticking a ticked box changes nothing",
         std::nullopt,
         {module(0, true), permission(3, true), permission(3, true)},
         "custom",
         {"work_orders"},
         {"orders.create"}},
        {"indices outside the lists change nothing",
         std::nullopt,
         {choose(4), choose(-1), module(2, true), permission(25, true)},
         "custom",
         {"work_orders"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto record = c.record ? std::optional<Json>(Json::parse(*c.record)) : std::nullopt;
        EmployeeForm form(record, nullptr);
        for (const auto& change : c.changes)
            change(form);
        EXPECT_EQ(form.role(), c.role);
        EXPECT_EQ(form.modules(), c.modules);
        EXPECT_EQ(form.permissions(), c.permissions);
        // The boxes show the sets.
        QStringList tickedModules;
        for (size_t i = 0; i < manageableModules.size(); ++i) {
            if (form.moduleTicks()[static_cast<qsizetype>(i)].toBool())
                tickedModules << QString::fromLatin1(manageableModules[i].code);
        }
        // Checked in one direction only, because modules() may hold a code such as nfe_cupom that
        // has no box to tick.
        for (const QString& code : tickedModules)
            EXPECT_TRUE(c.modules.contains(code)) << code.toStdString();
        // The counts are compared, not the lists: codes ticked by hand sit at the end of
        // permissions(), whatever the place of their box.
        EXPECT_EQ(tickedPermissions(form).size(), c.permissions.size());
        // The role travels as its code, not as the label or the index of the choice.
        EXPECT_EQ(form.body()["role"], c.role.toStdString());
    }
}

// The three checks and what is sent, through the editor as the owner uses it.
TEST_F(TeamTest, ChecksAndBodies) {
    struct Case {
        const char* label;
        // True edits the record of user 5 and expects a PATCH; false creates a user and expects a
        // POST.
        bool existing;
        QString username, password;
        // Both kinds of editor open here with work_orders as the only module, so unticking box 0
        // leaves none.
        bool untickModules;
        std::optional<QString> refusal; // none: sent
        // The keys of the sent body in order; empty for a refused case, which sends nothing.
        std::vector<std::string> keys;
    };
    // The key lists differ on purpose: a new user is sent with a name and without active, an
    // existing one with active and without a name. The password key of an existing user appears
    // only when one was typed.
    const std::vector<std::string> createKeys{"modules", "role", "permissions", "username", "password"};
    const std::vector<std::string> patchKeys{"modules", "role", "permissions", "active"};
    const std::vector<std::string> patchWithPassword{"modules", "role", "permissions", "active", "password"};
    const QString shortInitial = QStringLiteral("A senha inicial precisa ter pelo menos 8 caracteres.");
    const QString shortNew = QStringLiteral("A nova senha precisa ter pelo menos 8 caracteres.");
    const QString noModule = QStringLiteral("Selecione ao menos um módulo.");
    // Seven characters outside the basic plane: fourteen UTF-16 units, still seven characters.
    const QString sevenKeys = QString::fromUtf8("🔑🔑🔑🔑🔑🔑🔑");
    // Seven and eight characters stand on both sides of the limit. The password " senha 1 " has
    // nine characters with its blanks and only seven without the outer ones, so trimming it would
    // turn the case into a refusal. The case with no module also has a password of one character,
    // and the expected text shows that the modules are checked first. An empty password is refused
    // for a new user and accepted for an existing one.
    const Case cases[] = {
        {"new, 7 characters", false, "Maria", "1234567", false, shortInitial, {}},
        {"new, 8 characters", false, "  Maria.Souza  ", "12345678", false, std::nullopt, createKeys},
        {"new, blanks kept in the password", false, "ana", " senha 1 ", false, std::nullopt, createKeys},
        {"new, 7 characters in 14 units", false, "ana", sevenKeys, false, shortInitial, {}},
        {"new, empty password", false, "ana", "", false, shortInitial, {}},
        {"new, no module comes first", false, "ana", "1", true, noModule, {}},
        {"existing, no password: no key", true, "", "", false, std::nullopt, patchKeys},
        {"existing, 3 characters", true, "", "abc", false, shortNew, {}},
        {"existing, 8 characters", true, "", "abcdefgh", false, std::nullopt, patchWithPassword},
        {"existing, no module", true, "", "", true, noModule, {}},
    };
    const Json existing = Json::parse(
        R"({"id": 5, "username": "joao", "role": "technician", "active": true, "modules": ["work_orders"]})");
    // The answers stay registered for the whole loop; only the recorded requests are cleared
    // between cases.
    backend.json("POST", "/users", R"({"id": 9})", 201);
    backend.json("PATCH", "/users/5", R"({"id": 5})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        backend.clearRequests();
        ui.messages.clear();
        // Holding the case by reference is enough, since the step runs inside the await of the
        // same round.
        ui.then(onEditor([&c](EmployeeForm& form) {
            // The name is typed only for a new user; the body for an existing one carries none.
            if (form.creating())
                form.username()->setText(c.username);
            form.password()->setText(c.password);
            if (c.untickModules)
                form.setModuleTicked(0, false);
            form.submit();
        }));
        // Queued only for a refusal. After a save the dialog closes, and a second step would stay
        // in the script and fail the check of scriptDone().
        if (c.refusal) {
            // Refused: the dialog stays open with everything typed, then is cancelled.
            ui.then(onEditor([&c](EmployeeForm& form) {
                EXPECT_TRUE(form.isOpen());
                EXPECT_EQ(form.failure(), *c.refusal);
                EXPECT_EQ(form.password()->text(), c.password);
                form.reject();
            }));
        }
        const bool saved =
            await(team->employeeEditor(c.existing ? std::optional<Json>(existing) : std::nullopt));
        // Shows that the dialog took all the steps; one step too few is reported by the scripted
        // screen itself.
        EXPECT_TRUE(ui.scriptDone());
        EXPECT_EQ(saved, !c.refusal.has_value());
        if (c.refusal) {
            EXPECT_TRUE(ui.messages.isEmpty()); // told inside the dialog, not on the message bar
            EXPECT_TRUE(backend.requests().empty());
            continue;
        }
        EXPECT_TRUE(ui.messages.isEmpty());
        const Json body = c.existing ? bodyOf("PATCH", "/users/5") : bodyOf("POST", "/users");
        // The order of the keys is compared as well, which works because bodyOf() keeps it.
        EXPECT_EQ(keysOf(body), c.keys);
        EXPECT_EQ(requestRoutes().size(), 1u); // no reload of the session's lists
        if (c.existing) {
            EXPECT_EQ(body["modules"], Json::array({"work_orders"}));
            EXPECT_EQ(body["role"], "technician");
            // The record had no permission list, so the 16 codes of the technician preset are sent
            // although nobody ticked a box.
            EXPECT_EQ(body["permissions"].size(), static_cast<size_t>(technicianPreset.size()));
            EXPECT_EQ(body["active"], true);
            if (!c.password.isEmpty())
                EXPECT_EQ(body["password"], c.password.toStdString());
        } else {
            EXPECT_EQ(body["modules"], Json::array({"work_orders"}));
            EXPECT_EQ(body["role"], "custom");
            // A user without permissions is sent with an empty array, not with null or a missing
            // key.
            EXPECT_EQ(body["permissions"], Json::array());
            // "  Maria.Souza  " is sent as "maria.souza", while the password on the next line goes
            // out exactly as typed.
            EXPECT_EQ(body["username"], c.username.trimmed().toLower().toStdString());
            EXPECT_EQ(body["password"], c.password.toStdString());
        }
    }
}

// The sets travel in the order their codes were added; the switch is sent as set; an unknown module
// goes back to the backend.
TEST_F(TeamTest, EditedAccessIsSentInInsertionOrder) {
    // The two permissions are listed against the order of their boxes, so a form that sorted them
    // would be noticed.
    const Json existing = Json::parse(R"({"id": 6, "username": "eva", "role": "custom", "active": true,
        "modules": ["nfe_cupom", "work_orders"], "permissions": ["services.view", "orders.view_all"]})");
    backend.json("PATCH", "/users/6", "{}");
    // The permissions go from services.view, orders.view_all to services.view, reports.view,
    // orders.create: box 24 is appended, box 0 removed, then box 3 appended. In box order
    // orders.create would come before reports.view.
    ui.then(onEditor([](EmployeeForm& form) {
        form.setActive(false);
        form.setModuleTicked(1, true);
        form.setPermissionTicked(24, true); // reports.view
        form.setPermissionTicked(0, false); // orders.view_all
        form.setPermissionTicked(3, true);  // orders.create
        form.submit();
    }));
    EXPECT_TRUE(await(team->employeeEditor(existing)));
    const Json body = bodyOf("PATCH", "/users/6");
    // nfe_cupom keeps its first place, and inventory joins behind the modules of the record.
    EXPECT_EQ(body["modules"], Json::array({"nfe_cupom", "work_orders", "inventory"}));
    EXPECT_EQ(body["permissions"], Json::array({"services.view", "reports.view", "orders.create"}));
    EXPECT_EQ(body["role"], "custom");
    EXPECT_EQ(body["active"], false);
}

// A refusal of the backend is told without "Exception: " inside the editor, which stays open with what
// was typed; a corrected save closes it.
TEST_F(TeamTest, BackendRefusalKeepsTheEditorOpen) {
    int posts = 0;
    // The first POST is refused and later ones succeed, so one handler serves both the failed save
    // and the corrected one.
    backend.on("POST", "/users", [&posts](const RecordedRequest&) {
        return ++posts == 1 ? FakeReply{409, R"({"detail": "Este nome de usuário já está em uso."})"}
                            : FakeReply{201, R"({"id": 9})"};
    });
    ui.then(onEditor([](EmployeeForm& form) {
        form.username()->setText(QStringLiteral("joao"));
        form.password()->setText(QStringLiteral("segredo123"));
        form.setRoleIndex(2);
        form.submit();
    }));
    // This step runs only after the refusal has arrived, because the scripted dialog takes no step
    // while the form is busy.
    ui.then(onEditor([this](EmployeeForm& form) {
        EXPECT_TRUE(form.isOpen());
        EXPECT_EQ(form.failure(), QStringLiteral("Este nome de usuário já está em uso."));
        // The refusal is shown in the form alone; the message bar stays empty.
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_EQ(form.username()->text(), QStringLiteral("joao"));
        EXPECT_EQ(form.password()->text(), QStringLiteral("segredo123"));
        // The chosen role has to survive the refusal just like the typed texts.
        EXPECT_EQ(form.role(), QStringLiteral("stock"));
        form.username()->setText(QStringLiteral("joao2"));
        form.submit();
    }));
    EXPECT_TRUE(await(team->employeeEditor()));
    // ASSERT, because the next line reads the second request.
    ASSERT_EQ(backend.requestsTo("POST", "/users").size(), 2u);
    EXPECT_EQ(Json::parse(backend.requestsTo("POST", "/users")[1].body)["username"], "joao2");
    EXPECT_TRUE(ui.messages.isEmpty());
}

// While a save runs, "Salvar" sends nothing more; cancelling the editor sends nothing at all.
TEST_F(TeamTest, OneRequestPerSaveAndNoneOnCancel) {
    // The reply is held back until release(), so the save is certainly still running when submit()
    // is called again.
    backend.on("POST", "/users", FakeReply{.status = 201, .body = R"({"id": 9})", .held = true});
    ui.then(onEditor([this](EmployeeForm& form) {
        form.username()->setText(QStringLiteral("rui"));
        form.password()->setText(QStringLiteral("12345678"));
        form.submit();
        EXPECT_TRUE(form.saving());
        form.submit();
        // Runs the event loop until the request has reached the backend. It stops at the first
        // one, so the count after the editor has closed is what would show a second.
        EXPECT_TRUE(QTest::qWaitFor([this] { return backend.requests().size() == 1; }, 5000));
        // The release has to happen inside this step: the dialog waits for the save to end before
        // going on, and nothing else would end it.
        backend.release();
    }));
    EXPECT_TRUE(await(team->employeeEditor()));
    EXPECT_EQ(backend.requestsTo("POST", "/users").size(), 1u);

    backend.clearRequests();
    // The name and password would pass the checks, so it is the cancel alone that keeps the
    // request from being sent.
    ui.then(onEditor([](EmployeeForm& form) {
        form.username()->setText(QStringLiteral("rui"));
        form.password()->setText(QStringLiteral("12345678"));
        form.reject();
    }));
    EXPECT_FALSE(await(team->employeeEditor()));
    EXPECT_TRUE(backend.requests().empty());
}

// Only the owner edits access; the owner's own record is never opened here.
TEST_F(TeamTest, EditorRefusals) {
    const Json owner = Json::parse(R"({"id": 1, "username": "dono", "role": "owner", "active": true})");
    EXPECT_FALSE(await(team->employeeEditor(owner)));
    EXPECT_TRUE(ui.dialogsShown.isEmpty());

    // The id is the text "5", not a number, and it is not converted.
    const Json withoutId = Json::parse(R"({"id": "5", "username": "joao", "role": "technician"})");
    EXPECT_FALSE(await(team->employeeEditor(withoutId)));
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
    // The list was not cleared since the owner's record was tried, so exactly one message here
    // also shows that the first refusal was silent.
    EXPECT_EQ(ui.messages, QStringList{"Resposta inválida da API: o usuário não tem um id inteiro."});

    ui.messages.clear();
    // Replaces the profile of the running session; being allowed to see all orders does not help
    // an employee here.
    session->applyProfile(employeeProfile({"orders.view_all"}));
    // Called without a record, so creating a user is refused as well as editing one.
    EXPECT_FALSE(await(team->employeeEditor()));
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
    EXPECT_EQ(ui.messages, QStringList{"Seu perfil não permite gerenciar os acessos da equipe."});
    // Covers all three refusals, since the requests are not cleared within this test.
    EXPECT_TRUE(backend.requests().empty());
}

} // namespace
