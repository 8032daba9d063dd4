#pragma once

#include "app/ui.h"
#include "common/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace kd {

class HomeScreenState;
class NewOrderForm;
class CustomerDirectory;

// Picking and uploading an order's photos, as the work orders subsystem does them.
struct OrderPhotoService {
    // The accepted picked files, at most `remaining`; the picker shows its own messages.
    std::function<QCoro::Task<std::vector<PickedFile>>(int remaining)> select;
    // Uploads the files one by one; throws at the first failure.
    std::function<QCoro::Task<void>(Json orderId, std::vector<PickedFile> files)> upload;
};

// "Nova ordem": the new work order form with its customer and equipment pickers, the creation and
// the photo upload. Customers and equipment are registered and edited through the directory. Owned by
// the session.
class NewOrderController : public QObject {
    Q_OBJECT
public:
    NewOrderController(HomeScreenState& session, CustomerDirectory& customers, OrderPhotoService photos);

    // The work orders tab's creation button.
    void registerAction();

    QCoro::Task<void> addOrder();

    // --- the form's buttons; each applies its result only while the form is open -------------
    QCoro::Task<void> pickCustomer(QPointer<NewOrderForm> form);
    QCoro::Task<void> registerCustomer(QPointer<NewOrderForm> form);
    QCoro::Task<void> editCustomer(QPointer<NewOrderForm> form);
    QCoro::Task<void> pickEquipment(QPointer<NewOrderForm> form);
    QCoro::Task<void> editEquipment(QPointer<NewOrderForm> form);
    QCoro::Task<void> pickDueDay(QPointer<NewOrderForm> form);
    QCoro::Task<void> pickPhotos(QPointer<NewOrderForm> form);

    Q_INVOKABLE void startAddOrder();

private:
    HomeScreenState& m_session;
    CustomerDirectory& m_customers;
    OrderPhotoService m_photos;
};

} // namespace kd
