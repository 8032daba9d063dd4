/*
 * Gives the module, role and permission codes one spelling each and pairs the module and
 * permission codes with Portuguese labels. The session keeps the codes of a profile as sets of
 * text and looks them up whole and case-sensitively, so a constant has to match the received text
 * exactly. A tab opens when its module, if it names one, is held and at least one of its
 * permissions, if it lists any, is granted.
 */
#pragma once

#include <QString>

#include <array>

namespace kd {

// Module codes.
inline constexpr auto moduleWorkOrders = "work_orders";
inline constexpr auto moduleInventory = "inventory";
// This code has a label in moduleCatalogue but no row in manageableModules.
inline constexpr auto moduleNfe = "nfe_cupom";

// Role codes of the profile and of the company's users.
namespace role {
// HomeScreenState::can grants this role every permission code without reading the permission set.
// hasModule makes no such exception, so an owner still needs the module of a tab that names one.
inline constexpr auto owner = "owner";
// For can(), this role and the ones below grant nothing by themselves: the permissions listed in
// the profile decide.
inline constexpr auto technician = "technician";
inline constexpr auto seller = "seller";
inline constexpr auto stock = "stock";
inline constexpr auto custom = "custom";
} // namespace role

// Permission codes, as the backend writes them.
namespace permission {
// No code implies another in can(): a user with orders.view_all but not orders.view_own fails a
// check for the latter, so a caller content with either has to test both.
inline constexpr auto ordersViewAll = "orders.view_all";
inline constexpr auto ordersViewAssigned = "orders.view_assigned";
inline constexpr auto ordersViewOwn = "orders.view_own";
inline constexpr auto ordersCreate = "orders.create";
inline constexpr auto ordersEditIntake = "orders.edit_intake";
inline constexpr auto ordersEditTechnical = "orders.edit_technical";
inline constexpr auto ordersChangeStatus = "orders.change_status";
inline constexpr auto ordersViewTechnical = "orders.view_technical";
inline constexpr auto ordersViewItems = "orders.view_items";
inline constexpr auto ordersManageItems = "orders.manage_items";
inline constexpr auto ordersManagePhotos = "orders.manage_photos";
inline constexpr auto ordersClaim = "orders.claim";
// The second dot carries no meaning in the lookup; the code is compared as one text, with no
// prefixes or wildcards.
inline constexpr auto ordersPasswordRead = "orders.password.read";
inline constexpr auto ordersReassign = "orders.reassign";
// From here to the services the codes come in pairs, and holding the manage code does not grant
// the view code.
inline constexpr auto customersView = "customers.view";
inline constexpr auto customersManage = "customers.manage";
inline constexpr auto equipmentView = "equipment.view";
inline constexpr auto equipmentManage = "equipment.manage";
inline constexpr auto inventoryView = "inventory.view";
inline constexpr auto inventoryManage = "inventory.manage";
inline constexpr auto productsView = "products.view";
inline constexpr auto productsManage = "products.manage";
inline constexpr auto servicesView = "services.view";
inline constexpr auto servicesManage = "services.manage";
inline constexpr auto reportsView = "reports.view";
} // namespace permission

// Owns nothing: in the tables below both pointers refer to string literals, which live as long as
// the program. Labels are UTF-16, the form QString::fromUtf16 reads directly.
struct CodeLabel {
    const char* code;
    const char16_t* label;
};

// The modules and the 25 permission codes with the labels the user editor shows.
inline constexpr std::array<CodeLabel, 3> moduleCatalogue{{
    {moduleWorkOrders, u"Ordens de serviço"},
    {moduleInventory, u"Estoque"},
    {moduleNfe, u"NF-e"},
}};

// The modules the user editor offers, in its order; other codes a user holds are kept as they are.
inline constexpr std::array<CodeLabel, 2> manageableModules{{
    {moduleWorkOrders, u"Ordens de serviço"},
    {moduleInventory, u"Estoque"},
}};

// The size is part of the type, so a new code needs its constant, a row here and a higher count.
// Too small a count does not compile; too large a one, say 26 for 25 rows, compiles and leaves a
// last row of null pointers.
inline constexpr std::array<CodeLabel, 25> permissionCatalogue{{
    {permission::ordersViewAll, u"Ver todas as OS"},
    {permission::ordersViewAssigned, u"Ver atribuídas e fila sem técnico"},
    {permission::ordersViewOwn, u"Ver OS criadas pelo próprio usuário"},
    {permission::ordersCreate, u"Criar OS"},
    {permission::ordersEditIntake, u"Editar relato e observações de entrada"},
    {permission::ordersEditTechnical, u"Editar diagnóstico e solução"},
    {permission::ordersChangeStatus, u"Alterar status"},
    {permission::ordersViewTechnical, u"Consultar diagnóstico e solução"},
    {permission::ordersViewItems, u"Consultar peças e serviços da OS"},
    {permission::ordersManageItems, u"Adicionar/remover peças e serviços"},
    {permission::ordersManagePhotos, u"Adicionar/remover fotos"},
    {permission::ordersClaim, u"Assumir OS sem técnico"},
    {permission::ordersPasswordRead, u"Consultar senha do equipamento"},
    {permission::ordersReassign, u"Atribuir/reatribuir técnico"},
    {permission::customersView, u"Consultar clientes"},
    {permission::customersManage, u"Cadastrar/editar clientes"},
    {permission::equipmentView, u"Consultar equipamentos"},
    {permission::equipmentManage, u"Cadastrar/editar equipamentos"},
    {permission::inventoryView, u"Consultar estoque"},
    {permission::inventoryManage, u"Movimentar estoque"},
    {permission::productsView, u"Consultar produtos"},
    {permission::productsManage, u"Cadastrar/editar produtos"},
    {permission::servicesView, u"Consultar serviços"},
    {permission::servicesManage, u"Cadastrar/editar serviços"},
    {permission::reportsView, u"Consultar relatórios"},
}};

} // namespace kd
