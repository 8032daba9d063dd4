/*
 * Fills the customers, equipment and services lists from the session's records and runs the
 * dialogs that create, change or deactivate them. Session signals lead to listsChanged(), which
 * refreshes an index of customers by id and hands the changed lists to the models; equipment rows
 * look up their owner through that index. The operations are coroutines with a common path: build
 * a form, let Operation send it while the dialog is open, then reload the session's lists. The
 * session's lists are the shared state, so a saved change reaches the rows through the session and
 * not by editing a model.
 */
#include "registry/registry_controller.h"

#include "app/main_screen.h"
#include "app/access.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/operation.h"
#include "app/tabs.h"
#include "app/ui.h"
#include "common/errors.h"
#include "registry/registry_forms.h"
#include "registry/registry_text.h"

#include <QCoroTimer>
#include <QVariantMap>

#include <chrono>

namespace kd {

namespace {

// Joins the base, a slash and the text of the record's id: "/customers" and a record with id 7
// give "/customers/7".
QString idPath(const char* base, const Json& record) {
    return QString::fromLatin1(base) + QLatin1Char('/') + textForm(field(record, "id"));
}

// Copies of the records whose customer_id is `id`, in list order.
std::vector<Json> ofCustomer(const RecordList& list, const Json& id) {
    std::vector<Json> out;
    for (size_t i = 0; i < list.size(); ++i) {
        // The two ids are compared as JSON values, so the number 7 does not match the string "7".
        if (list.value(i, "customer_id") == id)
            out.push_back(list.json(i));
    }
    return out;
}

} // namespace

// The session is the QObject parent and the three models are children of this object, so all of
// them are deleted along that chain. The row and search functions of the equipment model capture
// `this`, because they need the owner index and the session's customers.
RegistryController::RegistryController(HomeScreenState& session) : QObject(&session), m_session(session) {
    m_customers = new RecordListModel(
        customerRoles, customerSearchValues,
        [](const Json& customer, size_t) {
            RowValues<CustomerRole> row;
            row.set(CustomerRole::Name, editText(field(customer, "name")));
            row.set(CustomerRole::Subtitle, customerSubtitle(customer));
            return row;
        },
        this);
    m_equipment = new RecordListModel(
        equipmentRoles,
        [this](const Json& record) {
            // ownerOf() returns a copy, so it is kept in a local while its address is passed on.
            // Equipment without a known owner passes a null pointer instead.
            const Json owner = ownerOf(record);
            return equipmentSearchValues(record, owner.is_null() ? nullptr : &owner);
        },
        [this](const Json& record, size_t) {
            const Json owner = ownerOf(record);
            RowValues<EquipmentRole> row;
            row.set(EquipmentRole::Title, equipmentTitle(record));
            row.set(EquipmentRole::Subtitle, equipmentSubtitle(record, owner.is_null() ? nullptr : &owner));
            return row;
        },
        this);
    m_services = new RecordListModel(
        serviceRoles, serviceSearchValues,
        [](const Json& service, size_t) {
            const QString subtitle = serviceSubtitle(service);
            const bool active = serviceActive(service);
            RowValues<ServiceRole> row;
            row.set(ServiceRole::Title, serviceTitle(service));
            row.set(ServiceRole::Subtitle, subtitle);
            // The same two lines in parts, so the card can cut a long description and still show
            // whether the service is active.
            row.set(ServiceRole::FirstLine, subtitle.section(QLatin1Char('\n'), 0, 0));
            row.set(ServiceRole::Description, displayValue(field(service, "description")));
            row.set(ServiceRole::Status, active ? QStringLiteral("Ativo") : QStringLiteral("Inativo"));
            row.set(ServiceRole::Active, active);
            return row;
        },
        this);

    connect(&m_session, &HomeScreenState::listsChanged, this, &RegistryController::listsChanged);
    connect(&m_session, &HomeScreenState::sessionChanged, this, &RegistryController::rightsChanged);
    // Ties a search text to its list, so that a change of the text becomes the list's query. The
    // list is the connection's context and the search is its sender, so the connection ends with
    // whichever goes first and the captured pair is not used after that.
    const auto follow = [this](SearchText& search, RecordListModel* list) {
        connect(&search, &SearchText::changed, list, [&search, list] { list->setQuery(search.text()); });
    };
    follow(m_customerSearch, m_customers);
    follow(m_equipmentSearch, m_equipment);
    follow(m_serviceSearch, m_services);
    // The signals report later changes only; this call takes in what the session already holds.
    listsChanged();
}

// The customers block has to come first: equipment rows call ownerOf(), which reads m_ownerIndex,
// and would otherwise be looked up with positions from the previous customer list. A change of
// customers alone also refreshes the equipment, since m_equipmentSeen watches both tabs.
void RegistryController::listsChanged() {
    if (m_customersSeen.changed(m_session)) {
        m_ownerIndex.clear();
        const auto& customers = m_session.customers();
        for (size_t i = 0; i < customers.size(); ++i)
            m_ownerIndex.emplace(customers.value(i, "id").dump(), i); // the first record with an id wins
        m_customers->setRecords(&m_session.customers());
    }
    if (m_equipmentSeen.changed(m_session))
        m_equipment->setRecords(&m_session.equipment());
    if (m_servicesSeen.changed(m_session)) {
        m_services->setRecords(&m_session.services());
        // The empty text depends on whether the catalogue holds any service, so its binding has to
        // be read again when the records change.
        emit servicesEmptyTextChanged();
    }
}

Json RegistryController::ownerOf(const Json& record) const {
    const Json& customerId = field(record, "customer_id");
    if (customerId.is_null())
        return nullptr;
    // The lookup uses the same JSON text as the index: customer_id 7 is looked up as 7, while the
    // string "7" keeps its quotes and is a different key.
    const auto it = m_ownerIndex.find(customerId.dump());
    // Positions date from the last index rebuild. Should the session's list have become shorter
    // since then, a stored position 4 in a list of 3 gives null and not a read past the end.
    if (it == m_ownerIndex.end() || it->second >= m_session.customers().size())
        return nullptr;
    return m_session.customers().json(it->second);
}

bool RegistryController::canManageCustomers() const {
    return m_session.can(permission::customersManage);
}
bool RegistryController::canManageEquipment() const {
    return m_session.can(permission::equipmentManage);
}
bool RegistryController::canManageServices() const {
    return m_session.can(permission::servicesManage);
}

// Looks at the session's whole catalogue and not at the filtered model, to tell a catalogue with
// no services from a search that matches none.
QString RegistryController::servicesEmptyText() const {
    return m_session.services().empty() ? QStringLiteral("Nenhum serviço cadastrado.")
                                        : QStringLiteral("Nenhum serviço encontrado.");
}

// Each action is registered with the permission that its operation checks again when it starts.
void RegistryController::registerActions() {
    m_session.screen().registerTabAction(CustomersTab, {permission::customersManage, QStringLiteral("Novo cliente"),
                                               QStringLiteral("person_add"), [this] { startAddCustomer(); }});
    m_session.screen().registerTabAction(EquipmentTab,
                                {permission::equipmentManage, QStringLiteral("Novo equipamento"),
                                 QStringLiteral("add"), [this] { startAddEquipment(); }});
    m_session.screen().registerTabAction(ServicesTab, {permission::servicesManage, QStringLiteral("Novo serviço"),
                                              QStringLiteral("add"), [this] { startNewService(); }});
}

// --- customers --------------------------------------------------------------------------------

QCoro::Task<void> RegistryController::showCustomer(Json customer) {
    // The right is read once, so the form and the choice between saving and viewing agree for as
    // long as the dialog is open.
    const bool canManage = canManageCustomers();
    // This reference points into `customer`, which was taken by value and lives in the coroutine's
    // frame. It therefore stays valid across the waits, even when a reload replaces the session's
    // lists.
    const Json& id = field(customer, "id");
    CustomerForm form(customer, canManage, ofCustomer(m_session.equipment(), id),
                      ofCustomer(m_session.orders(), id));
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível salvar o cliente: ")));
    // The save runs with the dialog open: a refusal shows in it, with the five texts as typed. Without
    // the right the dialog only shows the customer.
    std::optional<Json> saved;
    if (canManage) {
        // The form is captured by reference, so the body is made from its contents at the moment
        // op.save() asks for it, not from those at opening.
        const Operation::SaveBody makeBody = [&form] { return std::optional<Json>(form.body()); };
        saved = co_await op.save(&form, idPath("/customers", customer), QStringLiteral("PATCH"), makeBody);
    } else {
        co_await op.dialog(&form);
    }
    // The operation may have ended during the wait, so this is checked before another dialog is
    // opened or the lists are reloaded.
    if (!op.alive())
        co_return;

    // Choosing an order ends this operation: the order is handed to the opener, with no reload and
    // no message here.
    if (form.chosenOrder()) {
        const Json order = *form.chosenOrder();
        // Let the event that closed the dialog finish before the next dialog opens.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!op.alive())
            co_return;
        // The opener is empty until setOrderOpener() is called; until then a chosen order opens
        // nothing.
        if (m_openOrder)
            m_openOrder(order);
        co_return;
    }
    // Empty after a save that gave no record, and also in the view-only case, where nothing was
    // sent.
    if (!saved)
        co_return;
    if (!co_await op.reload())
        co_return;
    op.message(QStringLiteral("Cadastro do cliente atualizado."));
}

QCoro::Task<std::optional<Json>> RegistryController::addCustomer() {
    // The right is checked here as well as at the button, because other subsystems can call this
    // through CustomerDirectory.
    if (!canManageCustomers()) {
        m_session.message(QStringLiteral("Seu perfil não permite cadastrar clientes."));
        co_return std::nullopt;
    }
    // The order of these labels is tied to `keys` in makeBody: the field at index 2, "Telefone",
    // is sent as "phone". A label added here needs its key at the same index, or the loop there
    // would read past the end of `keys`.
    const QStringList labels{QStringLiteral("Nome"), QStringLiteral("CPF/CNPJ"), QStringLiteral("Telefone"),
                             QStringLiteral("E-mail"), QStringLiteral("Endereço")};
    QList<FormField*> fields;
    for (const QString& label : labels)
        fields << new FormField(label, {}, {});
    Operation op(m_session, this, FailureText::whole());
    FieldsForm form(std::move(fields));
    // Sent with the dialog open: a refusal shows in it and the five texts stay.
    const Operation::SaveBody makeBody = [&form] {
        Json body = Json::object();
        const char* keys[] = {"name", "document", "phone", "email", "address"};
        for (qsizetype i = 0; i < form.fields().size(); ++i)
            body[keys[i]] = form.fields()[i]->text().toStdString();
        return std::optional<Json>(body);
    };
    const auto saved =
        co_await op.save(&form, QStringLiteral("/customers"), QStringLiteral("POST"), makeBody);
    if (!saved)
        co_return std::nullopt;
    // An empty result does not mean that nothing was created: the record already exists on the
    // backend when this reload fails.
    if (!co_await op.reload())
        co_return std::nullopt;
    // The backend answers with the record it created; one without an integer id names no customer.
    if (!saved->is_object() || !intValue(field(*saved, "id")))
        co_return std::nullopt;
    co_return *saved;
}

// --- equipment --------------------------------------------------------------------------------

QCoro::Task<void> RegistryController::showEquipment(Json record) {
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível salvar o equipamento: ")));
    const bool canManage = canManageEquipment();
    EquipmentForm form(record, m_session.customers().toVector(), canManage);
    // Without the right the form is only shown, and the coroutine ends before any request is
    // prepared.
    if (!canManage) {
        co_await op.dialog(&form);
        co_return;
    }
    const Operation::SaveBody makeBody = [&form] { return std::optional<Json>(form.body()); };
    const auto saved =
        co_await op.save(&form, idPath("/equipment", record), QStringLiteral("PATCH"), makeBody);
    if (!saved)
        co_return;
    if (!co_await op.reload())
        co_return;
    op.message(QStringLiteral("Equipamento atualizado."));
}

// `initialCustomerId` does two jobs: it is passed to the form, and its presence marks a call from
// the new-order form, which changes how the lists are brought up to date at the end.
QCoro::Task<std::optional<qint64>> RegistryController::addEquipment(std::optional<qint64> initialCustomerId) {
    if (!canManageEquipment()) {
        m_session.message(QStringLiteral("Seu perfil não permite cadastrar equipamentos."));
        co_return std::nullopt;
    }
    if (m_session.customers().empty()) {
        m_session.message(QStringLiteral("Cadastre um cliente primeiro."));
        co_return std::nullopt;
    }
    Operation op(m_session, this, FailureText::whole());
    EquipmentForm form(m_session.customers().toVector(), initialCustomerId);
    // Declared outside makeBody because the new record is put together from it after the save.
    // Each call of makeBody overwrites it, so it holds the values of the last body made.
    Json body;
    const Operation::SaveBody makeBody = [&form, &body] {
        body = form.body();
        return std::optional<Json>(body);
    };
    const auto answer =
        co_await op.save(&form, QStringLiteral("/equipment"), QStringLiteral("POST"), makeBody);
    if (!answer)
        co_return std::nullopt;
    const auto id = op.integerId(*answer, QStringLiteral("o equipamento cadastrado"));
    if (!id)
        co_return std::nullopt;

    // The record is composed locally from the id in the answer and the values that were sent. With
    // id 42 and customer_id 7 in the body, it starts as id 42 owned by customer 7.
    Json record = Json::object();
    record["id"] = *id;
    for (const char* key : {"customer_id", "kind", "brand", "model", "serial_number"})
        record[key] = body[key];
    record["notes"] = "";
    // Done before the id is returned, so a caller that skips the reload can already find the
    // record by that id.
    m_session.prependRecord(EquipmentTab, record);
    // From the new-order form no reload: the form keeps its state and finds the record in front.
    if (!initialCustomerId)
        co_await op.reload();
    // The id is returned whatever the reload gave, since the equipment has been created by then.
    co_return id;
}

// --- services ---------------------------------------------------------------------------------

QCoro::Task<void> RegistryController::editService(std::optional<Json> service) {
    if (!canManageServices()) {
        m_session.message(QStringLiteral("Seu perfil não permite editar serviços."));
        co_return;
    }
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível salvar o serviço: ")));
    ServiceForm form(service);
    // The presence of a record selects both path and method: a service with id 5 goes as PATCH to
    // "/services/5", a new one as POST to "/services".
    const QString path = service ? idPath("/services", *service) : QStringLiteral("/services");
    const QString method = service ? QStringLiteral("PATCH") : QStringLiteral("POST");
    // When the form yields no body, the failure text is set on the form itself and op.save()
    // receives an empty optional.
    const Operation::SaveBody makeBody = [&form]() -> std::optional<Json> {
        auto body = form.body();
        if (!body)
            form.setFailure(ServiceForm::invalidText);
        return body;
    };
    const auto saved = co_await op.save(&form, path, method, makeBody);
    if (!saved)
        co_return;
    if (!co_await op.reload())
        co_return;
    op.message(service ? QStringLiteral("Serviço atualizado.") : QStringLiteral("Serviço cadastrado."));
}

QCoro::Task<void> RegistryController::deactivateService(Json service) {
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível desativar o serviço: ")));
    ServiceDeactivationForm form(service);
    // No body maker is passed, as the path alone names the service to deactivate.
    if (!co_await op.save(&form, idPath("/services", service), QStringLiteral("DELETE")))
        co_return;
    co_await op.reload();
}

// --- QML entry points -------------------------------------------------------------------------

void RegistryController::openCustomer(int row) {
    // A row without a record gives a null pointer and starts nothing. Otherwise the record is
    // copied into the coroutine's parameter, so the pointer into the list need not outlive this
    // call. The returned task is dropped; a QCoro task starts at once and carries on without its
    // handle.
    if (const Json* customer = m_customers->recordAtRow(row))
        showCustomer(*customer);
}

void RegistryController::openEquipment(int row) {
    if (const Json* record = m_equipment->recordAtRow(row))
        showEquipment(*record);
}

void RegistryController::openService(int row) {
    // Passing a record makes this an edit; startNewService() passes none and so creates.
    if (const Json* service = m_services->recordAtRow(row))
        editService(*service);
}

void RegistryController::startDeactivateService(int row) {
    if (const Json* service = m_services->recordAtRow(row))
        deactivateService(*service);
}

void RegistryController::startAddCustomer() {
    addCustomer();
}
void RegistryController::startAddEquipment() {
    // With no initial customer, addEquipment() reloads the lists after creating the record.
    addEquipment();
}
void RegistryController::startNewService() {
    editService();
}

} // namespace kd
