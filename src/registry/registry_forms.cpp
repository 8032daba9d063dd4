/*
 * Turns customer, equipment and service records into dialog state, and edited text back into JSON.
 * The constructors fill m_fields in a fixed order, and body(), isBlank() and submit() read the
 * fields by position, so the two sides must change together. EquipmentForm and ServiceForm
 * override submit() to check the input first: they call accept(), or set a failure message and
 * stay open. CustomerForm can also end through openOrder(), which closes the dialog as rejected
 * and leaves the chosen order for the caller to read.
 */
#include "registry/registry_forms.h"

#include "app/list_rows.h"
#include "common/br_format.h"

#include "registry/registry_text.h"

#include <QVariantMap>

namespace kd {

namespace {

// The dialog is passed as the Qt parent and owns the field, which is why m_fields can hold plain
// pointers that no destructor here deletes.
FormField* makeField(QObject* parent, const QString& label, const QString& text,
                     FormField::Options options = {}) {
    return new FormField(label, text, std::move(options), parent);
}

// The text is taken as typed, untrimmed and in UTF-8. An emptied field gives "" and not null.
Json textOf(const FormField* field) {
    return field->text().toStdString();
}

} // namespace

QString editText(const Json& value) {
    return value.is_null() ? QString() : textForm(value);
}

// --- customer ---------------------------------------------------------------------------------

CustomerForm::CustomerForm(const Json& customer, bool canManage, const std::vector<Json>& equipment,
                           const std::vector<Json>& orders, QObject* parent)
    : DialogForm(QStringLiteral("CustomerDialog"), parent), m_canManage(canManage) {
    setTitle(QStringLiteral("Cliente: ") + editText(field(customer, "name")));
    // Without the manage right the same five fields are still created, only disabled, so the
    // positions used in body() hold in both cases.
    const FormField::Options options{.enabled = canManage};
    m_fields = {
        makeField(this, QStringLiteral("Nome"), editText(field(customer, "name")), options),
        makeField(this, QStringLiteral("CPF/CNPJ"), editText(field(customer, "document")), options),
        makeField(this, QStringLiteral("Telefone"), editText(field(customer, "phone")), options),
        makeField(this, QStringLiteral("E-mail"), editText(field(customer, "email")), options),
        makeField(this, QStringLiteral("Endereço"), editText(field(customer, "address")), options),
    };

    // Ids are compared as JSON values, so the types must agree: the number 7 does not match the
    // text "7".
    const Json& id = field(customer, "id");
    for (const auto& record : equipment) {
        if (field(record, "customer_id") != id)
            continue;
        m_equipmentRows.append(QVariant::fromValue(TwoLineRow{
            equipmentTitle(record), QStringLiteral("Série: ") + displayValue(field(record, "serial_number"))}));
    }
    for (const auto& order : orders) {
        // Tested before the match, so the scan ends once the list is full: of ten matching orders
        // the first eight in the given order are kept.
        if (m_orders.size() == maxOrders)
            break;
        if (field(order, "customer_id") != id)
            continue;
        // m_orders and m_orderRows grow together. openOrder() relies on it, because it uses the
        // index of the tapped row to look up the order itself.
        m_orders.push_back(order);
        m_orderRows.append(QVariant::fromValue(CustomerOrderRow{
            QStringLiteral("#") + editText(field(order, "number")),
            editText(field(order, "status")) + QStringLiteral(" • ") + displayValue(field(order, "equipment")),
            displayValue(field(order, "complaint"))}));
    }
}

// All five keys are written whether or not the text changed, so clearing the phone sends "" for it
// and does not leave the key out.
Json CustomerForm::body() const {
    Json body = Json::object();
    body["name"] = textOf(m_fields[0]);
    body["document"] = textOf(m_fields[1]);
    body["phone"] = textOf(m_fields[2]);
    body["email"] = textOf(m_fields[3]);
    body["address"] = textOf(m_fields[4]);
    return body;
}

void CustomerForm::openOrder(int row) {
    // A row outside the list is ignored and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(m_orders.size()))
        return;
    // Stored before reject(), so that code reacting to the closing dialog can already read
    // chosenOrder(). It is a copy and does not depend on m_orders.
    m_chosenOrder = m_orders[static_cast<size_t>(row)];
    reject();
}

// --- equipment --------------------------------------------------------------------------------

EquipmentForm::EquipmentForm(const Json& record, const std::vector<Json>& customers, bool canManage,
                             QObject* parent)
    : DialogForm(QStringLiteral("EquipmentDialog"), parent), m_canManage(canManage), m_creating(false) {
    setTitle(QStringLiteral("Equipamento"));
    // Ids and names are filled in step: entry i of both lists belongs to the same customer, and
    // the selector index is valid for either.
    for (const auto& customer : customers) {
        m_customerIds.push_back(field(customer, "id"));
        m_customerNames << editText(field(customer, "name"));
    }
    // The stored id is kept even when none of the customers has it. customerIndex() is then -1,
    // and body() still sends the id unchanged unless the user picks another customer.
    m_chosenCustomer = field(record, "customer_id");
    addFields(record);
}

EquipmentForm::EquipmentForm(const std::vector<Json>& customers, std::optional<qint64> initialCustomerId,
                             QObject* parent)
    : DialogForm(QStringLiteral("EquipmentDialog"), parent) {
    setTitle(QStringLiteral("Novo equipamento"));
    for (const auto& customer : customers) {
        m_customerIds.push_back(field(customer, "id"));
        m_customerNames << editText(field(customer, "name"));
    }
    if (initialCustomerId) {
        // The id becomes a JSON number here, so it finds a customer whose id is a number. If none
        // matches, the id is still used and the generic label below stays in place of the name.
        m_chosenCustomer = *initialCustomerId;
        m_customerLocked = true;
        m_lockedCustomerName = QStringLiteral("Cliente selecionado");
        for (const auto& customer : customers) {
            if (field(customer, "id") == m_chosenCustomer) {
                m_lockedCustomerName = editText(field(customer, "name"));
                break;
            }
        }
    } else if (!customers.empty()) {
        // The first customer is preselected, so body() has a customer_id even if the user never
        // touches the selector.
        m_chosenCustomer = field(customers.front(), "id");
    }
    // An empty object has none of the keys, so every field starts blank.
    addFields(Json::object());
}

// Runs last in both constructors because it depends on m_canManage and m_creating. The first four
// fields have the same positions in both modes. The notes come last, so position 4 exists only
// when editing, and body() reads it under the same condition.
void EquipmentForm::addFields(const Json& record) {
    const FormField::Options options{.enabled = m_canManage};
    m_fields = {
        makeField(this, QStringLiteral("Tipo de equipamento"), editText(field(record, "kind")), options),
        makeField(this, QStringLiteral("Marca"), editText(field(record, "brand")), options),
        makeField(this, QStringLiteral("Modelo"), editText(field(record, "model")), options),
        makeField(this, QStringLiteral("Número de série"), editText(field(record, "serial_number")), options),
    };
    if (!m_creating)
        m_fields << makeField(this, QStringLiteral("Observações"), editText(field(record, "notes")),
                              {.enabled = m_canManage, .lines = 3});
}

int EquipmentForm::customerIndex() const {
    // Searched on each read, so the index follows m_chosenCustomer and needs no copy of its own.
    // With duplicate ids the first position wins.
    for (size_t i = 0; i < m_customerIds.size(); ++i) {
        if (m_customerIds[i] == m_chosenCustomer)
            return static_cast<int>(i);
    }
    return -1;
}

void EquipmentForm::setCustomerIndex(int index) {
    // A write from the view has no effect when the form is read-only, the customer is locked, or
    // the index is out of range, such as -1 for no selection.
    if (!m_canManage || m_customerLocked || index < 0 || index >= static_cast<int>(m_customerIds.size()))
        return;
    // Writing back the current index emits nothing, which keeps a two-way binding from triggering
    // itself.
    if (index == customerIndex())
        return;
    m_chosenCustomer = m_customerIds[static_cast<size_t>(index)];
    emit customerChanged();
}

QString EquipmentForm::dismissText() const {
    return m_creating ? QStringLiteral("Cancelar") : QStringLiteral("Fechar");
}

QString EquipmentForm::confirmText() const {
    return m_creating ? QStringLiteral("Salvar") : QStringLiteral("Salvar alterações");
}

Json EquipmentForm::body() const {
    Json body = Json::object();
    // The id goes out as the JSON value it was read from, so its type does not change on the way.
    body["customer_id"] = m_chosenCustomer;
    body["kind"] = textOf(m_fields[0]);
    body["brand"] = textOf(m_fields[1]);
    body["model"] = textOf(m_fields[2]);
    body["serial_number"] = textOf(m_fields[3]);
    if (!m_creating)
        body["notes"] = textOf(m_fields[4]);
    return body;
}

const QString EquipmentForm::blankText =
    QStringLiteral("Informe ao menos o tipo ou o modelo do equipamento.");

bool EquipmentForm::isBlank() const {
    // Only the first four fields count. Blanks are trimmed, so four fields holding just spaces are
    // blank, and text in the notes alone does not make the record filled.
    for (int i = 0; i < 4; ++i) {
        if (!m_fields[i]->text().trimmed().isEmpty())
            return false;
    }
    return true;
}

void EquipmentForm::submit() {
    // The blank check applies only to a user who can edit. A read-only form is accepted at once,
    // since its user could not fill in the missing text.
    if (m_canManage && isBlank())
        setFailure(blankText);
    else
        accept();
}

// --- service ----------------------------------------------------------------------------------

const QString ServiceForm::invalidText = QStringLiteral("Informe o nome e um preço válido.");

namespace {

// A stored price as the user types it ("1.234,50"), so an untouched field saves the same price.
QString priceEditText(const Json& price) {
    // A stored price that cannot be read as a number is shown in its own text form, so the user
    // sees what is there and can correct it.
    const auto number = wireNumber(price);
    return number ? brazilianNumber(*number, 2, 2) : textForm(price);
}

} // namespace

ServiceForm::ServiceForm(const std::optional<Json>& service, QObject* parent)
    : DialogForm(QStringLiteral("ServiceDialog"), parent), m_editing(service.has_value()),
      m_active(!service || field(*service, "active") != Json(false)) {
    setTitle(m_editing ? QStringLiteral("Editar serviço") : QStringLiteral("Novo serviço"));
    // A named copy is needed: price below is a reference into it and must stay valid until the
    // fields are built.
    const Json record = service.value_or(Json::object());
    const Json& price = field(record, "unit_price");
    // A missing or null price starts as "0,00", which body() accepts because zero is allowed.
    // Position 3 is the price in body() and submit().
    m_fields = {
        makeField(this, QStringLiteral("Nome do serviço"), editText(field(record, "name"))),
        makeField(this, QStringLiteral("Descrição"), editText(field(record, "description"))),
        makeField(this, QStringLiteral("Categoria"), editText(field(record, "category"))),
        makeField(this, QStringLiteral("Preço unitário (R$)"),
                  price.is_null() ? QStringLiteral("0,00") : priceEditText(price),
                  {.keyboard = QStringLiteral("number")}),
    };
}

void ServiceForm::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

std::optional<Json> ServiceForm::body() const {
    const QString name = m_fields[0]->text().trimmed();
    const TypedNumber price = parseTypedNumber(m_fields[3]->text(), 2);
    // The length is taken after trimming, so " a " counts as one character and is refused. A price
    // may parse and still fail here for being below zero.
    if (name.size() < 2 || !price.ok() || price.value < 0)
        return std::nullopt;
    Json body = Json::object();
    body["name"] = name.toStdString();
    body["description"] = m_fields[1]->text().trimmed().toStdString();
    body["category"] = m_fields[2]->text().trimmed().toStdString();
    // The price is sent as text with exactly two decimals and not as a JSON number, so no binary
    // rounding shows up in it.
    body["unit_price"] = wireDecimal(price.value, 2).toStdString();
    body["active"] = m_active;
    return body;
}

void ServiceForm::submit() {
    // body() doubles as the validator and its result is dropped here, so the check and the data
    // that is sent cannot disagree.
    if (body()) {
        accept();
        return;
    }
    // A price that was not understood is told as such; anything else keeps the general text.
    const TypedNumber price = parseTypedNumber(m_fields[3]->text(), 2);
    // The name takes precedence. A one-letter name gives the general text even if the price is
    // unreadable too, and so does a price that parses but is negative.
    setFailure(m_fields[0]->text().trimmed().size() >= 2 && !price.ok()
                   ? QStringLiteral("Preço unitário: ") + price.problem
                   : invalidText);
}

// Only the question text is kept, not the record, so the code that opens this dialog must remember
// which service it is about.
ServiceDeactivationForm::ServiceDeactivationForm(const Json& service, QObject* parent)
    : DialogForm(QStringLiteral("ServiceDeactivationDialog"), parent),
      m_text(QStringLiteral("“") + editText(field(service, "name")) +
             QStringLiteral("” deixará de aparecer para novas OS. O histórico existente será mantido.")) {
    setTitle(QStringLiteral("Desativar serviço?"));
}

} // namespace kd
