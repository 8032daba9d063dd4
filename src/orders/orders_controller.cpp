#include "orders/orders_controller.h"

#include "app/home_screen_state.h"
#include "common/errors.h"
#include "orders/due_dates.h"
#include "orders/order_details_form.h"
#include "orders/order_forms.h"
#include "orders/order_rules.h"

#include <QImage>

namespace kd {

namespace {
QString textOrEmpty(const Json& value) {
    return value.is_null() ? QString() : textForm(value);
}
} // namespace

QString orderPath(const Json& orderId, const QString& tail) {
    return QStringLiteral("/work-orders/") + textForm(orderId) + tail;
}

OrdersController::OrdersController(HomeScreenState& session)
    : QObject(&session), m_session(session), m_list(session, this), m_today(localToday) {}

void OrdersController::setToday(OrdersViewModel::Today today) {
    m_today = today;
    m_list.setToday(std::move(today));
}

const Json* OrdersController::orderAt(int sourceIndex) const {
    const auto& orders = m_session.orders();
    if (sourceIndex < 0 || static_cast<size_t>(sourceIndex) >= orders.size())
        return nullptr;
    return &orders[static_cast<size_t>(sourceIndex)];
}

// --- status -------------------------------------------------------------------------------------

QCoro::Task<void> OrdersController::changeStatus(Json order, QString status) {
    QPointer<OrdersController> self(this);
    std::optional<QString> failure;
    // Bodies are built before the co_await: g++ 12 cannot keep a braced list alive across it.
    const Json body{{"status", status.toStdString()}};
    try {
        co_await m_session.api().request(orderPath(field(order, "id"), QStringLiteral("/status")),
                                         QStringLiteral("PATCH"), body);
        if (!self)
            co_return;
        co_await m_session.load();
    } catch (const std::exception& error) {
        failure = stripException(errorText(error));
    }
    if (self && failure)
        m_session.message(*failure);
}

// --- details dialog -----------------------------------------------------------------------------

QCoro::Task<void> OrdersController::showOrder(Json order) {
    QPointer<OrdersController> self(this);
    Json record;
    std::optional<QString> failure;
    try {
        record = co_await m_session.api().request(orderPath(field(order, "id")));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_session.message(*failure);
        co_return;
    }
    if (!record.is_object()) {
        m_session.message(QStringLiteral("Exception: Resposta inválida da API: a OS não é um objeto JSON."));
        co_return;
    }
    const OrderRights rights = OrderRights::of(record, m_session);
    QPointer<OrderDetailsForm> form = new OrderDetailsForm(std::move(record), rights, m_session, this, this);
    co_await m_session.ui().showDialog(form);
    if (form)
        form->deleteLater();
}

QCoro::Task<void> OrdersController::saveOrder(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    QPointer<OrdersController> self(this);
    const Json body = form->saveBody();
    const QString path = orderPath(field(form->shownOrder(), "id"));
    std::optional<QString> failure;
    try {
        co_await m_session.api().request(path, QStringLiteral("PATCH"), body);
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_session.message(*failure);
        co_return;
    }
    if (form && form->isOpen())
        form->accept();
    co_await m_session.load();
}

QCoro::Task<void> OrdersController::pickDueDay(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    const QDate initial = form->dueDay().value_or(m_today());
    const auto picked = co_await m_session.ui().pickDate(initial, QDate(2020, 1, 1), QDate(2100, 1, 1),
                                                         QStringLiteral("Prazo previsto para entrega"));
    if (form && picked)
        form->setDueDay(*picked);
}

QCoro::Task<void> OrdersController::refreshShownOrder(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    QPointer<OrdersController> self(this);
    const QString path = orderPath(field(form->shownOrder(), "id"));
    try {
        const Json fresh = co_await m_session.api().request(path);
        if (self && form)
            form->mergeShownOrder(fresh);
    } catch (const std::exception&) {
        // The dialog keeps what it shows; the operation before already told the outcome.
    }
}

QCoro::Task<void> OrdersController::claimFromDialog(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    QPointer<OrdersController> self(this);
    co_await claimWorkOrder(form->shownOrder());
    if (self)
        co_await refreshShownOrder(form);
}

QCoro::Task<void> OrdersController::reassignFromDialog(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    QPointer<OrdersController> self(this);
    co_await reassignWorkOrder(form->shownOrder());
    if (self)
        co_await refreshShownOrder(form);
}

// --- photos -------------------------------------------------------------------------------------

QCoro::Task<std::vector<PickedFile>> OrdersController::selectOrderPhotos(int remaining) {
    QPointer<OrdersController> self(this);
    auto picked = co_await m_session.ui().pickImages();
    if (!self)
        co_return std::vector<PickedFile>{};
    PhotoSelection selection = selectPhotos(std::move(picked), remaining);
    for (const QString& text : selection.messages)
        m_session.message(text);
    co_return std::move(selection.accepted);
}

QCoro::Task<void> OrdersController::uploadOrderPhotos(Json orderId, std::vector<PickedFile> files) {
    QPointer<OrdersController> self(this);
    const QString path = orderPath(orderId, QStringLiteral("/photos"));
    for (const auto& file : files) {
        if (file.bytes.isEmpty())
            fail(QStringLiteral("Não foi possível ler ") + file.name + QStringLiteral("."));
        co_await m_session.api().request(path, QStringLiteral("POST"), photoUploadBody(file));
        if (!self)
            co_return;
    }
}

QCoro::Task<void> OrdersController::addPhotos(QPointer<OrderDetailsForm> form) {
    if (!form)
        co_return;
    QPointer<OrdersController> self(this);
    const Json id = field(form->shownOrder(), "id");
    const auto files = co_await selectOrderPhotos(freePhotoPlaces(form->shownOrder()));
    if (!self || files.empty())
        co_return;
    std::optional<QString> failure;
    try {
        co_await uploadOrderPhotos(id, files);
        if (!self)
            co_return;
        const Json fresh = co_await m_session.api().request(orderPath(id));
        if (!self)
            co_return;
        if (form)
            form->setPhotos(field(fresh, "photos"));
        co_await m_session.load();
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (self && failure)
        m_session.message(QStringLiteral("Não foi possível adicionar as fotos: ") + *failure);
}

QCoro::Task<void> OrdersController::showOrderPhoto(Json orderId, Json photo) {
    QPointer<OrdersController> self(this);
    QImage image;
    std::optional<QString> failure;
    try {
        const Json answer = co_await m_session.api().request(
            orderPath(orderId, QStringLiteral("/photos/") + textForm(field(photo, "id"))));
        const QString data = textOrEmpty(field(answer, "data_base64"));
        const auto decoded =
            QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            fail(QStringLiteral("A foto recebida não está em base64."));
        // A payload that is no picture would open an empty dialog; say so instead.
        if (!image.loadFromData(*decoded))
            fail(QStringLiteral("A foto recebida não é uma imagem."));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_session.message(QStringLiteral("Não foi possível abrir a foto: ") + *failure);
        co_return;
    }
    const Json& name = field(photo, "filename");
    PhotoForm form(name.is_null() ? QStringLiteral("Foto da OS") : textForm(name), image);
    co_await m_session.ui().showDialog(&form);
}

// --- assignment ---------------------------------------------------------------------------------

QCoro::Task<void> OrdersController::claimWorkOrder(Json order) {
    QPointer<OrdersController> self(this);
    std::optional<QString> failure;
    try {
        co_await m_session.api().request(orderPath(field(order, "id"), QStringLiteral("/claim")),
                                         QStringLiteral("POST"), Json::object());
        if (!self)
            co_return;
        co_await m_session.load();
    } catch (const std::exception& error) {
        failure = stripException(errorText(error));
    }
    if (!self)
        co_return;
    m_session.message(failure ? *failure
                              : QStringLiteral("OS #") + textForm(field(order, "number")) +
                                    QStringLiteral(" atribuída a você."));
}

QCoro::Task<void> OrdersController::reassignWorkOrder(Json order) {
    QPointer<OrdersController> self(this);
    std::optional<QString> failure;
    try {
        const Json users = co_await m_session.api().request(QStringLiteral("/users"));
        if (!self)
            co_return;
        std::vector<Json> technicians;
        QStringList options{QStringLiteral("Deixar sem técnico")};
        if (users.is_array()) {
            for (const auto& user : users) {
                if (field(user, "active") == Json(true) && field(user, "role") == Json("technician")) {
                    technicians.push_back(field(user, "id"));
                    options << textForm(field(user, "username"));
                }
            }
        }
        ChoiceForm form(QStringLiteral("Atribuir técnico à OS #") + textForm(field(order, "number")),
                        options);
        const bool chosen = co_await m_session.ui().showDialog(&form);
        if (!self || !chosen || form.chosen() < 0)
            co_return;
        const bool none = form.chosen() == 0;
        const Json body{{"user_id", none ? Json() : technicians[static_cast<size_t>(form.chosen() - 1)]}};
        co_await m_session.api().request(orderPath(field(order, "id"), QStringLiteral("/assignment")),
                                         QStringLiteral("PATCH"), body);
        if (!self)
            co_return;
        co_await m_session.load();
        if (!self)
            co_return;
        m_session.message(none ? QStringLiteral("OS voltou para a fila sem técnico.")
                               : QStringLiteral("Técnico atribuído à OS."));
    } catch (const std::exception& error) {
        failure = stripException(errorText(error));
    }
    if (self && failure)
        m_session.message(*failure);
}

// --- tracking -----------------------------------------------------------------------------------

QCoro::Task<QString> OrdersController::getTrackingUrl(Json order) {
    const Json answer =
        co_await m_session.api().request(orderPath(field(order, "id"), QStringLiteral("/tracking-link")),
                                         QStringLiteral("POST"), Json::object());
    const QString url = textOrEmpty(field(answer, "tracking_url"));
    if (url.isEmpty())
        fail(QStringLiteral("A API não retornou o link de acompanhamento."));
    co_return url;
}

QCoro::Task<void> OrdersController::shareOrderTracking(Json order) {
    QPointer<OrdersController> self(this);
    std::optional<QString> failure;
    try {
        const QString link = co_await getTrackingUrl(order);
        if (!self)
            co_return;
        const QString text = trackingMessage(order, link);
        const Json* customer = customerOf(order, m_session.customers());
        const QString number = normalizePhone(customer ? textOrEmpty(field(*customer, "phone")) : QString());
        if (number.isEmpty())
            fail(QStringLiteral("Cadastre o telefone do cliente para abrir o WhatsApp."));
        if (!m_session.ui().openUrl(whatsAppLink(number, text)))
            fail(QStringLiteral("Não foi possível abrir o WhatsApp neste dispositivo."));
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (self && failure)
        m_session.message(QStringLiteral("Não foi possível preparar o compartilhamento: ") + *failure);
}

// --- QML entry points ---------------------------------------------------------------------------

void OrdersController::startShowOrder(int sourceIndex) {
    if (const Json* order = orderAt(sourceIndex))
        showOrder(*order);
}

void OrdersController::startChangeStatus(int sourceIndex, const QString& menuEntry) {
    if (const Json* order = orderAt(sourceIndex))
        changeStatus(*order, OrdersViewModel::statusForMenuEntry(menuEntry));
}

void OrdersController::startClaim(int sourceIndex) {
    if (const Json* order = orderAt(sourceIndex))
        claimWorkOrder(*order);
}

void OrdersController::startReassign(int sourceIndex) {
    if (const Json* order = orderAt(sourceIndex))
        reassignWorkOrder(*order);
}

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
void OrdersController::startShowOrderPhoto(Json orderId, Json photo) {
    showOrderPhoto(std::move(orderId), std::move(photo));
}
void OrdersController::startShareOrderTracking(Json order) {
    shareOrderTracking(std::move(order));
}

} // namespace kd
