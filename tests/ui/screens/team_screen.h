/*
 * Gives tests compile-time names for the items of two dialogs, one nested struct per dialog, with
 * a Selector for a fixed name and a SelectorFamily for a stem that an index completes. In both
 * structs all() turns the fixed names into a string list, so a check can look them up in the
 * loaded QML.
 */
#pragma once

// The team's access (src/team/qml): the users list opened from the app bar and the user editor.

#include "selector.h"

namespace kd::test {

struct TeamScreen {
    struct UsersDialog {
        static constexpr Selector dialog{"usersDialog"};
        static constexpr Selector addButton{"addUserButton"};
        static constexpr Selector row{"userRow"};
        static constexpr Selector rowName{"userRowName"};
        static constexpr Selector subtitle{"userSubtitle"};
        static constexpr Selector stateIcon{"userStateIcon"};
        static constexpr Selector editButton{"editUserButton"};
        static constexpr Selector closeButton{"closeUsersButton"};
        static QStringList all() {
            return selectorNames(
                {dialog, addButton, row, rowName, subtitle, stateIcon, editButton, closeButton});
        }
    };

    struct EditorDialog {
        static constexpr Selector dialog{"employeeEditorDialog"};
        static constexpr Selector scroll{"employeeEditorScroll"};
        static constexpr Selector usernameField{"usernameField"};
        static constexpr Selector activeSwitch{"activeSwitch"};
        static constexpr Selector passwordField{"passwordField"};
        static constexpr Selector roleSelector{"roleSelector"};
        // The check boxes by their index in the catalogue of modules and of permissions.
        static constexpr SelectorFamily moduleBox{"moduleBox_"};
        static constexpr SelectorFamily permissionBox{"permissionBox_"};
        static constexpr Selector cancelButton{"cancelEmployeeButton"};
        static constexpr Selector saveButton{"saveEmployeeButton"};
        // The two box families are left out, since a stem such as "moduleBox_" is no name until an
        // index completes it: moduleBox(0) gives "moduleBox_0". A Selector added above must be
        // added here too, or all() will not report it.
        static QStringList all() {
            return selectorNames({dialog, scroll, usernameField, activeSwitch, passwordField, roleSelector,
                                  cancelButton, saveButton});
        }
    };
};

} // namespace kd::test
