/*
 * Keeps the state of the reports tab and produces its reports. The choices live in one
 * ReportSettings value, changed through updateSettings, whose settingsChanged signal is passed on
 * as changed so that the QML properties are read again. The filter drop-downs turn a row into a
 * stored value and back, with row 0 meaning no filter. generateReport checks the settings, marks
 * the tab busy and hands a copy to produceReport, which takes rows from the backend or the
 * session's lists, builds the PDF on a worker thread, then shows or saves it. Run numbers from
 * m_runs decide whether a late run may still touch the buttons or show its result.
 */
#include "reports/reports_controller.h"

#include "app/access.h"
#include "app/home_screen_state.h"
#include "app/operation.h"
#include "app/ui.h"
#include "reports/report_pdf.h"
#include "reports/report_rules.h"

#include <QDateTime>
#include <QSaveFile>

#include <algorithm>

namespace kd {

namespace {

// The movement kinds as the screen labels them and as they are stored.
const QStringList movementKindValues = {allMovementKinds, QStringLiteral("entrada"), QStringLiteral("saida"),
                                        QStringLiteral("ajuste")};
// Entries after the first are both shown on the screen and sent to the backend as status_filter
// exactly as written here, so rewording one changes the request as well.
const QStringList statusValues = {allStatuses,
                                  QStringLiteral("Aberta"),
                                  QStringLiteral("Em andamento"),
                                  QStringLiteral("Aguardando peça"),
                                  QStringLiteral("Concluída"),
                                  QStringLiteral("Entregue"),
                                  QStringLiteral("Cancelada")};

// One entry per record, in the records' order and with none skipped: rowOf and idAtRow count on
// record i being at row i + 1.
QStringList namesOf(const RecordList& records) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
        out << textForm(records.value(i, "name"));
    return out;
}

// The row of a record id in a drop-down whose first entry stands for "all"; -1 for an id no longer listed.
int rowOf(const RecordList& records, const std::optional<qint64>& id) {
    if (!id)
        return 0;
    // With ids 4, 9 and 7 in the list, id 7 is found at index 2 and gives row 3, since row 0
    // belongs to the "all" entry.
    for (size_t i = 0; i < records.size(); ++i) {
        if (intValue(records.value(i, "id")) == id)
            return static_cast<int>(i) + 1;
    }
    return -1;
}

// The inverse of rowOf: row 3 reads record 2. Row 0 and rows out of range both give no id, which
// the settings take as no filter, so chooseProduct and chooseCustomer refuse bad rows before they
// call this.
std::optional<qint64> idAtRow(const RecordList& records, int row) {
    if (row <= 0 || row > static_cast<int>(records.size()))
        return std::nullopt;
    return intValue(records.value(static_cast<size_t>(row - 1), "id"));
}

// The name of the record with that id, or `fallback`.
QString recordName(const RecordList& records, qint64 id, const QString& fallback) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (intValue(records.value(i, "id")) == id)
            return textForm(records.value(i, "name"));
    }
    // Reached when the settings still hold the id of a record that is no longer in the list.
    return fallback;
}

// The reports the backend answers; the client builds the others from its lists.
bool isBackendKind(ReportKind kind) {
    // Must agree with the switch in produceReport: a kind that counts as a backend kind needs its
    // path set there, and the others must fill the rows themselves.
    return kind != ReportKind::StockPosition && kind != ReportKind::Invoices;
}

} // namespace

ReportPreviewForm::ReportPreviewForm(std::shared_ptr<const PdfPageSource> pages, QString title,
                                     QObject* parent)
    : DialogForm(QStringLiteral("ReportPreviewDialog"), parent), m_pages(std::move(pages)) {
    setTitle(title);
}

