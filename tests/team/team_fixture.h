#pragma once

#include "app/access.h"
#include "common/qt_printers.h"
#include "support/session_fixture.h"
#include "team/team_controller.h"
#include "team/team_forms.h"

#include <QTest>

namespace kd::test {

// The session fixture signed in as the owner, with the team controller installed.
class TeamTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn(ownerProfile());
    }

    void addControllers() override {
        team = new TeamController(*session);
        team->registerOperations();
    }

    TeamController* team = nullptr;
};

inline ScriptedUi::Step onEditor(std::function<void(EmployeeForm&)> change) {
    return edit<EmployeeForm>(std::move(change));
}
inline ScriptedUi::Step onUsers(std::function<void(UsersForm&)> change) {
    return edit<UsersForm>(std::move(change));
}
// Lets the editor opened from the list, and the refetch after it, end before the next step.
inline ScriptedUi::Step listSettled() {
    return onUsers(
        [](UsersForm& form) { ASSERT_TRUE(QTest::qWaitFor([&form] { return !form.busy(); }, 10000)); });
}

// The codes of the catalogue ticked in the editor, in catalogue order.
inline QStringList tickedPermissions(const EmployeeForm& form) {
    QStringList out;
    const auto ticks = form.permissionTicks();
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        if (ticks[i].toBool())
            out << QString::fromLatin1(permissionCatalogue[static_cast<size_t>(i)].code);
    }
    return out;
}

} // namespace kd::test
