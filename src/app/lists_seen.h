#pragma once

#include "app/tabs.h"

#include <QtGlobal>

#include <array>
#include <initializer_list>
#include <vector>

namespace kd {

class HomeScreenState;

// The revisions of the session lists a view derives its rows from: on listsChanged the view rebuilds
// only when one of them moved.
class ListsSeen {
public:
    explicit ListsSeen(std::initializer_list<Tab> tabs) : m_tabs(tabs) {}
    // True on the first call and whenever one of the lists changed since the previous call.
    bool changed(const HomeScreenState& session);

private:
    std::vector<Tab> m_tabs;
    std::array<quint64, listCount> m_revisions{};
    bool m_seen = false;
};

} // namespace kd