// The session is the QObject parent and so deletes the controller. buildReportPdf serves as the
// builder until setBuilder replaces it.
ReportsController::ReportsController(HomeScreenState& session)
    : QObject(&session), m_session(session), m_builder(buildReportPdf) {
    connect(this, &ReportsController::settingsChanged, this, &ReportsController::changed);
    // The kind the tab starts with follows the modules of each profile: the first report they open.
    connect(&m_session, &HomeScreenState::profileChanged, this, [this] {
        // Until a profile is loaded, the kind stays as it was.
        if (!m_session.profileLoaded())
            return;
        // Inventory comes before NFe, so a profile with both starts on movements. Work orders are
        // what remains, even for a profile without their module; kinds() does not list them then
        // and kindIndex gives -1.
        const QString kind = m_session.hasModule(moduleInventory) ? reportKind::movements
                             : m_session.hasModule(moduleNfe)     ? reportKind::invoices
                                                                  : reportKind::workOrders;
        // Capturing by reference is enough, because updateSettings runs the change before it
        // returns and does not keep it.
        updateSettings([&kind](ReportSettings& settings) { settings.type = kind; });
    });
    // Labels and rows come from the session's lists, and the kinds offered from its modules and
    // permissions, so the screen must read them again even when no setting changed.
    connect(&m_session, &HomeScreenState::listsChanged, this, &ReportsController::changed);
    connect(&m_session, &HomeScreenState::sessionChanged, this, &ReportsController::changed);
    // A sign-out silences the running report: the buttons come back at once for whoever signs in
    // next, and the silenced run, should it end after a newer one began, leaves the newer one's alone.
    connect(&m_session, &HomeScreenState::sessionChanged, this, [this] {
        // sessionChanged alone does not prove a sign-out; a generation other than the one recorded
        // at the start of the run does.
        if (m_settings.busy && m_session.generation() != m_runGeneration) {
            // Takes a new run number that no coroutine holds, so the current(run) checks of the
            // older run fail from here on.
            m_runs.begin();
            releaseButtons();
        }
    });
}

// The change works on a copy that is then compared with the settings. Choosing the same value
// again therefore emits nothing, and a text field that writes back the text it was just given
// cannot start a loop of signals.
void ReportsController::updateSettings(const std::function<void(ReportSettings&)>& change) {
    ReportSettings next = m_settings;
    change(next);
    if (next == m_settings)
        return;
    // Stored before the signal goes out, since the listeners read m_settings at once.
    m_settings = std::move(next);
    emit settingsChanged();
}

// --- the screen ---------------------------------------------------------------------------------

QStringList ReportsController::kinds() const {
    // The order here is the order of the drop-down. kindIndex and chooseKind both count in this
    // list, so an index holds only for the modules and permissions of the moment.
    QStringList out;
    if (m_session.hasModule(moduleInventory))
        out << reportKind::movements;
    // This report is built from the session's product list, so it asks for the right to view
    // products besides the module.
    if (m_session.hasModule(moduleInventory) && m_session.can(permission::productsView))
        out << reportKind::stockPosition;
    if (m_session.hasModule(moduleWorkOrders))
        out << reportKind::workOrders;
    if (m_session.hasModule(moduleNfe))
        out << reportKind::invoices;
    return out;
}

QString ReportsController::reportType() const {
    return m_settings.type;
}

QString ReportsController::filterSection() const {
    // There is no default label, so a compiler that checks enum switches can point here when a
    // kind is added. Work orders leave through the return at the end.
    switch (reportKindOf(m_settings.type)) {
    case ReportKind::Movements:
        return QStringLiteral("movements");
    case ReportKind::StockPosition:
        return QStringLiteral("stock");
    case ReportKind::Invoices:
        return QStringLiteral("invoices");
    case ReportKind::WorkOrders:
        break;
    }
    return QStringLiteral("orders");
}

bool ReportsController::showPeriod() const {
    // The stock position takes no dates; generateReport skips its date check for the same kind.
    return reportKindOf(m_settings.type) != ReportKind::StockPosition;
}

QString ReportsController::startText() const {
    return QStringLiteral("De: ") + reportDateText(m_settings.start);
}

QString ReportsController::endText() const {
    return QStringLiteral("Até: ") + reportDateText(m_settings.end);
}

bool ReportsController::periodSet() const {
    // One end is enough, as a period may be open on either side.
    return m_settings.start || m_settings.end;
}

QStringList ReportsController::movementKindLabels() {
    // Matched by position with movementKindValues: row 2 reads "Saídas" here and is stored as
    // "saida". A new kind must go into both lists at the same place.
    return {QStringLiteral("Todas"), QStringLiteral("Entradas"), QStringLiteral("Saídas"),
            QStringLiteral("Ajustes de saldo")};
}

int ReportsController::movementKindIndex() const {
    return static_cast<int>(movementKindValues.indexOf(m_settings.movementKind));
}

QStringList ReportsController::productLabels() const {
    // The extra first entry moves each product down one row, as rowOf and idAtRow expect.
    return QStringList{allStock} + namesOf(m_session.products());
}

