/*
 * Covers the list of users at two levels: the rows a UsersForm derives from JSON records, and the
 * whole manageUsers operation run against a fake backend and a scripted ui. The scripted tests
 * queue the backend's answers and the dialog steps first, then await the operation, which lasts
 * until a step closes the list. Dialogs shown, messages and recorded requests are checked
 * afterwards, so a test also proves what was not opened, said or sent.
 */
#include "app/main_screen.h"
#include "team/team_access.h"
#include "team_fixture.h"

#include <atomic>

using namespace kd;
using namespace kd::test;

namespace {

// Row numbers and ids differ on purpose of the checks below: row 1 is joao with id 5, so a request
// to /users/5 shows that the record of the row was used and not its position.
const char* users = R"([
    {"id": 1, "username": "dono", "role": "owner", "active": true, "modules": ["work_orders", "inventory"]},
    {"id": 5, "username": "joao", "role": "technician", "active": true, "modules": ["work_orders"]},
    {"id": 6, "username": "bia", "role": "seller", "active": false, "modules": ["work_orders"],
     "permissions": ["orders.view_all"]}
])";

struct Row {
    QString username, subtitle;
    bool active, editable;
};

// Reads the rows through the model's roles, looked up by name, and not from the form's records, so
// the derived subtitle and editable flag are what gets compared.
std::vector<Row> rowsOf(UsersForm& form) {
    std::vector<Row> out;
    RecordListModel& model = *form.users();
    for (int row = 0; row < model.count(); ++row) {
        const auto value = [&](const char* name) { return model.data(model.index(row), model.role(name)); };
        // The values follow the order of Row's fields. Two strings and two flags stand side by
        // side, so a swapped pair would still compile.
        out.push_back({value("username").toString(), value("subtitle").toString(), value("active").toBool(),
                       value("editable").toBool()});
    }
    return out;
}

// The row of every kind of user: labels of every role and of unknown modules, the owner's row.
TEST(UsersList, RowsForEveryRoleAndModule) {
    struct Case {
        const char* record;
        QString subtitle;
        bool active, editable;
    };
    // A subtitle is state, role and module labels joined by a middle dot; the owner's is the role
    // alone, whatever the record says of active and modules. Odd input has fixed results: the
    // unknown module x is shown by its code, the unknown role gerente and a null role become
    // Personalizado, the string "true" does not count as active, and modules that are missing or
    // no array leave the last part empty.
    const Case cases[] = {
        {R"({"username": "dono", "role": "owner", "active": false, "modules": ["nfe_cupom"]})",
         "Administrador", false, false},
        {R"({"username": "t", "role": "technician", "active": false, "modules": ["work_orders", "inventory"]})",
         "Desativado · Técnico · Ordens de serviço, Estoque", false, true},
        {R"({"username": "v", "role": "seller", "active": true, "modules": ["inventory"]})",
         "Ativo · Vendedor/atendente · Estoque", true, true},
        {R"({"username": "e", "role": "stock", "active": true, "modules": ["inventory", "nfe_cupom", "x"]})",
         "Ativo · Estoque · Estoque, NF-e, x", true, true},
        {R"({"username": "c", "role": "custom", "active": true})", "Ativo · Personalizado · ", true, true},
        {R"({"username": "g", "role": "gerente", "active": "true", "modules": "work_orders"})",
         "Desativado · Personalizado · ", false, true},
        {R"({"username": 42, "role": null, "modules": []})", "Desativado · Personalizado · ", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        Json list = Json::array({Json::parse(c.record)});
        UsersForm form(list, nullptr);
        EXPECT_EQ(form.title(), QStringLiteral("Usuários da empresa"));
        const auto rows = rowsOf(form);
        // Fatal, because the checks below index row 0.
        ASSERT_EQ(rows.size(), 1u);
        // The expected name goes through textForm as well, which lets the numeric username 42
        // share this check.
        EXPECT_EQ(rows[0].username, textForm(list[0]["username"]));
        EXPECT_EQ(rows[0].subtitle, c.subtitle);
        EXPECT_EQ(rows[0].active, c.active);
        EXPECT_EQ(rows[0].editable, c.editable);
    }
}

// "Acessos da equipe": the users in the backend's order; "Fechar" ends the operation.
TEST_F(TeamTest, ListShowsTheUsersInTheOrderReceived) {
    backend.json("GET", "/users", users);
    // The operation is known to the screen because addControllers registered it while the session
    // was built.
    EXPECT_TRUE(session->screen().hasOperation(QStringLiteral("manageUsers")));
    ui.then(onUsers([](UsersForm& form) {
        const auto rows = rowsOf(form);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].username, QStringLiteral("dono"));
        EXPECT_EQ(rows[1].subtitle, QStringLiteral("Ativo · Técnico · Ordens de serviço"));
        EXPECT_EQ(rows[2].subtitle, QStringLiteral("Desativado · Vendedor/atendente · Ordens de serviço"));
        // The owner's row opens nothing.
        form.editUser(0);
        // Row 7 is past the end of the three rows and has to be ignored like the owner's row,
        // leaving the form idle.
        form.editUser(7);
        EXPECT_FALSE(form.busy());
        form.reject();
    }));
    await(team->manageUsers());
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_EQ(ui.dialogsShown, QStringList{"UsersDialog"});
    // The whole request log is compared: one fetch, and nothing sent for the two ignored rows.
    EXPECT_EQ(requestLines(), std::vector<std::string>{"GET /users"});
}

