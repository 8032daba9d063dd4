#include "nfe/nfe_controller.h"

#include "app/main_screen.h"
#include "app/access.h"
#include "app/home_screen_state.h"
#include "app/operation.h"
#include "app/ui.h"
#include "nfe/nfe_forms.h"
#include "nfe/nfe_text.h"

#include <QVariantMap>

namespace kd {

namespace {

const QString nfeImportOperation = QStringLiteral("previewNfe");

QString importPath(const Json& id, const QString& tail = {}) {
    return QStringLiteral("/nfe/imports/") + textForm(id) + tail;
}

// Whether "items" of an answer is an array of objects (or, where allowed, absent).
bool itemsAreObjects(const Json& answer, bool mayBeAbsent) {
    const Json& items = field(answer, "items");
    if (items.is_null())
        return mayBeAbsent;
    if (!items.is_array())
        return false;
    for (const Json& item : items) {
        if (!item.is_object())
            return false;
    }
    return true;
}

// Clears a flag when the operation that set it ends, however it ends.
class Busy {
public:
    Busy(QObject* owner, bool& flag) : m_owner(owner), m_flag(&flag) { flag = true; }
    ~Busy() {
        if (m_owner)
            *m_flag = false;
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    QPointer<QObject> m_owner;
    bool* m_flag;
};

} // namespace

NfeController::NfeController(HomeScreenState& session) : QObject(&session), m_session(session) {
    m_invoices = new RecordListModel(
        invoiceRoles, invoiceSearchValues,
        [](const Json& record, size_t) {
            RowValues<InvoiceRole> row;
            row.set(InvoiceRole::Title, invoiceTitle(record));
            row.set(InvoiceRole::Subtitle, invoiceSubtitle(record));
            return row;
        },
        this);
    connect(&m_session, &HomeScreenState::listChanged, this, [this](Tab tab) {
        if (tab == InvoicesTab)
            m_invoices->setRecords(&m_session.nfeImports());
    });
    connect(&m_invoiceSearch, &SearchText::changed, this, [this] { m_invoices->setQuery(m_invoiceSearch.text()); });
    m_invoices->setRecords(&m_session.nfeImports());
}

void NfeController::registerOperations() {
    m_session.screen().registerOperation(nfeImportOperation, [this] { startPreviewNfe(); });
}

// --- import -----------------------------------------------------------------------------------------

std::optional<QString> NfeController::readXml(Operation& op, PickedFile file) {
    if (file.size > xmlSizeLimit) {
        op.fail(QStringLiteral("O arquivo XML tem mais de 4 MB."));
        return std::nullopt;
    }
    readPickedFile(file, xmlSizeLimit);
    if (file.bytes.isEmpty() && file.size > 0) {
        op.fail(QStringLiteral("Não foi possível ler o arquivo ") + file.name + u'.');
        return std::nullopt;
    }
    auto text = decodeUtf8Strictly(file.bytes);
    if (!text)
        op.fail(QStringLiteral("O arquivo não está em UTF-8 válido."));
    return text;
}

QCoro::Task<void> NfeController::previewNfe() {
    if (!m_session.can(permission::inventoryManage)) {
        m_session.message(QStringLiteral("Seu perfil não permite dar entrada de NF-e no estoque."));
        co_return;
    }
    // One import at a time: a second press while one runs would preview the same invoice again.
    if (m_importing)
        co_return;
    Busy busy(this, m_importing);
    Operation op(m_session, this,
                 FailureText::stripped(QStringLiteral("Não foi possível concluir a entrada da NF-e: ")));
    auto picked = co_await op.ui().pickXmlFile();
    if (!op.alive() || !picked)
        co_return;
    // Reading the file, the preview and the building of the review take a while: the window shows it
    // from the choice of the file until the review opens.
    std::optional<WindowBusy> busyWindow(std::in_place, m_session.screen());
    const auto xml = readXml(op, std::move(*picked));
    if (!xml)
        co_return;

    Json body = Json::object();
    body["xml"] = xml->toStdString();
    const auto preview = co_await op.request(QStringLiteral("/nfe/preview"), QStringLiteral("POST"), body);
    if (!preview || !op.isObject(*preview, QStringLiteral("a prévia da NF-e")))
        co_return;
    if (!itemsAreObjects(*preview, false)) {
        op.fail(
            QStringLiteral("Resposta inválida da API: os itens da NF-e não são uma lista de objetos JSON."));
        co_return;
    }

    // The line edits live in the form and go with it, whatever the outcome.
    NfeReviewForm form(*preview);
    busyWindow.reset();
    // The import is sent with the review open: a refusal or a server out of reach shows in it, and
    // every line keeps what was typed for the next "Salvar entrada".
    const Operation::SaveBody makeBody = [&form, &body] {
        body["items"] = form.result();
        return std::optional<Json>(body);
    };
    const auto answer =
        co_await op.save(&form, QStringLiteral("/nfe/import"), QStringLiteral("POST"), makeBody);
    if (!answer || !op.isObject(*answer, QStringLiteral("a resposta da importação")))
        co_return;
    if (!co_await op.reload())
        co_return;
    op.message(nfeImportSummary(*answer));
}

// --- history ----------------------------------------------------------------------------------------

QCoro::Task<void> NfeController::showInvoice(Json record) {
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível abrir a NF-e: ")));
    const Json id = field(record, "id");
    // After a completion the dialog closes and the completed detail is fetched and shown anew.
    for (;;) {
        const auto detail = co_await op.request(importPath(id));
        if (!detail || !op.isObject(*detail, QStringLiteral("a NF-e")))
            co_return;
        if (!itemsAreObjects(*detail, true)) {
            op.fail(QStringLiteral(
                "Resposta inválida da API: os itens da NF-e não são uma lista de objetos JSON."));
            co_return;
        }
        // The completion is sent to the import the list named, whatever the detail says of itself.
        Json shownDetail = *detail;
        shownDetail["id"] = id;
        InvoiceForm form(shownDetail);
        QPointer<InvoiceForm> shown(&form);
        connect(&form, &InvoiceForm::lineRequested, this, [this, shown](int row) {
            if (shown)
                showInvoiceLine(shown->lines().at(static_cast<size_t>(row)));
        });
        connect(&form, &InvoiceForm::recoverRequested, this, [this, shown] {
            if (shown)
                recoverFromDialog(shown, shown->detail());
        });
        co_await op.dialog(&form);
        if (!op.alive() || !form.reopenRequested())
            co_return;
    }
}

QCoro::Task<void> NfeController::recoverFromDialog(QPointer<InvoiceForm> form, Json detail) {
    form->setRecovering(true);
    const bool recovered = co_await recoverInvoice(std::move(detail));
    if (!form)
        co_return;
    form->setRecovering(false);
    if (recovered)
        form->closeForReopening();
}

QCoro::Task<void> NfeController::showInvoiceLine(Json line) {
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível abrir a NF-e: ")));
    InvoiceLineForm form(line);
    co_await op.dialog(&form);
}

QCoro::Task<bool> NfeController::recoverInvoice(Json detail) {
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível completar esta NF-e: ")));
    const Json& stored = field(detail, "xml_content");
    QString xml = stored.is_null() ? QString() : textForm(stored);
    if (xml.isEmpty()) {
        auto picked = co_await op.ui().pickXmlFile();
        if (!op.alive() || !picked)
            co_return false;
        const auto text = readXml(op, std::move(*picked));
        if (!text)
            co_return false;
        xml = *text;
    }
    Json body = Json::object();
    body["xml"] = xml.toStdString();
    const QString path = importPath(field(detail, "id"), QStringLiteral("/recover"));
    if (!co_await op.request(path, QStringLiteral("POST"), body))
        co_return false;
    // The completion is done: a failed reload shows on the screen's error state, not as a failure here.
    if (!co_await op.reload())
        co_return false;
    op.message(QStringLiteral("Dados da NF-e recuperados. O estoque não foi movimentado novamente."));
    co_return true;
}

// --- QML entry points -------------------------------------------------------------------------------

void NfeController::startShowInvoice(int row) {
    if (const Json* record = m_invoices->recordAtRow(row))
        showInvoice(*record);
}

void NfeController::startPreviewNfe() {
    previewNfe();
}

} // namespace kd