int ReportsController::productIndex() const {
    return rowOf(m_session.products(), m_settings.productId);
}

QString ReportsController::productText() const {
    const auto& id = m_settings.productId;
    if (!id)
        return allStock;
    // A product that left the list still filters by its id, so the text says that a product is
    // chosen although its name is gone.
    return recordName(m_session.products(), *id, QStringLiteral("Produto selecionado"));
}

QStringList ReportsController::stockFilters() {
    // These texts are labels and stored values at once, and stockPositionRows receives them as the
    // filter, so a new wording is also a new value.
    return {allStock, QStringLiteral("No mínimo ou abaixo"), QStringLiteral("Sem saldo")};
}

int ReportsController::stockFilterIndex() const {
    return static_cast<int>(stockFilters().indexOf(m_settings.stockFilter));
}

QString ReportsController::productSearchText() const {
    return m_settings.productSearchText;
}

void ReportsController::setProductSearchText(const QString& text) {
    updateSettings([&text](ReportSettings& s) { s.productSearchText = text; });
}

QStringList ReportsController::supplierLabels() const {
    return QStringList{QStringLiteral("Todos os fornecedores")} +
           reportSuppliers(m_session.nfeImports().toVector());
}

int ReportsController::supplierIndex() const {
    // A supplier no longer among the imports shows as "all" while the setting keeps filtering by it.
    const QString& supplier = m_settings.supplier;
    // The stored value for "all" need not equal the label of row 0, so it is matched before the
    // labels are searched.
    if (supplier == allSuppliers)
        return 0;
    return std::max(0, static_cast<int>(supplierLabels().indexOf(supplier)));
}

QString ReportsController::invoiceNumberText() const {
    return m_settings.invoiceNumberText;
}

void ReportsController::setInvoiceNumberText(const QString& text) {
    updateSettings([&text](ReportSettings& s) { s.invoiceNumberText = text; });
}

QStringList ReportsController::statusLabels() {
    QStringList out = statusValues;
    out[0] = QStringLiteral("Todos os status");
    return out;
}

int ReportsController::statusIndex() const {
    return static_cast<int>(statusValues.indexOf(m_settings.status));
}

QStringList ReportsController::customerLabels() const {
    return QStringList{QStringLiteral("Todos os clientes")} + namesOf(m_session.customers());
}

int ReportsController::customerIndex() const {
    return rowOf(m_session.customers(), m_settings.customerId);
}

QString ReportsController::customerText() const {
    const auto& id = m_settings.customerId;
    if (!id)
        return QStringLiteral("Todos os clientes");
    return recordName(m_session.customers(), *id, QStringLiteral("Cliente selecionado"));
}

QString ReportsController::orderNumberText() const {
    return m_settings.orderNumberText;
}

void ReportsController::setOrderNumberText(const QString& text) {
    updateSettings([&text](ReportSettings& s) { s.orderNumberText = text; });
}

bool ReportsController::busy() const {
    return m_settings.busy;
}

bool ReportsController::previewBusy() const {
    // previewing tells which button started the run and counts only while busy, so previewBusy and
    // generateBusy are never both true.
    return busy() && m_settings.previewing;
}

bool ReportsController::generateBusy() const {
    return busy() && !m_settings.previewing;
}

QString ReportsController::previewLabel() const {
    return previewBusy() ? QStringLiteral("Preparando visualização...") : QStringLiteral("Visualizar PDF");
}

QString ReportsController::generateLabel() const {
    return generateBusy() ? QStringLiteral("Gerando PDF...") : QStringLiteral("Gerar PDF");
}

// --- choices ------------------------------------------------------------------------------------

void ReportsController::chooseKind(int index) {
    // Computed again at the click, so an index from a longer list shown earlier is refused instead
    // of reading past the end.
    const QStringList offered = kinds();
    if (index < 0 || index >= offered.size())
        return;
    const QString kind = offered[index];
    updateSettings([&kind](ReportSettings& s) { s.type = kind; });
}

void ReportsController::clearPeriod() {
    // Both ends are cleared in one change, so the screen is told once and never sees half a
    // period.
    updateSettings([](ReportSettings& s) {
        s.start.reset();
        s.end.reset();
    });
}

