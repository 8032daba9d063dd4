/*
 * Backs the dialogs that add a part or a service to a work order, confirm an item's removal and
 * preview the printed document, and formats the values they show or send. Both add dialogs keep
 * their records in an ItemChoice, which holds search keys parallel to the offered records, the
 * indexes that match the search text and the id of the selected record. Typed numbers stay as text
 * while the user edits; submit() parses them and either accepts the dialog or shows the problem.
 * The request values are parsed again from that same text, so the caller reads them from the form
 * rather than from the dialog's result.
 */
#include "orders/order_item_forms.h"

#include "common/br_format.h"

#include "orders/order_rows.h"
#include "orders/orders_controller.h"

namespace kd {

namespace {

// Gives one key per record in the same order, so keys[i] belongs to records[i]. matching() relies
// on that to return positions which ItemChoice uses as indexes into its offered records.
std::vector<SearchKey> searchKeys(const std::vector<Json>& records, std::initializer_list<const char*> keys) {
    std::vector<SearchKey> out;
    out.reserve(records.size());
    for (const Json& record : records) {
        std::vector<Json> values;
        for (const char* key : keys)
            values.push_back(field(record, key));
        out.push_back(makeSearchKey(values));
    }
    return out;
}

// Returns ascending indexes, so matches keep the order of the records. A query that reports itself
// empty lets all the records through.
std::vector<size_t> matching(const std::vector<SearchKey>& keys, const QString& text) {
    const SearchQuery query(text);
    std::vector<size_t> out;
    for (size_t i = 0; i < keys.size(); ++i)
        if (query.isEmpty() || query.matches(keys[i]))
            out.push_back(i);
    return out;
}

} // namespace

QString workOrderDocumentName(const Json& order) {
    return QStringLiteral("OS_") + textOrEmpty(field(order, "number")) + QStringLiteral(".pdf");
}

PrintJob workOrderPrintJob(pdf::Pages pages, QString name, bool landscape) {
    // The page size is read here, before the lambda on the next line moves `pages` away. The job
    // then owns its pages, so it can still paint after the form that made it is gone.
    PrintJob job{std::move(name), pages.setup().size, landscape, {}};
    job.paint = [pages = std::move(pages)](QPrinter& printer) { return pages.print(printer); };
    return job;
}

QString partPriceText(const Json& price) {
    return formatMoney(wireNumber(price).value_or(0.0));
}

QString partStockText(const Json& product) {
    // Trimming makes a unit of only spaces count as no unit, so the stock doesn't end in a stray
    // space.
    const QString unit = textOrEmpty(field(product, "unit")).trimmed();
    const QString stock = formatQuantity(wireNumber(field(product, "stock")).value_or(0.0));
    return unit.isEmpty() ? stock : stock + QLatin1Char(' ') + unit;
}

QString decimalWithPoint(double value) {
    // Adding 0.0 turns a negative zero into plain zero, so no "-0.0" is sent. The shortest form
    // writes only the digits needed to read the same double back: 1.5 gives "1.5", while 2 gives
    // "2" and gets its ".0" below.
    QString text = QString::number(value + 0.0, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// --- the shared choice ---------------------------------------------------------------------------

namespace {

std::vector<Json> offeredOnly(const std::vector<Json>& records, bool (*offered)(const Json&)) {
    std::vector<Json> out;
    for (const Json& record : records)
        if (offered(record))
            out.push_back(record);
    return out;
}

} // namespace

// The keys are built from m_offered, not from the parameter, which has been moved from by then.
// This depends on m_offered being declared before m_keys in the class, because members are
// initialised in declaration order.
ItemChoice::ItemChoice(std::vector<Json> offered, std::initializer_list<const char*> searchFields)
    : m_offered(std::move(offered)), m_keys(searchKeys(m_offered, searchFields)) {
    if (!m_offered.empty())
        m_selectedId = field(m_offered.front(), "id");
    search(QString(), false);
}

// Recomputes the matches first, since both ways of moving the selection read them. With matches
// {2, 5} and record 5 selected, `selectFirstFound` moves the selection to record 2; without it the
// selection stays on 5, which is still shown.
void ItemChoice::search(const QString& text, bool selectFirstFound) {
    m_matches = matching(m_keys, text);
    if (selectFirstFound && !m_matches.empty())
        m_selectedId = field(m_offered[m_matches.front()], "id");
    keepSelectionShown();
}

// When nothing matches, the selected id is left alone: selectedRow() then gives -1 while
// selected() still finds the record. A later search that shows the record again therefore finds it
// still selected, unless that search asks for its first match.
void ItemChoice::keepSelectionShown() {
    const bool shown = std::any_of(m_matches.begin(), m_matches.end(),
                                   [this](size_t i) { return field(m_offered[i], "id") == m_selectedId; });
    if (!m_matches.empty() && !shown)
        m_selectedId = field(m_offered[m_matches.front()], "id");
}

// A row is a position in m_matches, not an index into m_offered: with matches {2, 5} and record 5
// selected, the row is 1.
int ItemChoice::selectedRow() const {
    for (size_t row = 0; row < m_matches.size(); ++row)
        if (field(m_offered[m_matches[row]], "id") == m_selectedId)
            return static_cast<int>(row);
    return -1;
}

// The returned pointer points into m_offered, which isn't changed after construction, so it stays
// valid as long as this ItemChoice does. A row outside the matches leaves the selection as it was.
const Json* ItemChoice::selectRow(int row) {
    if (row < 0 || static_cast<size_t>(row) >= m_matches.size())
        return nullptr;
    const Json& record = m_offered[m_matches[static_cast<size_t>(row)]];
    m_selectedId = field(record, "id");
    return &record;
}

// Looks through all the offered records, not just the matches, so the result doesn't depend on the
// search text.
const Json* ItemChoice::selected() const {
    for (const Json& record : m_offered)
        if (field(record, "id") == m_selectedId)
            return &record;
    return nullptr;
}

// --- parts --------------------------------------------------------------------------------------

OrderPartForm::OrderPartForm(const Json& order, const std::vector<Json>& products, QObject* parent)
    : DialogForm(QStringLiteral("OrderPartDialog"), parent),
      m_choice(offeredOnly(products, &OrderPartForm::offered),
               {"name", "code", "brand", "category", "supplier_name", "supplier_document", "ncm"}) {
    setTitle(QStringLiteral("Peça usada na OS #") + textOrEmpty(field(order, "number")));
}

// Only an explicit false excludes a product; a null "active" still counts as offered. Services use
// the stricter test.
bool OrderPartForm::offered(const Json& product) {
    return field(product, "active") != Json(false);
}

// Returning early on equal text matters beyond saving a signal: repeating the search would throw
// away a row the user picked and select the first match again.
void OrderPartForm::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_choice.search(text, true);
    emit changed();
}

void OrderPartForm::setQuantityText(const QString& text) {
    if (text == m_quantityText)
        return;
    m_quantityText = text;
    setErrorText({});
    emit quantityChanged();
}

QVariantList OrderPartForm::rows() const {
    return m_choice.rows([](const Json& product, bool selected) {
        const QString code = textOrEmpty(field(product, "code"));
        return QVariant::fromValue(PartChoiceRow{textOrEmpty(field(product, "name")),
                                                 code.isEmpty() ? QStringLiteral("—") : code,
                                                 partPriceText(field(product, "price")), partStockText(product),
                                                 selected});
    });
}

int OrderPartForm::selectedRow() const {
    return m_choice.selectedRow();
}

// A row that doesn't exist selects nothing, and then no signal is sent.
void OrderPartForm::selectRow(int row) {
    if (m_choice.selectRow(row))
        emit changed();
}

const Json* OrderPartForm::selectedProduct() const {
    return m_choice.selected();
}

// Text that doesn't parse is returned trimmed, as typed. submit() refuses such text, so this
// branch is met only when the value is read without an accepted submit.
QString OrderPartForm::quantityForRequest() const {
    const TypedNumber typed = parseTypedNumber(m_quantityText, 3);
    return typed.ok() ? wireDecimal(typed.value, 3) : m_quantityText.trimmed();
}

void OrderPartForm::setErrorText(const QString& text) {
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

// With no matching row this returns without a message, even though a product hidden by the search
// may still be selected. That keeps the user from adding a product that isn't in the list.
void OrderPartForm::submit() {
    if (!canAdd())
        return;
    const TypedNumber typed = parseTypedNumber(m_quantityText, 3);
    if (!typed.ok())
        setErrorText(typed.problem);
    else if (!(typed.value > 0))
        setErrorText(QStringLiteral("Informe uma quantidade maior que zero."));
    else
        accept();
}

// --- services -----------------------------------------------------------------------------------

const QString OrderServiceForm::invalidText = QStringLiteral("Informe quantidade e preço válidos.");

namespace {

// The service's price as the user would type it ("1.234,50"), so an untouched field sends it back.
QString servicePriceText(const Json& service) {
    // A null price becomes "0", and a value that isn't a number is shown as it is, for the user to
    // correct. Numbers get exactly two decimals, the same limit problem() uses when it reads the
    // field back.
    const Json& price = field(service, "unit_price");
    if (price.is_null())
        return QStringLiteral("0");
    const auto number = wireNumber(price);
    return number ? brazilianNumber(*number, 2, 2) : textForm(price);
}

} // namespace

OrderServiceForm::OrderServiceForm(const std::vector<Json>& services, QObject* parent)
    : DialogForm(QStringLiteral("OrderServiceDialog"), parent),
      m_choice(offeredOnly(services, &OrderServiceForm::offered), {"name", "description", "category"}) {
    setTitle(QStringLiteral("Adicionar serviço à OS"));
    // ItemChoice starts with the first offered record selected, so its price is the one that fits
    // the initial selection.
    if (!m_choice.empty())
        m_priceText = servicePriceText(m_choice.offered().front());
}

// Requires an explicit true, so a service whose "active" is null is left out, unlike a product.
bool OrderServiceForm::offered(const Json& service) {
    return field(service, "active") == Json(true);
}

void OrderServiceForm::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Passing false keeps the chosen service for as long as it is among the matches, where the
    // part dialog jumps to the first match.
    m_choice.search(text, false);
    emit changed();
}

void OrderServiceForm::setQuantityText(const QString& text) {
    if (text == m_quantityText)
        return;
    m_quantityText = text;
    emit textsChanged();
}

void OrderServiceForm::setPriceText(const QString& text) {
    if (text == m_priceText)
        return;
    m_priceText = text;
    emit textsChanged();
}

QVariantList OrderServiceForm::rows() const {
    return m_choice.rows([](const Json& service, bool selected) {
        return QVariant::fromValue(ServiceChoiceRow{
            textOrEmpty(field(service, "name")),
            formatMoney(field(service, "unit_price")) + QStringLiteral(" • ") + displayValue(field(service, "category")),
            selected});
    });
}

int OrderServiceForm::selectedRow() const {
    return m_choice.selectedRow();
}

void OrderServiceForm::selectRow(int row) {
    const Json* service = m_choice.selectRow(row);
    if (!service)
        return;
    // The price is set before changed() goes out, so listeners already see the new service's
    // price. Choosing the row that is already selected also restores the service's own price over
    // an edited one.
    setPriceText(servicePriceText(*service));
    emit changed();
}

const Json* OrderServiceForm::selectedService() const {
    return m_choice.selected();
}

QString OrderServiceForm::descriptionText() const {
    const Json* service = selectedService();
    if (!service && !m_choice.empty())
        service = &m_choice.offered().front();
    return service ? textOrEmpty(field(*service, "description")) : QString();
}

// problem() runs first, so both parses below are known to succeed and their values can be used
// unchecked. Typed "2" and "1.234,5" come out as "2.0" and "1234.50".
std::optional<OrderServiceForm::Numbers> OrderServiceForm::numbers() const {
    if (!problem().isEmpty())
        return std::nullopt;
    const TypedNumber quantity = parseTypedNumber(m_quantityText, 3);
    const TypedNumber price = parseTypedNumber(m_priceText, 2);
    return Numbers{decimalWithPoint(quantity.value), wireDecimal(price.value, 2)};
}

// Reports one problem at a time, the quantity before the price. The sign is checked only once both
// fields parse: a quantity of 0 is refused, while a price of 0 is accepted.
QString OrderServiceForm::problem() const {
    const TypedNumber quantity = parseTypedNumber(m_quantityText, 3);
    if (!quantity.ok())
        return QStringLiteral("Quantidade: ") + quantity.problem;
    const TypedNumber price = parseTypedNumber(m_priceText, 2);
    if (!price.ok())
        return QStringLiteral("Preço unitário: ") + price.problem;
    if (!(quantity.value > 0) || price.value < 0)
        return invalidText;
    return {};
}

void OrderServiceForm::submit() {
    if (const QString text = problem(); !text.isEmpty())
        setFailure(text);
    else
        accept();
}

// --- removal ------------------------------------------------------------------------------------

ItemRemovalForm::ItemRemovalForm(const Json& order, const Json& item, QObject* parent)
    : DialogForm(QStringLiteral("ItemRemovalDialog"), parent) {
    // Decides the wording as well as the stock notice: "peça" and "serviço" differ in gender, so
    // each kind has its own full sentence.
    const bool part = isPart(item);
    const QString description = textOrEmpty(field(item, "description"));
    const QString number = textOrEmpty(field(order, "number"));
    setTitle(part ? QStringLiteral("Remover peça da OS?") : QStringLiteral("Remover serviço da OS?"));
    m_text =
        part ? QStringLiteral("“") + description + QStringLiteral("” será removida da OS #") + number +
                   QStringLiteral(". A quantidade de ") + quantityText(item) +
                   QStringLiteral(" voltará ao estoque e ficará registrada no histórico de movimentações.")
             : QStringLiteral("“") + description + QStringLiteral("” será removido da OS #") + number +
                   QStringLiteral(". O estoque não será alterado.");
}

bool ItemRemovalForm::isPart(const Json& item) {
    return !field(item, "product_id").is_null();
}

// Also used for the message after the removal, so the dialog and the message state the same
// quantity.
QString ItemRemovalForm::quantityText(const Json& item) {
    const Json& quantity = field(item, "quantity");
    return quantity.is_null() ? QStringLiteral("0") : formatQuantity(quantity, textOrEmpty(field(item, "unit")));
}

// --- preview ------------------------------------------------------------------------------------

WorkOrderPreviewForm::WorkOrderPreviewForm(WorkOrderPdf document, QString number,
                                           OrdersController* controller, QObject* parent)
    : DialogForm(QStringLiteral("WorkOrderPreviewPage"), parent), m_pages(std::move(document.bytes)),
      m_printed(std::move(document.pages)),
      m_documentName(QStringLiteral("OS_") + number + QStringLiteral(".pdf")), m_controller(controller) {
    setTitle(QStringLiteral("Pré-visualizar OS #") + number);
}

// Takes effect in the next printJob(); the pages themselves aren't laid out again.
void WorkOrderPreviewForm::setLandscape(bool on) {
    if (on == m_landscape)
        return;
    m_landscape = on;
    emit landscapeChanged();
}

// Passes a copy of the pages, so the same preview can be printed more than once.
PrintJob WorkOrderPreviewForm::printJob() const {
    return workOrderPrintJob(m_printed, m_documentName, m_landscape);
}

// m_controller is a QPointer, so this does nothing when no controller was given or when it has
// since been destroyed.
void WorkOrderPreviewForm::print() {
    if (m_controller)
        m_controller->startPrintPreviewed(this);
}

void WorkOrderPreviewForm::share() {
    if (m_controller)
        m_controller->startSharePreviewed(this);
}

} // namespace kd
