/*
 * Creates the team controller on the session, then registers its operations, dialogs and app bar
 * button with the screen.
 */
#include "team/team_module.h"

#include "app/subsystem.h"
#include "team/team_controller.h"

namespace kd {

TeamController* installTeam(SubsystemSetup& setup) {
    auto* team = new TeamController(setup.session);
    team->registerOperations();
    MainScreen& screen = setup.screen();
    // These names must equal the ones UsersForm and EmployeeForm pass to DialogForm.
    screen.registerDialogs({QStringLiteral("UsersDialog"), QStringLiteral("EmployeeEditorDialog")});
    screen.registerBarButton({TeamController::manageUsersOperation, QStringLiteral("teamAccessButton"),
                              QStringLiteral("manage_accounts"), QStringLiteral("Acessos da equipe")});
    return team;
}

} // namespace kd
