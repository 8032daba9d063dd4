/*
 * Runs the creation of a work order: addOrder opens the form, posts its body, uploads the chosen
 * photos and then reloads. The other coroutines serve the form's buttons; each counts itself as
 * running on the form and waits for a picker, a directory dialog or a file choice. The form can
 * close during such a wait, so it is held by a QPointer and checked again before a result is
 * written to it.
 */
#include "orders/new_order.h"

#include "app/access.h"
#include "app/customer_directory.h"
#include "app/home_screen_state.h"
#include "app/main_screen.h"
#include "app/operation.h"
#include "app/running.h"
#include "app/tabs.h"
#include "common/errors.h"
#include "orders/new_order_form.h"

namespace kd {

namespace {

// Counts an operation started from the form as running until its coroutine ends.
using FormOperation = Running<NewOrderForm, &NewOrderForm::beginOperation, &NewOrderForm::endOperation>;

// The QPointer turns null when the form is destroyed, so its test must come before isOpen. A form
// that still exists but has closed counts as gone too.
bool stillOpen(const QPointer<NewOrderForm>& form) {
    return form && form->isOpen();
}

} // namespace

NewOrderController::NewOrderController(HomeScreenState& session, CustomerDirectory& customers,
                                       OrderPhotoService photos)
    : QObject(&session), m_session(session), m_customers(customers), m_photos(std::move(photos)) {}

void NewOrderController::registerAction() {
    m_session.screen().registerTabAction(OrdersTab,
                                {QString::fromLatin1(permission::ordersCreate), QStringLiteral("Nova ordem"),
                                 QStringLiteral("add"), [this] { startAddOrder(); }});
}

void NewOrderController::startAddOrder() {
    // A QCoro task starts at once and runs on after its returned object is dropped, so this call
    // returns at the first wait.
    addOrder();
}

QCoro::Task<void> NewOrderController::addOrder() {
    // The tab action names the same permission, but startAddOrder is invokable from QML and can
    // arrive here without that button.
    if (!m_session.can(permission::ordersCreate)) {
        m_session.message(QStringLiteral("Seu perfil não permite criar OS."));
        co_return;
    }
    Operation op(m_session, this, FailureText::whole());
    // The form lives in the coroutine's frame and so outlasts the save and the upload below. Its
    // rights are read once, here.
    NewOrderForm form(m_session, this,
                      {.manageCustomers = m_session.can(permission::customersManage),
                       .manageEquipment = m_session.can(permission::equipmentManage)});
    // The order is created with the form open: a refusal shows in it and everything typed stays.
    const Operation::SaveBody makeBody = [&form]() -> std::optional<Json> {
        if (!form.chosenCustomerId())
            return std::nullopt;
        return form.body();
    };
    const auto answer =
        co_await op.save(&form, QStringLiteral("/work-orders"), QStringLiteral("POST"), makeBody);
    if (!answer)
        co_return;
    const std::vector<PickedFile> photos = form.chosenPhotos();

    // The upload comes after the save because it needs the id from the answer. An empty upload
    // function skips it, since calling an empty std::function throws.
    if (!photos.empty() && m_photos.upload) {
        // A second operation brings its own failure prefix, which tells the user that the order
        // exists even though its photos failed.
        Operation upload(
            m_session, this,
            FailureText::whole(QStringLiteral("A OS foi criada, mas houve falha ao enviar as fotos: ")));
        if (const auto id = upload.integerId(*answer, QStringLiteral("a OS criada")))
            co_await upload.attempt(m_photos.upload(*id, photos));
        if (!op.alive())
            co_return;
    }
    co_await op.reload();
}

// --- customer -----------------------------------------------------------------------------------

QCoro::Task<void> NewOrderController::pickCustomer(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    Operation op(m_session, this);
    CustomerPickerForm picker(m_session.customers());
    // The form is tested last, after the wait, because it may have closed while the picker was
    // open.
    if (!co_await op.dialog(&picker) || !picker.chosenId() || !stillOpen(form))
        co_return;
    form->chooseCustomer(*picker.chosenId());
}

QCoro::Task<void> NewOrderController::registerCustomer(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    const Operation op(m_session, this);
    const std::optional<Json> created = co_await m_customers.addCustomer();
    if (!op.alive() || !created || !stillOpen(form))
        co_return;
    // Going through chooseCustomer also drops equipment that was picked for an earlier customer.
    form->chooseCustomer(field(*created, "id"));
}

QCoro::Task<void> NewOrderController::editCustomer(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    // shownCustomer is null when nothing is chosen or the chosen id is not in the loaded list;
    // there is then no record to open.
    if (!form || !form->shownCustomer())
        co_return;
    co_await m_customers.showCustomer(*form->shownCustomer());
    // The box reads the customer again from the reloaded list on its own.
}

// --- equipment ----------------------------------------------------------------------------------

QCoro::Task<void> NewOrderController::pickEquipment(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    Operation op(m_session, this);
    if (!form || !form->chosenCustomerId())
        co_return;
    // Copied before the wait, because the form may be gone afterwards and RegisterNew still needs
    // the customer the picker was opened for.
    const Json customerId = *form->chosenCustomerId();
    EquipmentPickerForm picker(m_session.equipment(), customerId, form->rights().manageEquipment);
    // The picker's answer says what was chosen, whether it was confirmed or not.
    co_await op.dialog(&picker);
    if (!op.alive() || !stillOpen(form))
        co_return;
    switch (picker.answer()) {
    case EquipmentPickerForm::Answer::Chosen:
        form->chooseEquipment(picker.chosenId());
        break;
    case EquipmentPickerForm::Answer::NoEquipment:
        form->confirmNoEquipment();
        break;
    case EquipmentPickerForm::Answer::RegisterNew: {
        // This is a second wait, so the operation and the form are both checked again before the
        // new id is applied.
        const auto id = co_await m_customers.addEquipment(intValue(customerId));
        if (op.alive() && id && stillOpen(form))
            form->chooseEquipment(*id);
        break;
    }
    case EquipmentPickerForm::Answer::Cancelled:
        break;
    }
}

QCoro::Task<void> NewOrderController::editEquipment(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    const Operation op(m_session, this);
    if (!form || !form->shownEquipment() || !form->chosenEquipmentId())
        co_return;
    // Kept by value across the wait, so that the search below looks for the equipment that was
    // edited, whatever the form holds by then.
    const Json equipmentId = *form->chosenEquipmentId();
    co_await m_customers.showEquipment(*form->shownEquipment());
    if (!op.alive() || !stillOpen(form))
        co_return;
    // With equipment 7 chosen for customer 3, a list that now has 7 under customer 5, or has no 7,
    // clears the choice; 7 still under 3 keeps it.
    const RecordList& equipment = m_session.equipment();
    std::optional<size_t> found;
    for (size_t i = 0; i < equipment.size(); ++i) {
        if (equipment.value(i, "id") == equipmentId) {
            found = i;
            break;
        }
    }
    // Moved to another customer or gone: the order no longer points to it.
    if (!found || !form->chosenCustomerId() ||
        equipment.value(*found, "customer_id") != *form->chosenCustomerId())
        form->clearEquipment();
}

// --- due day and photos -------------------------------------------------------------------------

QCoro::Task<void> NewOrderController::pickDueDay(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    const Operation op(m_session, this);
    const auto day = co_await op.ui().pickDate(QDate::currentDate(), QDate(2020, 1, 1), QDate(2100, 1, 1),
                                               QStringLiteral("Prazo previsto para entrega"));
    // Without a day the form keeps the one it had.
    if (!op.alive() || !day || !stillOpen(form))
        co_return;
    form->setDueDay(*day);
}

QCoro::Task<void> NewOrderController::pickPhotos(QPointer<NewOrderForm> form) {
    FormOperation operation(form);
    Operation op(m_session, this);
    if (!m_photos.select)
        co_return;
    // The full limit is passed, not the places left, so addPhotos makes the cut: with two places
    // free and five files returned, two are kept and the message appears.
    auto files = co_await m_photos.select(NewOrderForm::maxPhotos);
    if (!op.alive() || files.empty() || !stillOpen(form))
        co_return;
    if (form->addPhotos(std::move(files)))
        op.message(QStringLiteral("A OS aceita no máximo 10 fotos."));
}

} // namespace kd
