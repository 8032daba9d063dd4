/*
 * Holds one constant row of labels, list path, module and permissions per tab, and hands it out
 * whole through tabTable or row by row through tabInfo. The permission arrays and the table are
 * compile-time constants with static storage, so the spans in the rows and the references returned
 * stay valid for the whole run.
 */
#include "app/tabs.h"

#include "app/access.h"

#include <stdexcept>

namespace kd {

namespace {

constexpr const char* orderViewers[] = {permission::ordersViewAll, permission::ordersViewAssigned,
                                        permission::ordersViewOwn, permission::ordersCreate};
constexpr const char* customerViewers[] = {permission::customersView};
constexpr const char* equipmentViewers[] = {permission::equipmentView};
constexpr const char* productViewers[] = {permission::productsView};
constexpr const char* serviceViewers[] = {permission::servicesView};
constexpr const char* reportViewers[] = {permission::reportsView};

// Rows stand in the order of the Tab enum because tabInfo uses the id as the index: a new tab
// takes the same position here as there, and tabCount grows with it. The empty braces in the
// invoices row mean no permission is asked.
constexpr std::array<TabInfo, tabCount> table{{
    {OrdersTab, u"Ordens", u"OS", u"assignment", u"assignment", u"Ordens de serviço", "/work-orders",
     u"ordens de serviço", moduleWorkOrders, orderViewers},
    {CustomersTab, u"Clientes", u"Clientes", u"people_outline", u"people", u"Clientes", "/customers",
     u"clientes", moduleWorkOrders, customerViewers},
    {EquipmentTab, u"Equipamentos", u"Equip.", u"devices_other", u"devices_other", u"Equipamentos",
     "/equipment", u"equipamentos", moduleWorkOrders, equipmentViewers},
    {StockTab, u"Estoque", u"Estoque", u"inventory_2", u"inventory_2", u"Estoque", "/products", u"produtos",
     moduleInventory, productViewers},
    {ServicesTab, u"Serviços", u"Serviços", u"handyman", u"handyman", u"Serviços", "/services", u"serviços",
     moduleWorkOrders, serviceViewers},
    {InvoicesTab,
     u"Histórico",
     u"Histórico",
     u"receipt_long",
     u"receipt_long",
     u"Histórico de NF-e",
     "/nfe/imports",
     u"importações de NF-e",
     moduleNfe,
     {}},
    {ReportsTab, u"Relatórios", u"Relatórios", u"bar_chart", u"bar_chart", u"Relatórios", nullptr, nullptr,
     nullptr, reportViewers},
}};

} // namespace

const std::array<TabInfo, tabCount>& tabTable() {
    return table;
}

// The range check comes before the cast, since a negative id would turn into a huge index.
const TabInfo& tabInfo(int tabId) {
    if (tabId < 0 || tabId >= tabCount)
        throw std::invalid_argument("tab");
    return table[static_cast<size_t>(tabId)];
}

} // namespace kd
