#pragma once

#include "app/home_screen_state.h"
#include "app/main_screen.h"

#include <QObject>

#include <functional>

namespace kd {

// What the shell hands each subsystem as it installs it: the session its controllers live in (and
// whose main screen they register their tab, dialogs and operations on), and the way to hand a
// controller to QML as the singleton its type is declared as.
struct SubsystemSetup {
    HomeScreenState& session;
    std::function<void(QObject*)> provideToQml;

    MainScreen& screen() { return session.screen(); }
};

} // namespace kd
