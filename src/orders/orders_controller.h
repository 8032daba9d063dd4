#pragma once

#include "app/operation.h"
#include "app/ui.h"
#include "common/json.h"
#include "orders/orders_tab_state.h"
#include "orders/orders_view_model.h"
#include "orders/work_order_pdf.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace kd {

class DialogForm;
class FontsFolder;
class HomeScreenState;
class OrderDetailsForm;
class WorkOrderPreviewForm;

// The work orders subsystem's operations: the list's status menu, the details dialog, photos,
// assignment, the tracking link, parts and services on an order, and the printed work order. Owned by the
// session; QML calls the start* entry points.
class OrdersController : public QObject {
    Q_OBJECT
    Q_PROPERTY(kd::OrdersViewModel* list READ list CONSTANT)
public:
    explicit OrdersController(HomeScreenState& session);

    OrdersViewModel* list() { return &m_list; }
    // The tab's search and filter, kept through sign-outs.
    OrdersTabState& tab() { return m_tab; }
    // Fixes "today" for the list and the dialog (tests).
    void setToday(OrdersViewModel::Today today);
    // Where the work order document reads its fonts; the system's fonts folder when none is set.
    void setFontsFolder(std::shared_ptr<const FontsFolder> fonts);

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<void> changeStatus(Json order, OrderStatus::Value status);
    QCoro::Task<void> showOrder(Json order);
    QCoro::Task<void> saveOrder(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> pickDueDay(QPointer<OrderDetailsForm> form);
    QCoro::Task<std::vector<PickedFile>> selectOrderPhotos(int remaining = 10);
    QCoro::Task<void> uploadOrderPhotos(Json orderId, std::vector<PickedFile> files);
    QCoro::Task<void> addPhotos(QPointer<OrderDetailsForm> form);
    // Progress shows in `from` (the dialog the photo was asked from) until the photo is ready.
    QCoro::Task<void> showOrderPhoto(Json orderId, Json photo, QPointer<DialogForm> from = {});
    QCoro::Task<void> claimWorkOrder(Json order);
    QCoro::Task<void> reassignWorkOrder(Json order);
    QCoro::Task<void> claimFromDialog(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> reassignFromDialog(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> refreshShownOrder(QPointer<OrderDetailsForm> form);
    QCoro::Task<QString> getTrackingUrl(Json order);
    QCoro::Task<void> shareOrderTracking(Json order);

    // Parts and services. Each completes with true when the line was booked or removed.
    QCoro::Task<bool> addOrderItem(Json order);
    QCoro::Task<bool> addServiceToOrder(Json order);
    QCoro::Task<bool> removeOrderItem(Json order, Json item);
    // The same from the details dialog, with its after-steps: the shown order refreshed after an
    // addition; after a removal the dialog closed, the lists reloaded and the order opened again.
    QCoro::Task<void> addPartFromDialog(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> addServiceFromDialog(QPointer<OrderDetailsForm> form);
    QCoro::Task<void> removeItemFromDialog(QPointer<OrderDetailsForm> form, int index);

    // The work order document: the tracking link asked for, the PDF built. On failure the message was
    // shown and the result is none.
    // The document is built off the UI thread; progress shows in `from` meanwhile.
    QCoro::Task<std::optional<WorkOrderPdf>> buildWorkOrderPdf(Json order, QString diagnosis,
                                                               QString solution, QString observations,
                                                               QPointer<DialogForm> from = {});
    QCoro::Task<void> printWorkOrder(Json order, QString diagnosis, QString solution, QString observations,
                                     QPointer<DialogForm> from = {});
    // Of two previews that overlap only the later one opens.
    QCoro::Task<void> previewWorkOrderPdf(Json order, QString diagnosis, QString solution,
                                          QString observations, QPointer<DialogForm> from = {});
    // The preview page's actions.
    QCoro::Task<void> printPreviewed(QPointer<WorkOrderPreviewForm> page);
    QCoro::Task<void> sharePreviewed(QPointer<WorkOrderPreviewForm> page);

    // --- entry points for QML: start an operation and return at once ------------------------
    // `row` is a row of the list model as shown (list()->model()).
    Q_INVOKABLE void startShowOrder(int row);
    Q_INVOKABLE void startChangeStatus(int row, kd::OrderStatus::Value status);
    Q_INVOKABLE void startClaim(int row);
    Q_INVOKABLE void startReassign(int row);
    void startSaveOrder(OrderDetailsForm* form);
    void startPickDueDay(OrderDetailsForm* form);
    void startClaimFromDialog(OrderDetailsForm* form);
    void startReassignFromDialog(OrderDetailsForm* form);
    void startAddPhotos(OrderDetailsForm* form);
    void startShowOrderPhoto(Json orderId, Json photo, DialogForm* from = nullptr);
    void startShareOrderTracking(Json order);
    void startAddPart(OrderDetailsForm* form);
    void startAddService(OrderDetailsForm* form);
    void startRemoveItem(OrderDetailsForm* form, int index);
    // With the dialog's order and the diagnosis, solution and observations as typed now.
    void startPreviewWorkOrder(OrderDetailsForm* form);
    void startPrintWorkOrder(OrderDetailsForm* form);
    void startPrintPreviewed(WorkOrderPreviewForm* page);
    void startSharePreviewed(WorkOrderPreviewForm* page);

private:
    const Json* orderAt(int row);
    // Adds a line with `add` from the details dialog and, when it was added and the dialog is still
    // open, shows the order fetched again.
    QCoro::Task<void> addFromDialog(QPointer<OrderDetailsForm> form,
                                    QCoro::Task<bool> (OrdersController::*add)(Json),
                                    QString refreshFailureLeadIn);

    HomeScreenState& m_session;
    Latest m_photoRuns;
    Latest m_previewRuns;
    OrdersTabState m_tab;
    OrdersViewModel m_list;
    OrdersViewModel::Today m_today;
    std::shared_ptr<const FontsFolder> m_fonts;
};

// "/work-orders/<id>" and its sub-paths.
QString orderPath(const Json& orderId, const QString& tail = {});

} // namespace kd
