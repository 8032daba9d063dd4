/*
 * Holds one work order as a JSON record and turns it, together with rights fixed at opening, into
 * the texts, rows and flags a dialog shows. The constructor copies the editable values out of the
 * record, so typing never touches the record itself, and saveBody builds the request from those
 * copies. Fresh data enters through mergeShownOrder or setPhotos, whose signals make the derived
 * texts and rows be read again. Buttons end in controller calls, and without a controller they do
 * nothing.
 */
#include "orders/order_details_form.h"

#include "common/br_format.h"

#include "app/access.h"
#include "app/home_screen_state.h"
#include "common/dates.h"
#include "common/due_dates.h"
#include "orders/order_rows.h"
#include "orders/orders_controller.h"

namespace kd {

namespace {

// A session without a user id matches no order, even one whose own id is null.
bool sameUser(const Json& id, const std::optional<qint64>& userId) {
    return userId && intValue(id) == userId;
}

bool sameName(const Json& name, const QString& username) {
    return name.is_string() && QString::fromStdString(name.get<std::string>()) == username;
}

} // namespace

// The owner gets every right. For anyone else a permission code alone opens only the viewing
// rights; editing also depends on how the user relates to this order.
OrderRights OrderRights::of(const Json& order, const HomeScreenState& session) {
    if (session.isOwner())
        return {true, true, true, true, true, true, true};
    const auto can = [&session](const char* code) { return session.can(QString::fromLatin1(code)); };
    const bool technician = session.role() == QLatin1String("technician");
    const bool unassigned = field(order, "assigned_user_id").is_null();
    const bool creator = sameUser(field(order, "created_by_user_id"), session.userId());
    // Being the assigned technician takes both the role and an equal username, compared
    // case-sensitively. A null name matches nobody.
    const bool assignedByName = technician && sameName(field(order, "assigned_username"), session.username());
    OrderRights rights;
    // Intake editing ends for the creator as soon as somebody is assigned.
    rights.canEditIntake = can(permission::ordersEditIntake) && creator && unassigned;
    rights.canEditTechnical = assignedByName && can(permission::ordersEditTechnical);
    rights.canViewTechnical = can(permission::ordersViewTechnical);
    rights.canManageItems = assignedByName && can(permission::ordersManageItems);
    // Reads canManageItems, so that right must be set first.
    rights.canViewItems = can(permission::ordersViewItems) || rights.canManageItems;
    // Two ways in: the technician whose id is the assigned one, or the creator while nobody is
    // assigned. Here the assignment is compared by user id, not by username as above.
    rights.canManagePhotos = can(permission::ordersManagePhotos) &&
                             ((technician && sameUser(field(order, "assigned_user_id"), session.userId())) ||
                              (creator && unassigned));
    rights.canReadPassword = assignedByName && can(permission::ordersPasswordRead);
    return rights;
}

// The order is moved into m_order, so everything below reads the member and not the parameter. The
// session is used only here; later changes to its permissions or modules do not reach an open
// dialog.
OrderDetailsForm::OrderDetailsForm(Json order, OrderRights rights, const HomeScreenState& session,
                                   OrdersController* controller, QObject* parent)
    : DialogForm(QStringLiteral("OrderDetailsDialog"), parent), m_order(std::move(order)), m_rights(rights),
      m_controller(controller) {
    m_technicianRow = session.isOwner() && session.can(permission::ordersReassign);
    m_canClaim = session.can(permission::ordersClaim);
    m_inventoryModule = session.hasModule(moduleInventory);
    m_addPart = m_inventoryModule && session.can(permission::inventoryView) && m_rights.canViewItems &&
                m_rights.canManageItems;
    m_complaintText = textOrEmpty(field(m_order, "complaint"));
    m_accompaniedItemsText = textOrEmpty(field(m_order, "accompanied_items"));
    m_passwordText = textOrEmpty(field(m_order, "equipment_password"));
    m_diagnosisText = textOrEmpty(field(m_order, "diagnosis"));
    m_solutionText = textOrEmpty(field(m_order, "solution"));
    m_observationsText = textOrEmpty(field(m_order, "observations"));
    m_dueDay = orderDueDate(m_order);
    // Only a JSON true counts; a null value reads as false.
    m_noPassword = field(m_order, "equipment_has_no_password") == Json(true);
    m_passwordStored = field(m_order, "equipment_password_set") == Json(true);
    const Json& customer = field(m_order, "customer_name");
    // A record without a customer name reads "Cliente", as its card does.
    setTitle(QStringLiteral("OS #") + textForm(field(m_order, "number")) + QStringLiteral(" • ") +
             (customer.is_null() ? QStringLiteral("Cliente") : textForm(customer)));
}

// A key absent from the fresh copy keeps its old value, while a nested value such as the items
// array is replaced whole. The chosen due day and both password flags also stay as they were.
// Anything but an object is ignored without a signal.
void OrderDetailsForm::mergeShownOrder(const Json& fresh) {
    if (!fresh.is_object())
        return;
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        m_order[it.key()] = it.value();
    const Json& customer = field(m_order, "customer_name");
    setTitle(QStringLiteral("OS #") + textForm(field(m_order, "number")) + QStringLiteral(" • ") +
             (customer.is_null() ? QStringLiteral("Cliente") : textForm(customer)));
    emit shownOrderChanged();
    emit dueDayChanged(); // "Definir prazo" reads the refreshed record
}

void OrderDetailsForm::setPhotos(const Json& photos) {
    m_order["photos"] = photos;
    emit shownOrderChanged();
}

// Unchanged text emits nothing, which lets a two-way binding settle.
void OrderDetailsForm::setPasswordText(const QString& text) {
    if (text == m_passwordText)
        return;
    m_passwordText = text;
    emit textsChanged();
}

// Turning the flag on discards the typed password, and turning it off again does not bring it
// back.
void OrderDetailsForm::setNoPassword(bool on) {
    if (on == m_noPassword)
        return;
    m_noPassword = on;
    if (on)
        m_passwordText.clear();
    emit textsChanged();
}

void OrderDetailsForm::togglePasswordVisible() {
    m_passwordVisible = !m_passwordVisible;
    emit textsChanged();
}

void OrderDetailsForm::setDueDay(QDate day) {
    m_dueDay = day;
    emit dueDayChanged();
}

// A day held by the form wins over the record. Without one, the record's due label decides between
// the "no forecast" text and the invitation to set a deadline.
QString OrderDetailsForm::dueButtonText() const {
    if (m_dueDay)
        return QStringLiteral("Entrega prevista: ") + formatDate(*m_dueDay);
    if (dueLabel(m_order).startsWith(QStringLiteral("Sem previsão")))
        return QStringLiteral("Sem previsão de entrega");
    return QStringLiteral("Definir prazo");
}

QString OrderDetailsForm::equipmentLine() const {
    const Json& equipment = field(m_order, "equipment");
    const QString text = textOrEmpty(equipment);
    return QStringLiteral("Equipamento: ") + (text.isEmpty() ? QStringLiteral("não informado") : text);
}

// Tells a user who may not read the password that the record carries a masked one.
bool OrderDetailsForm::maskedPasswordShown() const {
    return !m_rights.canReadPassword && field(m_order, "equipment_password_masked") == Json(true);
}

QString OrderDetailsForm::technicianText() const {
    const Json& name = field(m_order, "assigned_username");
    return QStringLiteral("Técnico: ") +
           (name.is_null() ? QStringLiteral("Sem técnico atribuído") : textForm(name));
}

// The technician row and the claim button exclude each other. Once a merge brings in an assigned
// user id, the button goes away.
bool OrderDetailsForm::claimShown() const {
    return !m_technicianRow && m_canClaim && field(m_order, "assigned_user_id").is_null();
}

QVariantList OrderDetailsForm::photos() const {
    QVariantList out;
    const Json& photos = field(m_order, "photos");
    if (!photos.is_array())
        return out;
    // The index is the position in the record's array, which openPhoto takes back, so no photo may
    // be skipped here.
    int index = 0;
    for (const auto& photo : photos) {
        const Json& name = field(photo, "filename");
        out.append(QVariant::fromValue(
            OrderPhotoRow{index++, name.is_null() ? QStringLiteral("Foto") : textForm(name)}));
    }
    return out;
}

// Rows keep the array's order because removeItem receives the row's position.
QVariantList OrderDetailsForm::items() const {
    QVariantList out;
    const Json& items = field(m_order, "items");
    if (!items.is_array())
        return out;
    for (const auto& item : items) {
        out.append(QVariant::fromValue(
            OrderItemRow{textForm(field(item, "description")),
                         QStringLiteral("Quantidade: ") + formatQuantity(field(item, "quantity")) +
                             QStringLiteral(" • Unitário: ") + formatMoney(field(item, "unit_price")),
                         itemRemovable(item)}));
    }
    return out;
}

QString OrderDetailsForm::itemsEmptyText() const {
    return m_rights.canViewItems
               ? QStringLiteral("Nenhum item associado.")
               : QStringLiteral("Seu perfil não permite consultar as peças e serviços da OS.");
}

// A line with a null product_id is removable without the inventory module; a line with a product
// needs it.
bool OrderDetailsForm::itemRemovable(const Json& item) const {
    return m_rights.canViewItems && m_rights.canManageItems &&
           (field(item, "product_id").is_null() || m_inventoryModule);
}

// With neither editing right the body is an empty object. A user with only the technical right
// sends observations, accompanied_items, diagnosis and solution, but no complaint or due_date.
Json OrderDetailsForm::saveBody() const {
    Json body = Json::object();
    const auto text = [](const QString& value) { return Json(value.toStdString()); };
    if (m_rights.canEditIntake) {
        body["complaint"] = text(m_complaintText);
        body["observations"] = text(m_observationsText);
        body["accompanied_items"] = text(m_accompaniedItemsText);
        // No due day is sent as an explicit null rather than left out.
        body["due_date"] = m_dueDay ? Json(isoDate(*m_dueDay).toStdString()) : Json();
    } else if (m_rights.canEditTechnical) {
        body["observations"] = text(m_observationsText);
        body["accompanied_items"] = text(m_accompaniedItemsText);
    }
    if (m_rights.canEditTechnical) {
        body["diagnosis"] = text(m_diagnosisText);
        body["solution"] = text(m_solutionText);
    }
    // The password keys are left out when there is nothing to say: none stored, only blanks typed
    // and the flag off. With a stored password and an emptied field, "" and false are sent.
    // Trimming serves this test only; the text goes out as typed.
    if (m_rights.canReadPassword && m_rights.canEditTechnical &&
        (m_passwordStored || !m_passwordText.trimmed().isEmpty() || m_noPassword)) {
        // The flag wins over any text typed after it was set.
        body["equipment_password"] = m_noPassword ? Json() : text(m_passwordText);
        body["equipment_has_no_password"] = m_noPassword;
    }
    return body;
}

// The controller is held as a plain pointer, so it must outlive the form.
void OrderDetailsForm::submit() {
    if (m_controller)
        m_controller->startSaveOrder(this);
}
void OrderDetailsForm::pickDueDay() {
    if (m_controller && m_rights.canEditIntake)
        m_controller->startPickDueDay(this);
}
void OrderDetailsForm::claim() {
    if (m_controller)
        m_controller->startClaimFromDialog(this);
}
void OrderDetailsForm::reassign() {
    if (m_controller)
        m_controller->startReassignFromDialog(this);
}
void OrderDetailsForm::addPhotos() {
    if (m_controller && m_rights.canManagePhotos)
        m_controller->startAddPhotos(this);
}
// The index is checked against the current array, since a merge may have shortened it after the
// row was drawn. The test for negatives must precede the cast, which would turn -1 into a huge
// position.
void OrderDetailsForm::openPhoto(int index) {
    const Json& photos = field(m_order, "photos");
    if (m_controller && photos.is_array() && index >= 0 && static_cast<size_t>(index) < photos.size())
        m_controller->startShowOrderPhoto(field(m_order, "id"), photos[static_cast<size_t>(index)], this);
}
void OrderDetailsForm::share() {
    if (m_controller)
        m_controller->startShareOrderTracking(m_order);
}
void OrderDetailsForm::addPart() {
    if (m_controller && m_addPart)
        m_controller->startAddPart(this);
}
void OrderDetailsForm::addService() {
    if (m_controller && addServiceShown())
        m_controller->startAddService(this);
}
// Repeats the rule that shows the delete button, so a call for a line that is not removable has no
// effect. The controller gets the position, not the item.
void OrderDetailsForm::removeItem(int index) {
    const Json& items = field(m_order, "items");
    if (m_controller && items.is_array() && index >= 0 && static_cast<size_t>(index) < items.size() &&
        itemRemovable(items[static_cast<size_t>(index)]))
        m_controller->startRemoveItem(this, index);
}
void OrderDetailsForm::previewPdf() {
    if (m_controller)
        m_controller->startPreviewWorkOrder(this);
}
void OrderDetailsForm::printPdf() {
    if (m_controller)
        m_controller->startPrintWorkOrder(this);
}

} // namespace kd