void ReportsController::chooseMovementKind(int index) {
    if (index < 0 || index >= movementKindValues.size())
        return;
    const QString kind = movementKindValues[index];
    updateSettings([&kind](ReportSettings& s) { s.movementKind = kind; });
}

void ReportsController::chooseProduct(int index) {
    // The list has one row more than there are products, so an index equal to the size is valid:
    // with 3 products, rows 0 to 3 pass.
    if (index < 0 || index > static_cast<int>(m_session.products().size()))
        return;
    // The id is kept, not the row, so the choice still means the same product after the list is
    // reloaded in another order.
    const auto id = idAtRow(m_session.products(), index);
    updateSettings([&id](ReportSettings& s) { s.productId = id; });
}

void ReportsController::chooseStockFilter(int index) {
    const QStringList filters = stockFilters();
    if (index < 0 || index >= filters.size())
        return;
    const QString filter = filters[index];
    updateSettings([&filter](ReportSettings& s) { s.stockFilter = filter; });
}

void ReportsController::chooseSupplier(int index) {
    const QStringList labels = supplierLabels();
    if (index < 0 || index >= labels.size())
        return;
    // Row 0 is stored as allSuppliers and not as its label; the other rows are stored by the
    // supplier's name itself.
    const QString supplier = index == 0 ? allSuppliers : labels[index];
    updateSettings([&supplier](ReportSettings& s) { s.supplier = supplier; });
}

void ReportsController::chooseStatus(int index) {
    if (index < 0 || index >= statusValues.size())
        return;
    const QString status = statusValues[index];
    updateSettings([&status](ReportSettings& s) { s.status = status; });
}

void ReportsController::chooseCustomer(int index) {
    // Rows run from 0 to the size inclusive, as in chooseProduct.
    if (index < 0 || index > static_cast<int>(m_session.customers().size()))
        return;
    const auto id = idAtRow(m_session.customers(), index);
    updateSettings([&id](ReportSettings& s) { s.customerId = id; });
}

// A QCoro task starts at the call and goes on when the returned object is dropped, so QML can use
// this plain void entry without waiting.
void ReportsController::startChooseReportDate(bool isStart) {
    chooseReportDate(isStart);
}

void ReportsController::startGenerateReport(bool previewInApp) {
    generateReport(previewInApp);
}

// --- operations ---------------------------------------------------------------------------------

QCoro::Task<void> ReportsController::chooseReportDate(bool isStart) {
    Operation op(m_session, this);
    const ReportSettings& settings = m_settings;
    const std::optional<QDate> current = isStart ? settings.start : settings.end;
    const QDate initial = current.value_or(QDate::currentDate());
    const QString help =
        isStart ? QStringLiteral("Data inicial do relatório") : QStringLiteral("Data final do relatório");
    const auto picked = co_await op.ui().pickDate(initial, QDate(2000, 1, 1), QDate(2100, 1, 1), help);
    // A cancelled dialog gives no date. Whether the operation is still alive has to be asked after
    // the wait and before any member is touched.
    if (!picked || !op.alive())
        co_return;
    const QDate day = *picked;
    // Applied to the settings as they are now, not as they were before the wait, so changes made
    // meanwhile are kept. The order of the two dates is checked later, in generateReport.
    updateSettings([isStart, day](ReportSettings& s) { (isStart ? s.start : s.end) = day; });
}

QCoro::Task<void> ReportsController::generateReport(bool previewInApp) {
    // A copy, so the run keeps the filters of the click even if the user changes them while it
    // works.
    const ReportSettings settings = m_settings;
    // A click during a run is dropped. Nothing waits between this check and the setting of busy
    // below, so two clicks cannot both get through.
    if (settings.busy)
        co_return;
    const ReportKind kind = reportKindOf(settings.type);
    // Equal dates pass as a period of one day, and with either end missing there is nothing to
    // compare.
    if (kind != ReportKind::StockPosition && settings.start && settings.end &&
        *settings.start > *settings.end) {
        m_session.message(QStringLiteral("A data inicial precisa ser anterior ou igual à data final."));
        co_return;
    }
    // Blank text means no filter by number. Text that gives no number stops the run, because
    // produceReport would otherwise leave the filter out and report on orders of any number.
    if (kind == ReportKind::WorkOrders && !settings.orderNumberText.trimmed().isEmpty() &&
        !reportOrderNumber(settings.orderNumberText)) {
        m_session.message(QStringLiteral("Informe um número válido para a OS."));
        co_return;
    }
    // Created before the wait so that it can tell afterwards whether the controller still exists;
    // m_runs may be read only once it says so.
    const Lifetime life(m_session, this);
    // From the click on, the button that started the run shows it working.
    const quint64 run = m_runs.begin();
    // Recorded before busy is set, as the sessionChanged handler reads the two together.
    m_runGeneration = m_session.generation();
    updateSettings([previewInApp](ReportSettings& s) {
        s.busy = true;
        s.previewing = previewInApp;
    });
    // Each early co_return in produceReport leads back here, so none of them has to reset the
    // buttons.
    co_await produceReport(settings, previewInApp, run);
    // However the run ended, the buttons come back while the screen is there, even for a run that a
    // sign-out made silent: the flags belong to the screen, not to the user. A run a sign-out already
    // let go of leaves them to the newer one.
    if (!life.ownerAlive() || !m_runs.current(run))
        co_return;
    releaseButtons();
}

