#pragma once

#include "app/record_list_model.h"
#include "app/search_text.h"
#include "common/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <optional>

namespace kd {

class HomeScreenState;
class InvoiceForm;
class Operation;
struct PickedFile;

// Incoming invoices: the NF-e import started from the stock tab (preview, review, import) and the NF-e
// history tab with its two dialogs and the completion of old imports with their XML. Owned by the
// session; QML reaches it as the singleton Invoices.
class NfeController : public QObject {
    Q_OBJECT
    Q_PROPERTY(kd::RecordListModel* invoicesView READ invoices CONSTANT)
    // The history's search, kept through sign-outs.
    Q_PROPERTY(kd::SearchText* invoiceSearch READ invoiceSearch CONSTANT)
public:
    // The largest XML file read for an import or a completion.
    static constexpr qint64 xmlSizeLimit = 4 * 1024 * 1024;

    explicit NfeController(HomeScreenState& session);

    // Registers the NF-e import with the session, which shows "Ler XML NF-e" on the stock tab.
    void registerOperations();

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<void> previewNfe();
    QCoro::Task<void> showInvoice(Json record);
    QCoro::Task<void> showInvoiceLine(Json line);
    // True when the import was completed.
    QCoro::Task<bool> recoverInvoice(Json detail);

    // --- the tab ------------------------------------------------------------------------------
    RecordListModel* invoices() { return m_invoices; }
    SearchText* invoiceSearch() { return &m_invoiceSearch; }

    // --- entry points for QML -----------------------------------------------------------------
    // `row` is a row of invoicesView as shown.
    Q_INVOKABLE void startShowInvoice(int row);
    Q_INVOKABLE void startPreviewNfe();

private:
    // The picked file's text: read within the size limit and decoded as strict UTF-8; none after the
    // failure was reported.
    std::optional<QString> readXml(Operation& op, PickedFile file);
    QCoro::Task<void> recoverFromDialog(QPointer<InvoiceForm> form, Json detail);

    HomeScreenState& m_session;
    SearchText m_invoiceSearch;
    RecordListModel* m_invoices;
    // An import in progress, from the file picker to the summary: a second one waits for its end.
    bool m_importing = false;
};

} // namespace kd