// A failed first fetch, or an answer that is no list, opens nothing and says why.
TEST_F(TeamTest, FailedFetchOpensNothing) {
    struct Case {
        const char* label;
        int status;
        const char* answer;
        QString message;
    };
    // The 403 message is the backend's own detail text, while the 200 answer with an object in
    // place of an array gets a message made on this side.
    const Case cases[] = {
        {"refused", 403,
         R"({"detail": "Seu perfil não permite gerenciar os acessos da equipe: somente o administrador."})",
         "Seu perfil não permite gerenciar os acessos da equipe: somente o administrador."},
        {"not a list", 200, R"({"users": []})",
         "Resposta inválida da API: a lista de usuários não é um array JSON."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Messages pile up across the cases, so they are cleared; dialogsShown is left alone since
        // it must stay empty throughout.
        ui.messages.clear();
        backend.json("GET", "/users", c.answer, c.status);
        await(team->manageUsers());
        EXPECT_TRUE(ui.dialogsShown.isEmpty());
        EXPECT_EQ(ui.messages, QStringList{c.message});
    }
}

// Only the owner opens the list: an employee gets a refusal and nothing is asked of the backend.
TEST_F(TeamTest, EmployeesCannotOpenTheList) {
    // Replaces the owner's profile that SetUp signed in with.
    session->applyProfile(employeeProfile({"orders.view_all", "orders.reassign"}));
    session->screen().runOperation(QStringLiteral("manageUsers"));
    // runOperation gives no task to await here, so the refusal itself is the sign that the
    // operation has run.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !ui.messages.isEmpty(); }, 5000));
    EXPECT_EQ(ui.messages, QStringList{"Seu perfil não permite gerenciar os acessos da equipe."});
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
}

// After a save in the editor the list is fetched again and redrawn; a cancelled editor fetches
// nothing; a failed refetch keeps the list and tells nothing.
TEST_F(TeamTest, SavesRefetchTheList) {
    struct Case {
        const char* label;
        bool save;
        int refetchStatus;
        const char* refetch;
        std::vector<std::string> requests;
        QStringList shownNames;
    };
    // One user fewer than the first answer: two names at the end mean the list was redrawn, three
    // mean the old one was kept.
    const char* afterSave = R"([{"id": 1, "username": "dono", "role": "owner", "active": true},
        {"id": 5, "username": "joao", "role": "technician", "active": false, "modules": ["work_orders"]}])";
    const Case cases[] = {
        {"saved", true, 200, afterSave, {"GET /users", "PATCH /users/5", "GET /users"}, {"dono", "joao"}},
        {"cancelled", false, 200, afterSave, {"GET /users"}, {"dono", "joao", "bia"}},
        {"refetch failed",
         true,
         500,
         R"({"detail": "Falha"})",
         {"GET /users", "PATCH /users/5", "GET /users"},
         {"dono", "joao", "bia"}},
        {"refetch not a list",
         true,
         200,
         "{}",
         {"GET /users", "PATCH /users/5", "GET /users"},
         {"dono", "joao", "bia"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The fixture is shared by the cases, and the complete list of routes is compared, so
        // requests of the previous case must go.
        backend.clearRequests();
        ui.messages.clear();
        std::atomic<int> fetches{0};
        // Registered anew in each round because it captures that round's counter and case: the
        // first fetch gets the three users, later ones the case's refetch answer.
        backend.on("GET", "/users", [&](const RecordedRequest&) {
            return ++fetches == 1 ? FakeReply{200, users} : FakeReply{c.refetchStatus, c.refetch};
        });
        backend.json("PATCH", "/users/5", "{}");
        ui.then(onUsers([](UsersForm& form) { form.editUser(1); }));
        ui.then(onEditor([&c](EmployeeForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Acesso de joao"));
            if (!c.save) {
                form.reject();
                return;
            }
            form.setActive(false);
            form.submit();
        }));
        // Only a save starts a refetch. Without this step the next one could read the names before
        // the new answer is in.
        if (c.save)
            ui.then(listSettled());
        ui.then(onUsers([&c](UsersForm& form) {
            QStringList names;
            for (const auto& row : rowsOf(form))
                names << row.username;
            EXPECT_EQ(names, c.shownNames);
            form.reject();
        }));
        await(team->manageUsers());
        EXPECT_TRUE(ui.scriptDone());
        EXPECT_EQ(requestRoutes(), c.requests);
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

// "Adicionar usuário" opens the editor for a new user; the list opens one editor at a time.
TEST_F(TeamTest, AddingFromTheList) {
    backend.json("GET", "/users", users);
    backend.json("POST", "/users", R"({"id": 9})", 201);
    ui.then(onUsers([](UsersForm& form) { form.addUser(); }));
    ui.then(onEditor([](EmployeeForm& form) {
        EXPECT_TRUE(form.creating());
        EXPECT_EQ(form.title(), QStringLiteral("Adicionar usuário"));
        form.username()->setText(QStringLiteral(" Novo.Tecnico "));
        form.password()->setText(QStringLiteral("senha-forte"));
        form.setRoleIndex(0);
        form.submit();
    }));
    // Queued without listSettled in between, so that it meets the list while the refetch is under
    // way.
    ui.then(onUsers([](UsersForm& form) {
        // The refetch is still running: a second press opens nothing.
        EXPECT_TRUE(form.busy());
        form.addUser();
        form.editUser(1);
    }));
    ui.then(listSettled());
    ui.then(press(false));
    await(team->manageUsers());
    EXPECT_TRUE(ui.scriptDone());
    // One editor, although addUser was called twice and editUser once: the calls made while busy
    // opened none.
    EXPECT_EQ(ui.dialogsShown, (QStringList{"UsersDialog", "EmployeeEditorDialog"}));
    const Json body = bodyOf("POST", "/users");
    EXPECT_EQ(body["username"], "novo.tecnico");
    EXPECT_EQ(body["role"], "technician");
    // One fetch to open the list and one after the save.
    EXPECT_EQ(backend.requestsTo("GET", "/users").size(), 2u);
}

// Signing out while the list is being fetched: the answer opens nothing for the next user.
TEST_F(TeamTest, SignOutDuringTheFetchOpensNothing) {
    // A held reply is kept back until release, which leaves room to sign out in the middle of the
    // fetch.
    backend.on("GET", "/users", FakeReply{.status = 200, .body = users, .held = true});
    auto task = team->manageUsers();
    // The request must have reached the backend before the sign-out, or the test would not cover
    // an answer that arrives late.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !backend.requestsTo("GET", "/users").empty(); }, 5000));
    await(session->signOut());
    backend.release();
    // Awaited after the release, so the operation has dealt with the late answer before the checks
    // look for its effects.
    await(std::move(task));
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
