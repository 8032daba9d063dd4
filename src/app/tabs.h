#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <span>

namespace kd {

// The main screen's tabs and what its content area shows, as enums that QML reads by name
// (HomeScreen.OrdersTab, HomeScreen.SignIn).
namespace Screen {
Q_NAMESPACE

// In the rail's order.
enum Tab : int {
    OrdersTab = 0,
    CustomersTab,
    EquipmentTab,
    StockTab,
    ServicesTab,
    InvoicesTab,
    ReportsTab,
};
Q_ENUM_NS(Tab)

enum ContentState : int {
    Starting,  // the stored session is still being restored
    SignIn,    // no token: the sign-in card
    NoModules, // a profile without any tab the user may open
    Loading,   // nothing to show yet while the lists load
    LoadError, // the error card with a retry
    TabContent,
};
Q_ENUM_NS(ContentState)
} // namespace Screen

using Screen::ContentState;
using Screen::Tab;
using enum Screen::Tab;

inline constexpr int tabCount = 7;
// The tabs whose records the session loads (every tab before the reports).
inline constexpr int listCount = 6;

// Everything the screen and the session know about one tab, in one table: the rail and bar texts,
// the app bar title, the list it loads and who may open it.
struct TabInfo {
    Tab id;
    const char16_t* railLabel;
    const char16_t* barLabel;
    const char16_t* icon;
    const char16_t* selectedIcon;
    const char16_t* title;
    // The collection loaded for the tab, and how a failure names it; none for the reports.
    const char* path;
    const char16_t* listName;
    // The module the tab needs (none: open to every module set), and the permissions of which the
    // user needs at least one (none: no permission asked).
    const char* module;
    std::span<const char* const> anyPermission;
};

const std::array<TabInfo, tabCount>& tabTable();
// Throws std::invalid_argument("tab") for an id outside the table.
const TabInfo& tabInfo(int tabId);

} // namespace kd