// Clears both flags in one change; if they are already clear, updateSettings emits nothing.
void ReportsController::releaseButtons() {
    updateSettings([](ReportSettings& s) {
        s.busy = false;
        s.previewing = false;
    });
}

std::function<ReportsController::BuiltReport()> ReportsController::documentWork(QString filterLine,
                                                                                std::vector<Json> rows,
                                                                                ReportKind kind,
                                                                                bool previewInApp) const {
    // What the work needs from the session and the controller is read here, on the UI thread. The
    // lambda does not capture this, so the controller may go away while the worker is still
    // building.
    ReportPdfInput input;
    input.filterLine = std::move(filterLine);
    // At most one of the three flags is set; a work orders report is the case with none.
    input.isInvoices = kind == ReportKind::Invoices;
    input.isStockPosition = kind == ReportKind::StockPosition;
    input.isMovements = kind == ReportKind::Movements;
    input.rows = QList<Json>(rows.begin(), rows.end());
    input.companyName = m_session.companyName();
    input.generatedAt = QDateTime::currentDateTime();
    // The builder is copied too, so a setBuilder call during a run affects only later runs.
    return [builder = m_builder, input = std::move(input), previewInApp] {
        BuiltReport out;
        try {
            out.pdf = builder(input);
            // Only the preview needs the pages; for a saved report the pointer stays null.
            if (previewInApp)
                out.pages = PdfPageSource::open(out.pdf);
        } catch (...) {
            // Catches a failure to open the pages as well as one to build the document.
            out.failure = std::current_exception();
        }
        return out;
    };
}

