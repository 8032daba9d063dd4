/*
 * Runs the product and stock operations behind the stock tab and keeps its list model in step with
 * the session. An entry point called from QML finds the record of the shown row and starts a
 * coroutine with a copy of it. The coroutine checks the user's right, opens an Operation, builds a
 * form in its own frame and waits while the form is saved. Most then reload the data; the company
 * settings instead update the requirements in the tab state, which open product forms follow.
 */
#include "stock/stock_controller.h"

#include "app/main_screen.h"
#include "app/access.h"
#include "app/home_screen_state.h"
#include "app/operation.h"
#include "stock/stock_forms.h"
#include "stock/stock_text.h"

#include <QVariantMap>

namespace kd {

namespace {
// For example, id 7 gives "/products/7", and with the tail "/active" it gives
// "/products/7/active".
QString productPath(qint64 id, const QString& tail = {}) {
    return QStringLiteral("/products/") + QString::number(id) + tail;
}
} // namespace

// The session is the QObject parent and so deletes the controller, and the controller in turn is
// the parent of the model. The names in the role list must match the keys of the map built below,
// because QML reads the values by them.
StockController::StockController(HomeScreenState& session) : QObject(&session), m_session(session) {
    m_products = new RecordListModel(
        {"name", "stockLine", "commercialLine", "fiscalLine", "active", "inTest", "activationText"},
        productSearchValues,
        [](const Json& product) {
            const Json& name = field(product, "name");
            const bool active = productActive(product);
            return QVariantMap{{QStringLiteral("name"), name.is_null() ? QString() : textForm(name)},
                               {QStringLiteral("stockLine"), productStockLine(product)},
                               {QStringLiteral("commercialLine"), productCommercialLine(product)},
                               {QStringLiteral("fiscalLine"), productFiscalLine(product)},
                               {QStringLiteral("active"), active},
                               {QStringLiteral("inTest"), productInTest(product)},
                               {QStringLiteral("activationText"), active ? QStringLiteral("Desativar produto")
                                                                         : QStringLiteral("Ativar produto")}};
        },
        this);
    // The session signals changes of any tab's list here, so the others are filtered out first.
    connect(&m_session, &HomeScreenState::listChanged, this, [this](Tab tab) {
        if (tab != StockTab)
            return;
        // The model is refreshed before the signal, so QML already sees the new rows when it reads
        // the text for an empty list.
        m_products->setRecords(&m_session.products());
        emit emptyTextChanged();
    });
    // The rights are computed on demand from the session and not stored, so passing the signal on
    // is enough to make QML read them again.
    connect(&m_session, &HomeScreenState::sessionChanged, this, &StockController::rightsChanged);
    connect(&m_tab.search(), &SearchText::changed, this, [this] { m_products->setQuery(m_tab.search().text()); });
    // Each profile brings the company's product requirements (both on when it says nothing).
    connect(&m_session, &HomeScreenState::profileChanged, this, [this] {
        const Json& profile = m_session.profile();
        // Only a literal false switches a requirement off. A null value therefore counts as on,
        // the same test settingOn() makes for the company settings.
        m_tab.setRequirements(field(profile, "require_product_price") != Json(false),
                              field(profile, "require_product_fiscal_data") != Json(false));
    });
    // Fills the model with what the session holds already, without waiting for the first
    // listChanged.
    m_products->setRecords(&m_session.products());
}

void StockController::registerOperations() {
    m_session.screen().registerOperation(settingsOperation, [this] { startCompanyProductSettings(); });
}

bool StockController::canManageProducts() const {
    return m_session.can(permission::productsManage);
}

bool StockController::canMoveStock() const {
    return m_session.can(permission::inventoryManage);
}

// Needs both the stock right and a registered import, so the button cannot lead to an operation
// nobody provides.
bool StockController::canImportNfe() const {
    return canMoveStock() && m_session.screen().hasOperation(nfeImportOperation);
}

// Looks at the session's whole list, not at the filtered one. With no products at all the text
// says none is registered; with five products and a search that matches none, it says none was
// found.
QString StockController::emptyText() const {
    return m_session.products().empty() ? QStringLiteral("Nenhum produto cadastrado.")
                                        : QStringLiteral("Nenhum produto encontrado.");
}

// --- products ---------------------------------------------------------------------------------------

QCoro::Task<void> StockController::addProduct() {
    if (!canManageProducts()) {
        m_session.message(QStringLiteral("Seu perfil não permite cadastrar produtos."));
        co_return;
    }
    co_await editProduct();
}

// Serves both new and existing products: without a record, id stays empty, and that alone selects
// the path, the method and the closing message. The record is taken by value because the coroutine
// goes on after its caller has returned.
QCoro::Task<void> StockController::editProduct(std::optional<Json> product) {
    if (!canManageProducts()) {
        m_session.message(QStringLiteral("Seu perfil não permite editar produtos."));
        co_return;
    }
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível salvar o produto: ")));
    std::optional<qint64> id;
    // The id is read only when a record was given. A record without a usable id ends the operation
    // here, before it could be mistaken for a new product and posted.
    if (product && !(id = op.integerId(*product, QStringLiteral("o produto"))))
        co_return;
    ProductForm form(product, m_tab);
    // Built before the co_await: g++ 12 destroys the temporaries of a conditional inside it twice.
    const QString path = id ? productPath(*id) : QStringLiteral("/products");
    // With id 7 this is a PATCH to "/products/7"; without an id it is a POST to "/products".
    const QString method = id ? QStringLiteral("PATCH") : QStringLiteral("POST");
    // Sent with the dialog open: a refusal shows in it and every field stays as typed.
    const Operation::SaveBody makeBody = [&form] { return std::optional<Json>(form.body()); };
    if (!co_await op.save(&form, path, method, makeBody))
        co_return;
    // The success message waits for the reload, so it appears once the list has been fetched
    // again.
    if (!co_await op.reload())
        co_return;
    op.message(id ? QStringLiteral("Produto atualizado.") : QStringLiteral("Produto cadastrado."));
}

QCoro::Task<void> StockController::setProductActive(Json product) {
    if (!canManageProducts()) {
        m_session.message(QStringLiteral("Seu perfil não permite alterar o status do produto."));
        co_return;
    }
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível alterar o status do produto: ")));
    const auto id = op.integerId(product, QStringLiteral("o produto"));
    if (!id)
        co_return;
    // The state before the change, taken from the copied record. The dialog's wording, the value
    // sent and the final message all depend on it: an active product sends false and ends with the
    // message for deactivation.
    const bool active = productActive(product);
    ProductActivationForm form(active);
    Json body = Json::object();
    body["active"] = !active;
    const QString path = productPath(*id, QStringLiteral("/active"));
    // Unlike the editor, this dialog has nothing to fill in, so the body is fixed beforehand and
    // captured by value.
    const Operation::SaveBody makeBody = [body] { return std::optional<Json>(body); };
    if (!co_await op.save(&form, path, QStringLiteral("PATCH"), makeBody))
        co_return;
    if (!co_await op.reload())
        co_return;
    op.message(active ? QStringLiteral("Produto desativado. Ele continua no estoque.")
                      : QStringLiteral("Produto ativado."));
}

// --- stock movements --------------------------------------------------------------------------------

QCoro::Task<void> StockController::movement(Json product) {
    if (!canMoveStock()) {
        m_session.message(QStringLiteral("Seu perfil não permite movimentar o estoque."));
        co_return;
    }
    Operation op(m_session, this, FailureText::whole());
    const auto id = op.integerId(product, QStringLiteral("o produto"));
    if (!id)
        co_return;
    MovementForm form(product);
    const qint64 productId = *id;
    // The form is captured by reference so that the body is made from what the fields hold when
    // save asks for it. That works because the form lives in this coroutine's frame for as long as
    // the save is awaited.
    const Operation::SaveBody makeBody = [&form, productId] {
        return std::optional<Json>(form.body(productId));
    };
    if (!co_await op.save(&form, QStringLiteral("/stock/movements"), QStringLiteral("POST"), makeBody))
        co_return;
    // The reload brings the new balance; no message.
    co_await op.reload();
}

// --- company product settings -----------------------------------------------------------------------

QCoro::Task<void> StockController::companyProductSettings() {
    // Tied to being the owner, not to a permission such as those checked for products and stock.
    if (!m_session.isOwner()) {
        m_session.message(
            QStringLiteral("Somente o administrador pode alterar as configurações da empresa."));
        co_return;
    }
    Operation op(m_session, this,
                 FailureText::stripped(QStringLiteral("Não foi possível salvar as configurações: ")));
    const QString path = QStringLiteral("/company/product-settings");
    const QString what = QStringLiteral("a resposta das configurações");
    const auto settings = co_await op.request(path);
    // The current settings must arrive as an object before a form is built from them. Otherwise
    // the missing values would count as on, and saving could switch requirements on unasked.
    if (!settings || !op.isObject(*settings, what))
        co_return;
    CompanySettingsForm form(*settings);
    const Operation::SaveBody makeBody = [&form] { return std::optional<Json>(form.body()); };
    const auto answer = co_await op.save(&form, path, QStringLiteral("PATCH"), makeBody);
    if (!answer || !op.isObject(*answer, what))
        co_return;
    // What the backend now has in force, not what was sent.
    m_tab.setRequirements(settingOn(*answer, "require_product_price"),
                          settingOn(*answer, "require_product_fiscal_data"));
    op.message(QStringLiteral("Configurações da empresa salvas."));
}

// --- QML entry points -------------------------------------------------------------------------------

void StockController::startEditProduct(int row) {
    // A row without a record does nothing. The record is copied into the coroutine's parameter, so
    // a list reloaded while the dialog is open cannot pull it away. The returned task may be
    // dropped: a QCoro task starts at once and runs on without its handle.
    if (const Json* product = m_products->recordAtRow(row))
        editProduct(*product);
}

void StockController::startSetProductActive(int row) {
    if (const Json* product = m_products->recordAtRow(row))
        setProductActive(*product);
}

void StockController::startMovement(int row) {
    if (const Json* product = m_products->recordAtRow(row))
        movement(*product);
}

void StockController::startAddProduct() {
    addProduct();
}

void StockController::startNfeImport() {
    // Asks for the right again instead of relying on the button being hidden.
    if (canImportNfe())
        m_session.screen().runOperation(nfeImportOperation);
}

void StockController::startCompanyProductSettings() {
    companyProductSettings();
}

} // namespace kd
