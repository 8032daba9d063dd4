/*
 * Runs the work order operations of the list and the details dialog as coroutines. The start
 * methods are called from QML, look up the row's record or pass the form on, and return without
 * waiting for the task. Within a task, requests, dialogs and failure handling mostly go through an
 * Operation, and a successful change is followed by a reload. Forms and the session can go away
 * during any wait, so forms are held in QPointer and checked again after a co_await, as is the
 * lifetime where no Operation result tells it.
 */
#include "orders/orders_controller.h"

#include "app/home_screen_state.h"
#include "app/main_screen.h"
#include "app/operation.h"
#include "common/due_dates.h"
#include "common/errors.h"
#include "orders/order_details_form.h"
#include "orders/order_forms.h"
#include "orders/order_rules.h"

namespace kd {

QString orderPath(const Json& orderId, const QString& tail) {
    return QStringLiteral("/work-orders/") + textForm(orderId) + tail;
}

OrdersController::OrdersController(HomeScreenState& session)
    : QObject(&session), m_session(session), m_list(session, m_tab, this), m_today(localToday) {}

// The copy has to come before the move, which may leave the parameter empty. Both the controller
// and the list then take the day from the same function.
void OrdersController::setToday(OrdersViewModel::Today today) {
    m_today = today;
    m_list.setToday(std::move(today));
}

// May be null, so callers check it. They pass the record by value into the coroutine, which
// therefore does not depend on the list keeping this row.
const Json* OrdersController::orderAt(int row) {
    return m_list.model()->recordAtRow(row);
}

// --- status -------------------------------------------------------------------------------------

QCoro::Task<void> OrdersController::changeStatus(Json order, OrderStatus::Value status) {
    Operation op(m_session, this);
    // Bodies are built before the co_await: g++ 12 cannot keep a braced list alive across it.
    const Json body{{"status", orderStatusText(status).toStdString()}};
    if (!co_await op.request(orderPath(field(order, "id"), QStringLiteral("/status")),
                             QStringLiteral("PATCH"), body))
        co_return;
    co_await op.reload();
}

// --- details dialog -----------------------------------------------------------------------------

QCoro::Task<void> OrdersController::showOrder(Json order) {
    Operation op(m_session, this, FailureText::whole());
    // Fetches the order anew by its id, so the dialog and the rights are built from the server's
    // current record and not from the list's row.
    auto record = co_await op.request(orderPath(field(order, "id")));
    if (!record || !op.isObject(*record, QStringLiteral("a OS")))
        co_return;
    // Taken before the record is moved into the form on the next line.
    const OrderRights rights = OrderRights::of(*record, m_session);
    QPointer<OrderDetailsForm> form = new OrderDetailsForm(std::move(*record), rights, m_session, this, this);
    co_await op.dialog(form);
    // The form is a child of the controller and may have been destroyed with it while the dialog
    // was open; the QPointer is null then.
    if (form)
        form->deleteLater();
}

QCoro::Task<void> OrdersController::saveOrder(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    // One save at a time; a failure shows in the dialog, which keeps everything typed.
    if (form->saving())
        co_return;
    SaveScope saving(form);
    Operation op(m_session, this, FailureText::whole());
    op.showFailuresIn(form);
    // Built before the wait, so what is typed while the request runs is not part of this save.
    const Json body = form->saveBody();
    if (!co_await op.request(orderPath(field(form->shownOrder(), "id")), QStringLiteral("PATCH"), body))
        co_return;
    // The user may have closed the dialog during the request. The order is saved either way, so
    // the reload below does not depend on the form.
    if (form && form->isOpen())
        form->finish();
    co_await op.reload();
}

QCoro::Task<void> OrdersController::pickDueDay(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    Operation op(m_session, this);
    // An order without a due day starts the picker at today.
    const QDate initial = form->dueDay().value_or(m_today());
    const auto picked = co_await op.ui().pickDate(initial, QDate(2020, 1, 1), QDate(2100, 1, 1),
                                                  QStringLiteral("Prazo previsto para entrega"));
    // The form is tested again because it may have been destroyed while the picker was open.
    // Without a picked day the form keeps the one it had.
    if (op.alive() && form && picked)
        form->setDueDay(*picked);
}

QCoro::Task<void> OrdersController::refreshShownOrder(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    // The dialog keeps what it shows when this fails: the operation before already told the outcome.
    Operation op(m_session, this, FailureText::silent());
    const auto fresh = co_await op.request(orderPath(field(form->shownOrder(), "id")));
    if (fresh && op.isObject(*fresh, QStringLiteral("a OS")) && form)
        form->mergeShownOrder(*fresh);
}

QCoro::Task<void> OrdersController::claimFromDialog(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    // The claim, the reload and the refresh take a while: progress in the dialog from the click on.
    BusyScope busy(form);
    // claimWorkOrder returns nothing about its outcome, so this tells whether the controller may
    // still be used after it. The refresh also follows a failed claim, and then shows who holds
    // the order now.
    const Lifetime life(m_session, this);
    co_await claimWorkOrder(form->shownOrder());
    if (life.alive())
        co_await refreshShownOrder(form);
}

QCoro::Task<void> OrdersController::reassignFromDialog(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    const Lifetime life(m_session, this);
    // Returns also when the user cancels the choice; the refresh then merely fetches the order
    // again.
    co_await reassignWorkOrder(form->shownOrder());
    if (life.alive())
        co_await refreshShownOrder(form);
}

// --- photos -------------------------------------------------------------------------------------

QCoro::Task<std::vector<PickedFile>> OrdersController::selectOrderPhotos(int remaining) {
    Operation op(m_session, this);
    auto picked = co_await op.ui().pickImages();
    // An empty result is what addPhotos takes as nothing to upload.
    if (!op.alive())
        co_return std::vector<PickedFile>{};
    PhotoSelection selection = selectPhotos(std::move(picked), remaining);
    for (const QString& text : selection.messages)
        op.message(text);
    // The move is spelled out because a member of a local variable is not moved implicitly on
    // return.
    co_return std::move(selection.accepted);
}

QCoro::Task<void> OrdersController::uploadOrderPhotos(Json orderId, std::vector<PickedFile> files) {
    // A step of the caller's operation, which reports the first failure; it stops quietly once the
    // session it began in has ended.
    const Lifetime life(m_session, this);
    const QString path = orderPath(orderId, QStringLiteral("/photos"));
    for (const auto& file : files) {
        if (file.bytes.isEmpty())
            fail(QStringLiteral("Não foi possível ler ") + file.name + QStringLiteral("."));
        // Files go up one at a time, in order. Photos sent before a failure stay on the order, as
        // nothing here takes them back.
        co_await m_session.api().request(path, QStringLiteral("POST"), photoUploadBody(file));
        if (!life.alive())
            co_return;
    }
}

QCoro::Task<void> OrdersController::addPhotos(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível adicionar as fotos: ")));
    // Copied now, since the form may be gone by the time the upload and the fetch need the id.
    const Json id = field(form->shownOrder(), "id");
    // An order with 7 photos leaves 3 places. The count comes from the order as the dialog shows
    // it, before the picker opens.
    const auto files = co_await selectOrderPhotos(freePhotoPlaces(form->shownOrder()));
    if (!op.alive() || files.empty())
        co_return;
    if (!co_await op.attempt(uploadOrderPhotos(id, files)))
        co_return;
    const auto fresh = co_await op.request(orderPath(id));
    if (!fresh || !op.isObject(*fresh, QStringLiteral("a OS")))
        co_return;
    // Only the photos are replaced, so the rest of the dialog stays as it is. If the form is gone,
    // the list is still reloaded, because the photos are already on the order.
    if (form)
        form->setPhotos(field(*fresh, "photos"));
    co_await op.reload();
}

QCoro::Task<void> OrdersController::showOrderPhoto(Json orderId, Json photo, QPointer<DialogForm> from) {
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível abrir a foto: ")));
    // Each call takes a new run number; the check after decoding compares it with the latest one.
    const quint64 run = m_photoRuns.begin();
    // Progress in the dialog the photo was asked from, at once and until the photo is ready.
    std::optional<BusyScope> busy(std::in_place, from.data());
    const auto answer =
        co_await op.request(orderPath(orderId, QStringLiteral("/photos/") + textForm(field(photo, "id"))));
    if (!answer || !op.isObject(*answer, QStringLiteral("a foto")))
        co_return;
    const Json& data = field(*answer, "data_base64");
    // The type is tested first because get throws for anything but a string.
    const QByteArray base64 =
        data.is_string() ? QByteArray::fromStdString(data.get<std::string>()) : QByteArray();
    // Decoding and scaling a photo of several megabytes takes seconds: off the UI thread.
    const std::function<PreparedPhoto()> prepare = [base64] { return preparePhoto(base64); };
    // The function holds its own copy of the base64 bytes, so the worker does not read the JSON
    // answer.
    const auto prepared = co_await op.offThread(prepare);
    // Of two photos asked for one after the other, only the later one opens.
    if (!prepared || !m_photoRuns.current(run))
        co_return;
    // Ended by hand before the photo opens; otherwise the progress would last until the user
    // closes the photo.
    busy.reset();
    if (!prepared->failure.isEmpty()) {
        op.fail(prepared->failure);
        co_return;
    }
    const Json& name = field(photo, "filename");
    // Lives in the coroutine's frame, so it exists until the dialog has been closed and needs no
    // deletion.
    PhotoForm form(name.is_null() ? QStringLiteral("Foto da OS") : textForm(name), *prepared);
    co_await op.dialog(&form);
}

// --- assignment ---------------------------------------------------------------------------------

QCoro::Task<void> OrdersController::claimWorkOrder(Json order) {
    Operation op(m_session, this);
    // The claim and the reload after it take a while: the window shows it from the click on.
    WindowBusy busy(m_session.screen());
    if (!co_await op.request(orderPath(field(order, "id"), QStringLiteral("/claim")), QStringLiteral("POST"),
                             Json::object()))
        co_return;
    // The success message waits for the reload, so it appears once the list has been refreshed.
    if (!co_await op.reload())
        co_return;
    op.message(QStringLiteral("OS #") + textForm(field(order, "number")) +
               QStringLiteral(" atribuída a você."));
}

QCoro::Task<void> OrdersController::reassignWorkOrder(Json order) {
    Operation op(m_session, this);
    const auto users = co_await op.request(QStringLiteral("/users"));
    if (!users || !op.isArray(*users, QStringLiteral("a lista de usuários")))
        co_return;
    // Runs parallel to options but without its first entry: option n belongs to technicians[n -
    // 1]. Both must be filled together.
    std::vector<qint64> technicians;
    QStringList options{QStringLiteral("Deixar sem técnico")};
    for (const auto& user : *users) {
        // Compared as JSON values, so a missing field or the text "true" does not count as active.
        if (field(user, "active") != Json(true) || field(user, "role") != Json("technician"))
            continue;
        // One technician without a usable id ends the whole operation before the dialog opens,
        // rather than leaving that person out.
        const auto id = op.integerId(user, QStringLiteral("o técnico ") + textForm(field(user, "username")));
        if (!id)
            co_return;
        technicians.push_back(*id);
        options << textForm(field(user, "username"));
    }
    ChoiceForm form(QStringLiteral("Atribuir técnico à OS #") + textForm(field(order, "number")), options);
    // A negative choice means that no option was picked, so nothing is sent.
    if (!co_await op.dialog(&form) || form.chosen() < 0)
        co_return;
    // With technicians 7 and 9, choice 2 sends 9, from index 1, while choice 0 sends a null
    // user_id, which clears the assignment.
    const bool none = form.chosen() == 0;
    const Json body{
        {"user_id", none ? Json() : Json(technicians.at(static_cast<size_t>(form.chosen() - 1)))}};
    if (!co_await op.request(orderPath(field(order, "id"), QStringLiteral("/assignment")),
                             QStringLiteral("PATCH"), body))
        co_return;
    if (!co_await op.reload())
        co_return;
    op.message(none ? QStringLiteral("OS voltou para a fila sem técnico.")
                    : QStringLiteral("Técnico atribuído à OS."));
}

// --- tracking -----------------------------------------------------------------------------------

QCoro::Task<QString> OrdersController::getTrackingUrl(Json order) {
    // Calls the API directly instead of through an Operation, because it runs as a step of
    // shareOrderTracking, whose attempt handles the failure.
    const Json answer =
        co_await m_session.api().request(orderPath(field(order, "id"), QStringLiteral("/tracking-link")),
                                         QStringLiteral("POST"), Json::object());
    const QString url = textOrEmpty(field(answer, "tracking_url"));
    if (url.isEmpty())
        fail(QStringLiteral("A API não retornou o link de acompanhamento."));
    co_return url;
}

QCoro::Task<void> OrdersController::shareOrderTracking(Json order) {
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível preparar o compartilhamento: ")));
    const auto link = co_await op.attempt(getTrackingUrl(order));
    if (!link)
        co_return;
    // Looked up after the last co_await, so the pointer into the session's customers is not held
    // across a wait in which that list could change.
    const Json* customer = customerOf(order, m_session.customers());
    // An order without a customer and a customer without a phone both end in an empty number and
    // share the message below.
    const QString number = normalizePhone(customer ? textOrEmpty(field(*customer, "phone")) : QString());
    if (number.isEmpty()) {
        op.fail(QStringLiteral("Cadastre o telefone do cliente para abrir o WhatsApp."));
        co_return;
    }
    if (!op.ui().openUrl(whatsAppLink(number, trackingMessage(order, *link))))
        op.fail(QStringLiteral("Não foi possível abrir o WhatsApp neste dispositivo."));
}

// --- QML entry points ---------------------------------------------------------------------------

void OrdersController::startShowOrder(int row) {
    // The record is copied into the task's parameter during the call, so the pointer is not needed
    // afterwards.
    if (const Json* order = orderAt(row))
        showOrder(*order);
}

void OrdersController::startChangeStatus(int row, OrderStatus::Value status) {
    // A number from QML that names no status changes nothing.
    if (orderStatusText(status).isEmpty())
        return;
    if (const Json* order = orderAt(row))
        changeStatus(*order, status);
}

void OrdersController::startClaim(int row) {
    if (const Json* order = orderAt(row))
        claimWorkOrder(*order);
}

void OrdersController::startReassign(int row) {
    if (const Json* order = orderAt(row))
        reassignWorkOrder(*order);
}

// The raw pointer from QML becomes a QPointer here, so a null form ends the task at its first
// check. The same holds for the other form entry points below.
void OrdersController::startSaveOrder(OrderDetailsForm* form) {
    saveOrder(form);
}
void OrdersController::startPickDueDay(OrderDetailsForm* form) {
    pickDueDay(form);
}
void OrdersController::startClaimFromDialog(OrderDetailsForm* form) {
    claimFromDialog(form);
}
void OrdersController::startReassignFromDialog(OrderDetailsForm* form) {
    reassignFromDialog(form);
}
void OrdersController::startAddPhotos(OrderDetailsForm* form) {
    addPhotos(form);
}
void OrdersController::startShowOrderPhoto(Json orderId, Json photo, DialogForm* from) {
    showOrderPhoto(std::move(orderId), std::move(photo), from);
}
void OrdersController::startShareOrderTracking(Json order) {
    shareOrderTracking(std::move(order));
}

} // namespace kd
