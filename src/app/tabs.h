#pragma once

#include <QString>
#include <QStringList>

namespace kd {

enum Tab : int {
    OrdersTab = 0,
    CustomersTab = 1,
    EquipmentTab = 2,
    StockTab = 3,
    ServicesTab = 4,
    InvoicesTab = 5,
    ReportsTab = 6,
};
inline constexpr int tabCount = 7;

// One entry of the rail or the bottom bar. Icons are Material Icons ligature names.
struct TabDestination {
    QString label;
    QString icon;
    QString selectedIcon;
};

// Throw std::invalid_argument("tab") for an id outside 0..6.
TabDestination railDestination(int tabId);
TabDestination barDestination(int tabId);

// App bar titles by tab id.
const QStringList& tabTitles();

} // namespace kd
