#pragma once

#include "app/customer_directory.h"
#include "app/lists_seen.h"
#include "app/record_list_model.h"
#include "app/search_text.h"
#include "common/json.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kd {

class HomeScreenState;

// What the rows of the three lists show (RegistryCard.qml), one role per field.
enum class CustomerRole { Name, Subtitle, Count };
inline constexpr auto customerRoles = roleTable<CustomerRole>({"name", "subtitle"});
enum class EquipmentRole { Title, Subtitle, Count };
inline constexpr auto equipmentRoles = roleTable<EquipmentRole>({"title", "subtitle"});
enum class ServiceRole { Title, Subtitle, FirstLine, Description, Status, Active, Count };
inline constexpr auto serviceRoles =
    roleTable<ServiceRole>({"title", "subtitle", "firstLine", "description", "status", "active"});

// Customers, equipment and the service catalogue: the three tabs' lists and every operation on
// their records. Owned by the session; QML reaches it as the singleton Registry. Other subsystems reach
// its customers and equipment as a CustomerDirectory.
class RegistryController : public QObject, public CustomerDirectory {
    Q_OBJECT
    Q_PROPERTY(kd::RecordListModel* customersView READ customers CONSTANT)
    Q_PROPERTY(kd::RecordListModel* equipmentView READ equipment CONSTANT)
    Q_PROPERTY(kd::RecordListModel* servicesView READ services CONSTANT)
    // The three tabs' searches, kept through sign-outs.
    Q_PROPERTY(kd::SearchText* customerSearch READ customerSearch CONSTANT)
    Q_PROPERTY(kd::SearchText* equipmentSearch READ equipmentSearch CONSTANT)
    Q_PROPERTY(kd::SearchText* serviceSearch READ serviceSearch CONSTANT)
    Q_PROPERTY(bool canManageCustomers READ canManageCustomers NOTIFY rightsChanged)
    Q_PROPERTY(bool canManageEquipment READ canManageEquipment NOTIFY rightsChanged)
    Q_PROPERTY(bool canManageServices READ canManageServices NOTIFY rightsChanged)
    Q_PROPERTY(QString servicesEmptyText READ servicesEmptyText NOTIFY servicesEmptyTextChanged)
public:
    explicit RegistryController(HomeScreenState& session);

    // The tabs' creation buttons ("Novo cliente", "Novo equipamento", "Novo serviço").
    void registerActions();

    // Opens the work order details dialog; set by whoever owns that dialog.
    void setOrderOpener(std::function<void(Json)> opener) { m_openOrder = std::move(opener); }

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<void> showCustomer(Json customer) override;
    QCoro::Task<std::optional<Json>> addCustomer() override;
    QCoro::Task<void> showEquipment(Json record) override;
    // The id of the new record, or none (cancelled, no right, no customer, refused).
    QCoro::Task<std::optional<qint64>> addEquipment(std::optional<qint64> initialCustomerId = std::nullopt) override;
    // Without a record: a new service.
    QCoro::Task<void> editService(std::optional<Json> service = std::nullopt);
    QCoro::Task<void> deactivateService(Json service);

    // --- lists --------------------------------------------------------------------------------
    RecordListModel* customers() { return m_customers; }
    RecordListModel* equipment() { return m_equipment; }
    RecordListModel* services() { return m_services; }
    bool canManageCustomers() const;
    bool canManageEquipment() const;
    bool canManageServices() const;
    QString servicesEmptyText() const;

    // A copy of the first customer whose id equals the record's customer_id, or null.
    Json ownerOf(const Json& record) const;

    // --- entry points for QML: each starts an operation on a copy of the record ---------------
    // `row` is a row of the tab's list model as shown.
    Q_INVOKABLE void openCustomer(int row);
    Q_INVOKABLE void openEquipment(int row);
    Q_INVOKABLE void openService(int row);
    Q_INVOKABLE void startDeactivateService(int row);
    Q_INVOKABLE void startAddCustomer();
    Q_INVOKABLE void startAddEquipment();
    Q_INVOKABLE void startNewService();

signals:
    void rightsChanged();
    void servicesEmptyTextChanged();

public:
    SearchText* customerSearch() { return &m_customerSearch; }
    SearchText* equipmentSearch() { return &m_equipmentSearch; }
    SearchText* serviceSearch() { return &m_serviceSearch; }

private:
    void listsChanged();

    HomeScreenState& m_session;
    SearchText m_customerSearch;
    SearchText m_equipmentSearch;
    SearchText m_serviceSearch;
    RecordListModel* m_customers;
    RecordListModel* m_equipment;
    RecordListModel* m_services;
    // First position of each customer id in the session's customers, by the id's JSON text.
    std::map<std::string, size_t> m_ownerIndex;
    ListsSeen m_customersSeen{CustomersTab};
    // Equipment rows show and search their owner's name.
    ListsSeen m_equipmentSeen{EquipmentTab, CustomersTab};
    ListsSeen m_servicesSeen{ServicesTab};
    std::function<void(Json)> m_openOrder;
};

} // namespace kd