// The settings come by value because the coroutine needs its own copy across the waits.
QCoro::Task<void> ReportsController::produceReport(ReportSettings settings, bool previewInApp, quint64 run) {
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível gerar o relatório: ")));
    const ReportKind kind = reportKindOf(settings.type);

    // The dates are added for any kind, but only backend kinds send the query. Invoices get the
    // same dates through invoiceRows, and the stock position ignores them.
    QueryParameters query;
    if (settings.start)
        query.append({QStringLiteral("from_at"), reportBoundary(*settings.start, false)});
    if (settings.end)
        query.append({QStringLiteral("to_at"), reportBoundary(*settings.end, true)});

    std::vector<Json> rows;
    QString filterLine;
    QString path;
    // Backend kinds set the path and leave the rows for the request below; the other two fill the
    // rows at once. A filter left at "all" is not sent.
    switch (kind) {
    case ReportKind::Movements: {
        if (settings.movementKind != allMovementKinds)
            query.append({QStringLiteral("kind"), settings.movementKind});
        if (settings.productId)
            query.append({QStringLiteral("product_id"), QString::number(*settings.productId)});
        path = QStringLiteral("/reports/stock-movements");
        // The request filters by id; the name is only for the filter line of the document.
        const QString product = settings.productId ? recordName(m_session.products(), *settings.productId,
                                                                QStringLiteral("Produto selecionado"))
                                                   : allStock;
        filterLine = movementFilterLine(settings.start, settings.end, product, settings.movementKind);
        break;
    }
    case ReportKind::StockPosition:
        // Nothing has been waited for yet, so the list is the one the user had at the click.
        rows = stockPositionRows(m_session.products().toVector(), settings.stockFilter,
                                 settings.productSearchText);
        filterLine = stockFilterLine(settings.stockFilter, settings.productSearchText);
        break;
    case ReportKind::Invoices:
        rows = invoiceRows(m_session.nfeImports().toVector(), settings.start, settings.end, settings.supplier,
                           settings.invoiceNumberText);
        filterLine =
            invoiceFilterLine(settings.start, settings.end, settings.supplier, settings.invoiceNumberText);
        break;
    case ReportKind::WorkOrders: {
        // generateReport has already refused text that gives no number, so no number here means
        // the field was blank.
        const auto number = reportOrderNumber(settings.orderNumberText);
        if (settings.status != allStatuses)
            query.append({QStringLiteral("status_filter"), settings.status});
        if (settings.customerId)
            query.append({QStringLiteral("customer_id"), QString::number(*settings.customerId)});
        if (number)
            query.append({QStringLiteral("number"), QString::number(*number)});
        path = QStringLiteral("/reports/work-orders");
        const QString customer = settings.customerId ? recordName(m_session.customers(), *settings.customerId,
                                                                  QStringLiteral("Cliente selecionado"))
                                                     : QStringLiteral("Todos os clientes");
        filterLine = workOrderFilterLine(settings.start, settings.end, customer, settings.status, number);
        break;
    }
    }

    if (isBackendKind(kind)) {
        // The question mark is added only when a filter follows it: product 7 alone asks for
        // /reports/stock-movements?product_id=7, and no filter at all asks for the bare path.
        if (!query.isEmpty())
            path += u'?' + encodeQuery(query);
        const auto answer = co_await op.request(path);
        if (!answer || !op.isArray(*answer, QStringLiteral("o relatório")))
            co_return;
        // All rows are checked before any is used: one that is not an object ends the whole report
        // instead of being left out of it unnoticed.
        for (const Json& row : *answer) {
            if (!op.isObject(row, QStringLiteral("uma linha do relatório")))
                co_return;
        }
        rows.assign(answer->begin(), answer->end());
    }

    // Holds for all kinds, so the builder is never run for a report without rows.
    if (rows.empty()) {
        op.message(QStringLiteral("Nenhum registro encontrado com esses filtros."));
        co_return;
    }
    // Counted now because the rows are moved into the work below, and the closing message needs
    // the number.
    const qsizetype rowCount = static_cast<qsizetype>(rows.size());
    // Laying out the pages and writing the PDF (and, for the preview, opening it): off the UI thread,
    // the button's progress showing meanwhile.
    const std::function<BuiltReport()> work = documentWork(filterLine, std::move(rows), kind, previewInApp);
    const auto built = co_await op.offThread(work);
    // Of two runs that overlap (a sign-out let go of the older), only the newer shows its result.
    if (!built || !op.alive() || !m_runs.current(run))
        co_return;
    // Looked at before the document and the pages, which cannot be relied on when the work threw.
    if (built->failure) {
        op.report(built->failure);
        co_return;
    }
    const QByteArray& pdf = built->pdf;
    const QString fileName = reportFileName(settings.type, QDateTime::currentDateTime());

    if (!op.alive())
        co_return;
    if (previewInApp) {
        // Lives in the coroutine's frame, so it stays in place until the dialog closes.
        ReportPreviewForm preview(built->pages, reportPreviewTitle(settings.type));
        // generateReport is waiting for this function, so the buttons stay busy as long as the
        // preview is open.
        co_await op.dialog(&preview);
        co_return;
    }

    const auto chosen = co_await op.ui().chooseSaveFile(fileName, QStringLiteral("PDF (*.pdf)"),
                                                        QStringLiteral("Salvar relatório formatado em PDF"));
    // Cancelling the file dialog ends the run without a message and with nothing written.
    if (!chosen || !op.alive())
        co_return;
    const QString target = reportSavePath(*chosen);
    // QSaveFile writes beside the target and renames it over the old file once everything is on disk.
    QSaveFile file(target);
    // write may take fewer bytes than it was given, hence the comparison with the size. The steps
    // stop at the first that fails, and without a successful commit the file already at the target
    // stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.flush() ||
        !file.commit()) {
        op.fail(QStringLiteral("Não foi possível gravar o arquivo ") + target + QStringLiteral(": ") +
                file.errorString());
        co_return;
    }
    op.message(QStringLiteral("Relatório PDF salvo com ") + QString::number(rowCount) +
               QStringLiteral(" registros. Abra o arquivo para imprimir ou compartilhar."));
}

} // namespace kd
