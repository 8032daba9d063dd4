/*
 * Holds what the user enters for a new work order, and the two search pickers that feed it. The
 * form stores only the ids of the chosen customer and equipment and looks their records up in the
 * session's lists when a text is asked for. Its picking and editing buttons pass the work to the
 * controller, which writes results back through the setters; submit checks the required entries
 * before accepting, and body builds the request. Each picker filters search keys built in its
 * constructor into rows and remembers which record each row came from.
 */
#include "orders/new_order_form.h"

#include "app/home_screen_state.h"
#include "app/list_rows.h"
#include "common/dates.h"
#include "orders/new_order.h"

#include <algorithm>

#include <QVariantMap>

namespace kd {

namespace {

// The trimmed text of a value that is present and not blank.
std::optional<QString> nonBlank(const Json& value) {
    // Null is caught first because its text form is the word "null", which would pass as a real
    // text.
    if (value.is_null())
        return std::nullopt;
    QString text = textForm(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

QString equipmentDescription(const Json& record) {
    // Blank parts leave no double space: kind "Notebook", a null brand and model "X1" give
    // "Notebook X1". With all three blank the result is empty, and the equipment picker puts its
    // own title there.
    QStringList parts;
    for (const char* key : {"kind", "brand", "model"}) {
        if (auto text = nonBlank(field(record, key)))
            parts << *text;
    }
    return parts.join(QLatin1Char(' '));
}

// --- the form ---------------------------------------------------------------------------------

NewOrderForm::NewOrderForm(HomeScreenState& session, NewOrderController* controller, Rights rights,
                           QObject* parent)
    : DialogForm(QStringLiteral("NewOrderDialog"), parent), m_session(session), m_controller(controller),
      m_rights(rights) {
    setTitle(QStringLiteral("Nova ordem de serviço"));
    m_complaint = new FormField(QStringLiteral("Problema relatado"), {}, {.lines = 3}, this);
    m_accompanied =
        new FormField(QStringLiteral("Acompanha (itens recebidos junto)"), {}, {.lines = 2}, this);
    m_password = new FormField(QStringLiteral("Senha do equipamento *"), {}, {}, this);
    // The customer and equipment texts come from the session's lists, so a reload must announce a
    // change even when the chosen ids stay the same.
    connect(&m_session, &HomeScreenState::listsChanged, this, &NewOrderForm::changed);
}

void NewOrderForm::setNoPassword(bool noPassword) {
    if (m_noPassword == noPassword)
        return;
    m_noPassword = noPassword;
    // Setting the flag empties the password input. Clearing it later does not bring the old text
    // back.
    if (noPassword)
        m_password->setText(QString());
    emit changed();
}

void NewOrderForm::chooseCustomer(Json id) {
    m_chosenCustomerId = std::move(id);
    // Equipment belongs to one customer, so the equipment choice and the "no equipment" answer
    // both start over, even when the same customer is chosen again.
    m_chosenEquipmentId.reset();
    m_noEquipmentConfirmed = false;
    emit changed();
}

void NewOrderForm::chooseEquipment(Json id) {
    // A chosen equipment and a confirmed absence exclude each other, so each setter writes both
    // members. After clearEquipment neither holds and the form asks again.
    m_chosenEquipmentId = std::move(id);
    m_noEquipmentConfirmed = false;
    emit changed();
}

void NewOrderForm::confirmNoEquipment() {
    m_chosenEquipmentId.reset();
    m_noEquipmentConfirmed = true;
    emit changed();
}

void NewOrderForm::clearEquipment() {
    m_chosenEquipmentId.reset();
    m_noEquipmentConfirmed = false;
    emit changed();
}

void NewOrderForm::setDueDay(QDate day) {
    m_dueDay = day;
    emit changed();
}

bool NewOrderForm::addPhotos(std::vector<PickedFile> files) {
    // The min keeps the unsigned subtraction from wrapping. With a limit of 10, 8 photos held and
    // 4 files given, free is 2: two files are taken, the rest are dropped and the call returns
    // true.
    const size_t free = maxPhotos - std::min<size_t>(m_photos.size(), maxPhotos);
    const bool overflow = files.size() > free;
    for (size_t i = 0; i < files.size() && i < free; ++i)
        m_photos.push_back(std::move(files[i]));
    emit changed();
    return overflow;
}

void NewOrderForm::removePhoto(int index) {
    if (index < 0 || index >= static_cast<int>(m_photos.size()))
        return;
    m_photos.erase(m_photos.begin() + index);
    emit changed();
}

// The pointer leads into the session's list and is valid only while that list stays unchanged. A
// chosen id missing from the list gives null here, yet body still sends it.
const Json* NewOrderForm::shownCustomer() const {
    if (!m_chosenCustomerId)
        return nullptr;
    const RecordList& customers = m_session.customers();
    for (size_t i = 0; i < customers.size(); ++i) {
        if (customers.value(i, "id") == *m_chosenCustomerId)
            return &customers[i];
    }
    return nullptr;
}

const Json* NewOrderForm::shownEquipment() const {
    if (!m_chosenEquipmentId || !m_chosenCustomerId)
        return nullptr;
    const RecordList& equipment = m_session.equipment();
    for (size_t i = 0; i < equipment.size(); ++i) {
        // Both ids must match, so equipment that has moved to another customer is no longer shown,
        // even before its choice is cleared.
        if (equipment.value(i, "id") == *m_chosenEquipmentId &&
            equipment.value(i, "customer_id") == *m_chosenCustomerId)
            return &equipment[i];
    }
    return nullptr;
}

QString NewOrderForm::customerName() const {
    const Json* customer = shownCustomer();
    if (!customer)
        return QStringLiteral("Obrigatório para criar a OS");
    const Json& name = field(*customer, "name");
    return name.is_null() ? QString() : textForm(name);
}

QString NewOrderForm::customerPhone() const {
    const Json* customer = shownCustomer();
    if (!customer)
        return {};
    const Json& phone = field(*customer, "phone");
    return phone.is_null() ? QString() : textForm(phone);
}

QString NewOrderForm::customerButtonText() const {
    return customerShown() ? QStringLiteral("Trocar cliente") : QStringLiteral("Selecionar cliente");
}

QString NewOrderForm::equipmentText() const {
    if (!m_chosenCustomerId)
        return QStringLiteral("Selecione o cliente primeiro");
    // Chosen equipment without a matching record falls through to the prompt, because choosing it
    // reset the "no equipment" flag.
    if (const Json* record = shownEquipment())
        return equipmentDescription(*record);
    return m_noEquipmentConfirmed ? QStringLiteral("Sem equipamento vinculado")
                                  : QStringLiteral("Escolha um equipamento ou deixe sem vínculo");
}

QString NewOrderForm::equipmentButtonText() const {
    return equipmentShown() ? QStringLiteral("Trocar equipamento") : QStringLiteral("Selecionar equipamento");
}

QString NewOrderForm::dueButtonText() const {
    if (!m_dueDay)
        return QStringLiteral("Definir prazo de entrega *");
    return QStringLiteral("Entrega prevista: ") + formatDate(*m_dueDay);
}

QString NewOrderForm::photosButtonText() const {
    return QStringLiteral("Adicionar imagens (%1/%2)").arg(m_photos.size()).arg(maxPhotos);
}

QStringList NewOrderForm::photoNames() const {
    QStringList names;
    for (const auto& photo : m_photos)
        names << photo.name;
    return names;
}

void NewOrderForm::beginOperation() {
    // Operations can overlap, so they are counted, and the signal goes out only on the steps from
    // 0 to 1 and from 1 to 0. With two running, the first one to end changes nothing for the view.
    if (m_busy++ == 0)
        emit busyChanged();
}

void NewOrderForm::endOperation() {
    // Testing for a positive count first keeps an unmatched end from driving the counter below
    // zero.
    if (m_busy > 0 && --m_busy == 0)
        emit busyChanged();
}

Json NewOrderForm::body() const {
    Json body = Json::object();
    // An unset choice is sent as null, so the request has the same keys whatever was filled in.
    body["customer_id"] = m_chosenCustomerId.value_or(Json());
    body["equipment_id"] = m_chosenEquipmentId.value_or(Json());
    body["complaint"] = m_complaint->text().toStdString();
    body["due_date"] = m_dueDay ? Json(isoDate(*m_dueDay).toStdString()) : Json();
    body["accompanied_items"] = m_accompanied->text().toStdString();
    // The password is sent as typed, with its outer blanks; submit trims it only to see whether it
    // is blank. With the flag set, null is sent beside a true equipment_has_no_password.
    body["equipment_password"] = m_noPassword ? Json() : Json(m_password->text().toStdString());
    body["equipment_has_no_password"] = m_noPassword;
    return body;
}

void NewOrderForm::pickCustomer() {
    if (m_controller)
        m_controller->pickCustomer(this);
}

void NewOrderForm::registerCustomer() {
    // The condition is tested again here, so a call made while it does not hold has no effect.
    if (m_controller && canAddCustomer())
        m_controller->registerCustomer(this);
}

void NewOrderForm::editCustomer() {
    if (m_controller && canEditCustomer())
        m_controller->editCustomer(this);
}

void NewOrderForm::pickEquipment() {
    if (m_controller && equipmentButtonEnabled())
        m_controller->pickEquipment(this);
}

void NewOrderForm::editEquipment() {
    if (m_controller && canEditEquipment())
        m_controller->editEquipment(this);
}

void NewOrderForm::pickDueDay() {
    if (m_controller)
        m_controller->pickDueDay(this);
}

void NewOrderForm::pickPhotos() {
    if (m_controller)
        m_controller->pickPhotos(this);
}

void NewOrderForm::submit() {
    // The customer is checked first, so a missing one never costs the typed complaint, password
    // and photos.
    if (!m_chosenCustomerId) {
        setFailure(QStringLiteral("Cadastre ou selecione um cliente para criar a OS."));
        return;
    }
    if (!m_dueDay) {
        setFailure(QStringLiteral("Defina manualmente a data prevista de entrega."));
        return;
    }
    // Blanks alone do not count as a password. The test is skipped once the user has said there is
    // none.
    if (!m_noPassword && m_password->text().trimmed().isEmpty()) {
        setFailure(QStringLiteral("Informe a senha ou marque que o equipamento não possui senha."));
        return;
    }
    // Reached only with a customer, a due day and a settled password; a failed check above shows
    // its message and leaves the form open. Equipment is not required, and without one its id goes
    // out as null.
    accept();
}

// --- customer picker --------------------------------------------------------------------------

CustomerPickerForm::CustomerPickerForm(const std::vector<Json>& customers, QObject* parent)
    : DialogForm(QStringLiteral("CustomerPickerDialog"), parent), m_customers(customers) {
    setTitle(QStringLiteral("Selecionar cliente"));
    // Keys are built once and in list order, so index i means the same customer in m_keys and
    // m_customers, and typing costs only the matching.
    m_keys.reserve(m_customers.size());
    for (const auto& customer : m_customers)
        m_keys.push_back(
            makeSearchKey({field(customer, "name"), field(customer, "document"), field(customer, "phone"),
                           field(customer, "address"), field(customer, "email")}));
}

void CustomerPickerForm::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    search();
}

void CustomerPickerForm::search() {
    m_rows.clear();
    m_matches.clear();
    const QString trimmed = m_searchText.trimmed();
    // A blank search lists no customers, unlike the equipment picker, where it lists all of the
    // customer's equipment.
    if (!trimmed.isEmpty()) {
        const SearchQuery query(trimmed);
        // The scan stops at maxRows matches, so the rows are the first hits in list order and not
        // the best ones.
        for (size_t i = 0; i < m_keys.size() && m_matches.size() < maxRows; ++i) {
            if (!query.matches(m_keys[i]))
                continue;
            // Pushed together with the row below, so m_matches[row] is the customer index of that
            // row; choose relies on this.
            m_matches.push_back(i);
            const Json& customer = m_customers[i];
            QStringList subtitle;
            for (const char* key : {"phone", "document"}) {
                const Json& value = field(customer, key);
                if (!value.is_null() && !textForm(value).trimmed().isEmpty())
                    subtitle << textForm(value);
            }
            const Json& name = field(customer, "name");
            m_rows.append(QVariant::fromValue(
                TwoLineRow{name.is_null() ? QString() : textForm(name), subtitle.join(QStringLiteral(" • "))}));
        }
    }
    emit resultsChanged();
    // The marked row belonged to the old results, and the same number may now mean another
    // customer or none, so the mark is dropped.
    if (m_currentRow != -1) {
        m_currentRow = -1;
        emit currentRowChanged();
    }
}

void CustomerPickerForm::moveCurrent(int step) {
    if (m_rows.isEmpty())
        return;
    // From -1, a step of 1 gives row 0, and a step of -1 is clamped to row 0 as well. Stepping
    // past the last row stays on it.
    const int row = std::clamp(m_currentRow + step, 0, static_cast<int>(m_rows.size()) - 1);
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged();
}

void CustomerPickerForm::chooseCurrent() {
    // Without a marked row a lone result is taken. With several, nothing happens, so the user has
    // to mark one.
    if (m_currentRow >= 0)
        choose(m_currentRow);
    else if (m_rows.size() == 1)
        choose(0);
}

QString CustomerPickerForm::emptyText() const {
    if (m_searchText.trimmed().isEmpty())
        return QStringLiteral("Digite para localizar o cliente.");
    if (m_rows.isEmpty())
        return QStringLiteral("Nenhum cliente encontrado.");
    return {};
}

void CustomerPickerForm::choose(int row) {
    if (row < 0 || row >= static_cast<int>(m_matches.size()))
        return;
    // The row goes through m_matches to the record: with matches 4 and 9, row 1 is customer 9. The
    // id is stored before accept because the controller reads it once the dialog ends.
    m_chosenId = field(m_customers[m_matches[static_cast<size_t>(row)]], "id");
    accept();
}

// --- equipment picker -------------------------------------------------------------------------

EquipmentPickerForm::EquipmentPickerForm(const std::vector<Json>& equipment, const Json& customerId,
                                         bool canRegister, QObject* parent)
    : DialogForm(QStringLiteral("EquipmentPickerDialog"), parent), m_canRegister(canRegister) {
    setTitle(QStringLiteral("Selecionar equipamento"));
    for (const auto& record : equipment) {
        // Only this customer's equipment is kept, and record and key are pushed together so that
        // their indexes agree.
        if (field(record, "customer_id") != customerId)
            continue;
        m_equipment.push_back(record);
        m_keys.push_back(makeSearchKey({field(record, "kind"), field(record, "brand"), field(record, "model"),
                                        field(record, "serial_number"), field(record, "notes")}));
    }
    // Fills the rows at once, so the dialog opens with the customer's whole list.
    search();
}

void EquipmentPickerForm::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    search();
}

void EquipmentPickerForm::search() {
    m_rows.clear();
    m_matches.clear();
    const SearchQuery query(m_searchText.trimmed());
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // An empty query lets each record through, so clearing the search restores the full list.
        // No row limit applies here.
        if (!query.isEmpty() && !query.matches(m_keys[i]))
            continue;
        m_matches.push_back(i);
        const Json& record = m_equipment[i];
        QString title = equipmentDescription(record);
        if (title.isEmpty())
            title = QStringLiteral("Equipamento sem descrição");
        const auto serial = nonBlank(field(record, "serial_number"));
        m_rows.append(
            QVariant::fromValue(TwoLineRow{title, serial ? QStringLiteral("Série: ") + *serial : QString()}));
    }
    emit resultsChanged();
}

void EquipmentPickerForm::choose(int row) {
    if (row < 0 || row >= static_cast<int>(m_matches.size()))
        return;
    // Answer and id are set before accept, since the controller acts on them as soon as its wait
    // for the dialog is over.
    m_answer = Answer::Chosen;
    m_chosenId = field(m_equipment[m_matches[static_cast<size_t>(row)]], "id");
    accept();
}

void EquipmentPickerForm::continueWithoutEquipment() {
    // This differs from cancelling: the controller records that the order has no equipment, while
    // a cancelled picker leaves the form's choice as it was.
    m_answer = Answer::NoEquipment;
    accept();
}

void EquipmentPickerForm::registerForCustomer() {
    // Without the right the picker stays open and its answer is unchanged. Otherwise it only
    // reports the wish, and the controller starts the registration after the picker has closed.
    if (!m_canRegister)
        return;
    m_answer = Answer::RegisterNew;
    accept();
}

} // namespace kd
