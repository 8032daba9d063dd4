// Team access against the real reference server: a user created in the editor signs in with the
// preset's rights; the owner then changes the access, and the change reaches the backend.
#include "support/server_process.h"
#include "support/session_fixture.h"
#include "team/team_controller.h"
#include "team/team_forms.h"
#include "team_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

class TeamClient : public ClientStack {
public:
    TeamClient(const QString& origin, const QString& user, const QString& password) {
        startSession(BaseUrl{origin, {}});
        signInAs(user, password);
    }
    TeamController* team = nullptr;

protected:
    void addControllers() override {
        team = new TeamController(*session);
        team->registerOperations();
    }
};

class TeamEndToEnd : public ServerTest {};

TEST_F(TeamEndToEnd, CreatedUserSignsInAndLosesAccessWhenDeactivated) {
    TeamClient owner(server.origin(), QStringLiteral("dono"), QStringLiteral("dono1234"));
    ASSERT_TRUE(owner.session->hasToken()) << owner.ui.messages.join(u'\n').toStdString();

    // "Adicionar usuário" from the list: a seller, typed with blanks and capitals.
    owner.ui.then(onUsers([](UsersForm& form) {
        EXPECT_GE(form.users()->count(), 3);
        EXPECT_EQ(textForm(form.records().front()["username"]), QStringLiteral("dono"));
        form.addUser();
    }));
    owner.ui.then(onEditor([](EmployeeForm& form) {
        form.username()->setText(QStringLiteral("  Nova.Atendente "));
        form.password()->setText(QStringLiteral("curta"));
        form.setRoleIndex(1);
        form.submit(); // refused here, nothing sent
        EXPECT_EQ(form.failure(), QStringLiteral("A senha inicial precisa ter pelo menos 8 caracteres."));
        form.password()->setText(QStringLiteral("atende 2025"));
        form.submit();
    }));
    Json created;
    owner.ui.then(listSettled());
    owner.ui.then(onUsers([&created](UsersForm& form) {
        for (const auto& user : form.records()) {
            if (user["username"] == "nova.atendente")
                created = user;
        }
        form.reject();
    }));
    await(owner.team->manageUsers());
    EXPECT_TRUE(owner.ui.scriptDone());
    ASSERT_TRUE(created.is_object()) << owner.ui.messages.join(u'\n').toStdString();
    EXPECT_EQ(created["role"], "seller");
    EXPECT_EQ(created["modules"], Json::array({"work_orders"}));
    EXPECT_TRUE(owner.ui.messages.isEmpty());

    // The new user signs in with the password exactly as typed, and holds the seller's rights.
    TeamClient seller(server.origin(), QStringLiteral("nova.atendente"), QStringLiteral("atende 2025"));
    ASSERT_TRUE(seller.session->hasToken()) << seller.ui.messages.join(u'\n').toStdString();
    EXPECT_TRUE(seller.session->can("customers.manage"));
    EXPECT_FALSE(seller.session->can("inventory.view"));

    // The owner deactivates the access and sets a new password; an unchanged record keeps its sets.
    owner.ui.messages.clear();
    owner.ui.then(onEditor([](EmployeeForm& form) {
        EXPECT_EQ(form.role(), QStringLiteral("seller"));
        EXPECT_TRUE(form.active());
        form.setActive(false);
        form.password()->setText(QStringLiteral("nova senha 1"));
        form.submit();
    }));
    EXPECT_TRUE(await(owner.team->employeeEditor(created)));
    EXPECT_TRUE(owner.ui.messages.isEmpty()) << owner.ui.messages.join(u'\n').toStdString();

    // Deactivated: the seller can no longer sign in, even with the new password.
    TeamClient again(server.origin(), QStringLiteral("nova.atendente"), QStringLiteral("nova senha 1"));
    EXPECT_FALSE(again.session->hasToken());
}

} // namespace
