#pragma once

#include "app/search_text.h"

#include <QObject>

namespace kd {

// What the Estoque tab keeps for the life of the program: its search (through sign-outs), and the
// company's product requirements as the backend has them now — taken from each profile, changed by
// "Configurações da empresa". Without a profile both are on.
class StockTabState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    SearchText& search() { return m_search; }
    const SearchText& search() const { return m_search; }

    bool requirePrice() const { return m_requirePrice; }
    bool requireFiscalData() const { return m_requireFiscalData; }
    // requirementsChanged() when either changed.
    void setRequirements(bool requirePrice, bool requireFiscalData) {
        if (m_requirePrice == requirePrice && m_requireFiscalData == requireFiscalData)
            return;
        m_requirePrice = requirePrice;
        m_requireFiscalData = requireFiscalData;
        emit requirementsChanged();
    }

signals:
    void requirementsChanged();

private:
    SearchText m_search;
    bool m_requirePrice = true;
    bool m_requireFiscalData = true;
};

} // namespace kd
