#pragma once

namespace kd {

class TeamController;
struct SubsystemSetup;

// The owner's "Acessos da equipe" in the app bar and its dialogs.
TeamController* installTeam(SubsystemSetup& setup);

} // namespace kd
