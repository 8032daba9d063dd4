#pragma once

#include <QString>

#include <array>

namespace kd {

// Module codes.
inline constexpr auto moduleWorkOrders = "work_orders";
inline constexpr auto moduleInventory = "inventory";
inline constexpr auto moduleNfe = "nfe_cupom";

struct CodeLabel {
    const char* code;
    const char16_t* label;
};

// The modules and the 25 permission codes with the labels the user editor shows.
inline constexpr std::array<CodeLabel, 3> moduleCatalogue{{
    {"work_orders", u"Ordens de serviço"},
    {"inventory", u"Estoque"},
    {"nfe_cupom", u"NF-e"},
}};

inline constexpr std::array<CodeLabel, 25> permissionCatalogue{{
    {"orders.view_all", u"Ver todas as OS"},
    {"orders.view_assigned", u"Ver atribuídas e fila sem técnico"},
    {"orders.view_own", u"Ver OS criadas pelo próprio usuário"},
    {"orders.create", u"Criar OS"},
    {"orders.edit_intake", u"Editar relato e observações de entrada"},
    {"orders.edit_technical", u"Editar diagnóstico e solução"},
    {"orders.change_status", u"Alterar status"},
    {"orders.view_technical", u"Consultar diagnóstico e solução"},
    {"orders.view_items", u"Consultar peças e serviços da OS"},
    {"orders.manage_items", u"Adicionar/remover peças e serviços"},
    {"orders.manage_photos", u"Adicionar/remover fotos"},
    {"orders.claim", u"Assumir OS sem técnico"},
    {"orders.password.read", u"Consultar senha do equipamento"},
    {"orders.reassign", u"Atribuir/reatribuir técnico"},
    {"customers.view", u"Consultar clientes"},
    {"customers.manage", u"Cadastrar/editar clientes"},
    {"equipment.view", u"Consultar equipamentos"},
    {"equipment.manage", u"Cadastrar/editar equipamentos"},
    {"inventory.view", u"Consultar estoque"},
    {"inventory.manage", u"Movimentar estoque"},
    {"products.view", u"Consultar produtos"},
    {"products.manage", u"Cadastrar/editar produtos"},
    {"services.view", u"Consultar serviços"},
    {"services.manage", u"Cadastrar/editar serviços"},
    {"reports.view", u"Consultar relatórios"},
}};

} // namespace kd
