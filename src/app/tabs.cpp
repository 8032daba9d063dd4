#include "app/tabs.h"

#include <array>
#include <stdexcept>

namespace kd {

namespace {

struct TabTexts {
    const char16_t* rail;
    const char16_t* bar;
    const char16_t* icon;
    const char16_t* selectedIcon;
};

constexpr std::array<TabTexts, tabCount> tabs{{
    {u"Ordens", u"OS", u"assignment", u"assignment"},
    {u"Clientes", u"Clientes", u"people_outline", u"people"},
    {u"Equipamentos", u"Equip.", u"devices_other", u"devices_other"},
    {u"Estoque", u"Estoque", u"inventory_2", u"inventory_2"},
    {u"Serviços", u"Serviços", u"handyman", u"handyman"},
    {u"Histórico", u"Histórico", u"receipt_long", u"receipt_long"},
    {u"Relatórios", u"Relatórios", u"bar_chart", u"bar_chart"},
}};

const TabTexts& texts(int tabId) {
    if (tabId < 0 || tabId >= tabCount)
        throw std::invalid_argument("tab");
    return tabs[static_cast<size_t>(tabId)];
}

} // namespace

TabDestination railDestination(int tabId) {
    const auto& t = texts(tabId);
    return {QString::fromUtf16(t.rail), QString::fromUtf16(t.icon), QString::fromUtf16(t.selectedIcon)};
}

TabDestination barDestination(int tabId) {
    const auto& t = texts(tabId);
    return {QString::fromUtf16(t.bar), QString::fromUtf16(t.icon), QString::fromUtf16(t.selectedIcon)};
}

const QStringList& tabTitles() {
    static const QStringList titles{
        QStringLiteral("Ordens de serviço"), QStringLiteral("Clientes"),          QStringLiteral("Equipamentos"),
        QStringLiteral("Estoque"),           QStringLiteral("Serviços"),          QStringLiteral("Histórico de NF-e"),
        QStringLiteral("Relatórios"),
    };
    return titles;
}

} // namespace kd
