#pragma once

#include "app/record_list_model.h"
#include "common/json.h"
#include "stock/stock_tab_state.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

namespace kd {

class HomeScreenState;

// Products and stock: the Estoque tab's list, the product editor, activation, manual stock movements
// and the company's product settings. Owned by the session; QML reaches it as the singleton Stock.
class StockController : public QObject {
    Q_OBJECT
    Q_PROPERTY(kd::RecordListModel* productsView READ products CONSTANT)
    Q_PROPERTY(bool canManageProducts READ canManageProducts NOTIFY rightsChanged)
    Q_PROPERTY(bool canMoveStock READ canMoveStock NOTIFY rightsChanged)
    Q_PROPERTY(bool canImportNfe READ canImportNfe NOTIFY rightsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    Q_PROPERTY(kd::SearchText* productSearch READ productSearch CONSTANT)
public:
    // The app bar operation of the owner's button "Configurações da empresa".
    static inline const QString settingsOperation = QStringLiteral("companyProductSettings");
    // The NF-e import ("Ler XML NF-e" under the list): registered with the session by the subsystem
    // that reads the invoices; until then the button is not shown.
    static inline const QString nfeImportOperation = QStringLiteral("previewNfe");

    explicit StockController(HomeScreenState& session);

    // Registers "Configurações da empresa" with the session's app bar.
    void registerOperations();

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<void> addProduct();
    // Without a record: a new product.
    QCoro::Task<void> editProduct(std::optional<Json> product = std::nullopt);
    QCoro::Task<void> setProductActive(Json product);
    QCoro::Task<void> movement(Json product);
    QCoro::Task<void> companyProductSettings();

    // --- the tab ------------------------------------------------------------------------------
    // The tab's search and the company's product requirements.
    StockTabState& tab() { return m_tab; }
    SearchText* productSearch() { return &m_tab.search(); }
    RecordListModel* products() { return m_products; }
    bool canManageProducts() const;
    bool canMoveStock() const;
    bool canImportNfe() const;
    // "Nenhum produto cadastrado." or "Nenhum produto encontrado." (when the list is empty).
    QString emptyText() const;

    // --- entry points for QML: each starts an operation on a copy of the record ---------------
    // `row` is a row of productsView as shown.
    Q_INVOKABLE void startEditProduct(int row);
    Q_INVOKABLE void startSetProductActive(int row);
    Q_INVOKABLE void startMovement(int row);
    Q_INVOKABLE void startAddProduct();
    Q_INVOKABLE void startNfeImport();
    Q_INVOKABLE void startCompanyProductSettings();

signals:
    void rightsChanged();
    void emptyTextChanged();

private:
    HomeScreenState& m_session;
    StockTabState m_tab;
    RecordListModel* m_products;
};

} // namespace kd
