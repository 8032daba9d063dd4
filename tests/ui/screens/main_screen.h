#pragma once

// The window around the tabs (Main.qml): the app bar, the navigation rail and bar, the action
// button, and what stands in place of a tab (sign-in, error card, no modules).

#include "selector.h"

namespace kd::test {

struct MainWindowScreen {
    struct AppBar {
        static constexpr Selector companyName{"companyName"};
        static constexpr Selector companySettingsButton{"companySettingsButton"};
        static constexpr Selector teamAccessButton{"teamAccessButton"};
        static constexpr Selector signOutButton{"signOutButton"};
        static QStringList all() {
            return selectorNames({companyName, companySettingsButton, teamAccessButton, signOutButton});
        }
    };

    // Wide windows: the rail and the extended action button.
    struct Rail {
        static constexpr Selector rail{"navigationRail"};
        static constexpr Selector extendedActionButton{"extendedActionButton"};
        static QStringList all() { return selectorNames({rail, extendedActionButton}); }
    };

    // Narrow windows: the bottom bar, its entries and labels by tab id, and the round action button.
    struct BottomBar {
        static constexpr Selector bar{"navigationBar"};
        static constexpr SelectorFamily entry{"barEntry_"};
        static constexpr SelectorFamily label{"barLabel_"};
        static constexpr Selector roundActionButton{"roundActionButton"};
        static QStringList all() { return selectorNames({bar, roundActionButton}); }
    };

    struct SignIn {
        static constexpr Selector card{"authCard"};
        static constexpr Selector userField{"loginUser"};
        static constexpr Selector passwordField{"loginPassword"};
        static QStringList all() { return selectorNames({card, userField, passwordField}); }
    };

    struct LoadError {
        static constexpr Selector card{"errorCard"};
        static QStringList all() { return selectorNames({card}); }
    };

    struct NoModules {
        static constexpr Selector text{"noModules"};
        static QStringList all() { return selectorNames({text}); }
    };
};

} // namespace kd::test
