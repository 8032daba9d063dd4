#pragma once

#include "app/ui.h"
#include "common/json.h"
#include "orders/orders_view_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <vector>

namespace kd {

class HomeScreenState;
class OrderDetailsForm;

// The work orders subsystem's operations: the list's status menu, the details dialog, photos,
// assignment and the tracking link. Owned by the session; QML calls the start* entry points.
class OrdersController : public QObject {
    Q_OBJECT
    Q_PROPERTY(kd::OrdersViewModel* list READ list CONSTANT)
public:
    explicit OrdersController(HomeScreenState& session);

    OrdersViewModel* list() { return &m_list; }
    // Fixes "today" for the list and the dialog (tests).
    void setToday(OrdersViewModel::Today today);

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<void> changeStatus(Json order, QString status);
    QCoro::Task<void> showOrder(Json order);
    QCoro::Task<void> saveOrder(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> pickDueDay(QPointer<OrderDetailsForm> form);
    QCoro::Task<std::vector<PickedFile>> selectOrderPhotos(int remaining = 10);
    QCoro::Task<void> uploadOrderPhotos(Json orderId, std::vector<PickedFile> files);
    QCoro::Task<void> addPhotos(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> showOrderPhoto(Json orderId, Json photo);
    QCoro::Task<void> claimWorkOrder(Json order);
    QCoro::Task<void> reassignWorkOrder(Json order);
    QCoro::Task<void> claimFromDialog(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> reassignFromDialog(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> refreshShownOrder(QPointer<OrderDetailsForm> form);
    QCoro::Task<QString> getTrackingUrl(Json order);
    QCoro::Task<void> shareOrderTracking(Json order);

    // --- entry points for QML: start an operation and return at once ------------------------
    // `row` is a row of the list model as shown (list()->model()).
    Q_INVOKABLE void startShowOrder(int row);
    Q_INVOKABLE void startChangeStatus(int row, const QString& menuEntry);
    Q_INVOKABLE void startClaim(int row);
    Q_INVOKABLE void startReassign(int row);
    void startSaveOrder(OrderDetailsForm* form);
    void startPickDueDay(OrderDetailsForm* form);
    void startClaimFromDialog(OrderDetailsForm* form);
    void startReassignFromDialog(OrderDetailsForm* form);
    void startAddPhotos(OrderDetailsForm* form);
    void startShowOrderPhoto(Json orderId, Json photo);
    void startShareOrderTracking(Json order);

private:
    const Json* orderAt(int row);

    HomeScreenState& m_session;
    OrdersViewModel m_list;
    OrdersViewModel::Today m_today;
};

// "/work-orders/<id>" and its sub-paths.
QString orderPath(const Json& orderId, const QString& tail = {});

} // namespace kd
