#pragma once

#include "app/dialog_form.h"
#include "app/ui.h"
#include "common/json.h"
#include "common/record_list.h"
#include "common/search.h"

#include <QDate>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace kd {

class HomeScreenState;
class NewOrderController;

// The new work order form. The customer and equipment it shows are looked up in the session's
// lists on every change of them; the buttons that open other dialogs start operations of the
// controller, which apply their results only while this form is still open.
class NewOrderForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString customerName READ customerName NOTIFY changed)
    Q_PROPERTY(QString customerPhone READ customerPhone NOTIFY changed)
    Q_PROPERTY(bool customerShown READ customerShown NOTIFY changed)
    Q_PROPERTY(QString customerButtonText READ customerButtonText NOTIFY changed)
    Q_PROPERTY(bool canAddCustomer READ canAddCustomer CONSTANT)
    Q_PROPERTY(bool canEditCustomer READ canEditCustomer NOTIFY changed)
    Q_PROPERTY(QString equipmentText READ equipmentText NOTIFY changed)
    Q_PROPERTY(bool equipmentShown READ equipmentShown NOTIFY changed)
    Q_PROPERTY(QString equipmentButtonText READ equipmentButtonText NOTIFY changed)
    Q_PROPERTY(bool equipmentButtonEnabled READ equipmentButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool canEditEquipment READ canEditEquipment NOTIFY changed)
    Q_PROPERTY(kd::FormField* complaint READ complaint CONSTANT)
    Q_PROPERTY(kd::FormField* accompaniedItems READ accompaniedItems CONSTANT)
    Q_PROPERTY(kd::FormField* password READ password CONSTANT)
    Q_PROPERTY(bool noPassword READ noPassword WRITE setNoPassword NOTIFY changed)
    Q_PROPERTY(QString dueButtonText READ dueButtonText NOTIFY changed)
    Q_PROPERTY(QString photosButtonText READ photosButtonText NOTIFY changed)
    Q_PROPERTY(QStringList photoNames READ photoNames NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static constexpr int maxPhotos = 10;

    struct Rights {
        bool manageCustomers = false;
        bool manageEquipment = false;
    };
    NewOrderForm(HomeScreenState& session, NewOrderController* controller, Rights rights,
                 QObject* parent = nullptr);

    // --- state ----------------------------------------------------------------------------------
    const std::optional<Json>& chosenCustomerId() const { return m_chosenCustomerId; }
    const std::optional<Json>& chosenEquipmentId() const { return m_chosenEquipmentId; }
    bool noEquipmentConfirmed() const { return m_noEquipmentConfirmed; }
    bool noPassword() const { return m_noPassword; }
    void setNoPassword(bool noPassword);
    const std::optional<QDate>& dueDay() const { return m_dueDay; }
    const std::vector<PickedFile>& chosenPhotos() const { return m_photos; }
    FormField* complaint() const { return m_complaint; }
    FormField* accompaniedItems() const { return m_accompanied; }
    FormField* password() const { return m_password; }
    const Rights& rights() const { return m_rights; }

    // Choosing a customer resets the equipment choice, a confirmed "no equipment" included.
    void chooseCustomer(Json id);
    void chooseEquipment(Json id);
    void confirmNoEquipment();
    void clearEquipment();
    void setDueDay(QDate day);
    // Adds the first free places' worth of files; true when some did not fit.
    bool addPhotos(std::vector<PickedFile> files);
    Q_INVOKABLE void removePhoto(int index);

    // The records shown: the customer with the chosen id, the equipment with the chosen id that
    // belongs to that customer.
    const Json* shownCustomer() const;
    const Json* shownEquipment() const;

    // --- what the form draws ------------------------------------------------------------------
    QString customerName() const;
    QString customerPhone() const;
    bool customerShown() const { return shownCustomer() != nullptr; }
    QString customerButtonText() const;
    bool canAddCustomer() const { return m_rights.manageCustomers; }
    bool canEditCustomer() const { return customerShown() && m_rights.manageCustomers; }
    QString equipmentText() const;
    bool equipmentShown() const { return shownEquipment() != nullptr; }
    QString equipmentButtonText() const;
    bool equipmentButtonEnabled() const { return m_chosenCustomerId.has_value(); }
    bool canEditEquipment() const { return equipmentShown() && m_rights.manageEquipment; }
    QString dueButtonText() const;
    QString photosButtonText() const;
    QStringList photoNames() const;

    // Operations started from the form and not finished yet (a picker, a registration).
    bool busy() const { return m_busy > 0; }
    void beginOperation();
    void endOperation();

    // The POST /work-orders body, keys in the backend's order.
    Json body() const;

    // --- buttons --------------------------------------------------------------------------------
    Q_INVOKABLE void pickCustomer();
    Q_INVOKABLE void registerCustomer();
    Q_INVOKABLE void editCustomer();
    Q_INVOKABLE void pickEquipment();
    Q_INVOKABLE void editEquipment();
    Q_INVOKABLE void pickDueDay();
    Q_INVOKABLE void pickPhotos();
    // "Criar": the customer, the due day and the password are checked while the form stays open.
    void submit() override;

signals:
    void changed();
    void busyChanged();

private:
    HomeScreenState& m_session;
    QPointer<NewOrderController> m_controller;
    Rights m_rights;
    std::optional<Json> m_chosenCustomerId;
    std::optional<Json> m_chosenEquipmentId;
    bool m_noEquipmentConfirmed = false;
    bool m_noPassword = false;
    std::optional<QDate> m_dueDay;
    std::vector<PickedFile> m_photos;
    FormField* m_complaint;
    FormField* m_accompanied;
    FormField* m_password;
    int m_busy = 0;
};

// "Selecionar cliente": the first 30 customers that match the typed text.
class CustomerPickerForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY resultsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY resultsChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)
public:
    static constexpr int maxRows = 30;

    explicit CustomerPickerForm(const std::vector<Json>& customers, QObject* parent = nullptr);
    explicit CustomerPickerForm(const RecordList& customers, QObject* parent = nullptr)
        : CustomerPickerForm(customers.toVector(), parent) {}

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // name, subtitle (phone and document, non-blank, joined by " • ").
    QVariantList rows() const { return m_rows; }
    // The centred text in place of the list; empty while rows are shown.
    QString emptyText() const;

    Q_INVOKABLE void choose(int row);
    const std::optional<Json>& chosenId() const { return m_chosenId; }

    // The row the arrow keys marked (-1: none; a new search marks none). ↓ and ↑ move it within the
    // rows; Enter chooses it, or the only row when none is marked.
    int currentRow() const { return m_currentRow; }
    Q_INVOKABLE void moveCurrent(int step);
    Q_INVOKABLE void chooseCurrent();

signals:
    void resultsChanged();
    void currentRowChanged();

private:
    void search();

    std::vector<Json> m_customers;
    std::vector<SearchKey> m_keys;
    QString m_searchText;
    QVariantList m_rows;
    std::vector<size_t> m_matches;
    std::optional<Json> m_chosenId;
    int m_currentRow = -1;
};

// "Selecionar equipamento": the chosen customer's equipment, taken when the picker opens.
class EquipmentPickerForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY resultsChanged)
    Q_PROPERTY(bool canRegister READ canRegister CONSTANT)
public:
    enum class Answer { Cancelled, Chosen, NoEquipment, RegisterNew };

    EquipmentPickerForm(const std::vector<Json>& equipment, const Json& customerId, bool canRegister,
                        QObject* parent = nullptr);
    EquipmentPickerForm(const RecordList& equipment, const Json& customerId, bool canRegister,
                        QObject* parent = nullptr)
        : EquipmentPickerForm(equipment.toVector(), customerId, canRegister, parent) {}

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    // title, subtitle ("Série: …" or empty).
    QVariantList rows() const { return m_rows; }
    bool canRegister() const { return m_canRegister; }

    Q_INVOKABLE void choose(int row);
    Q_INVOKABLE void continueWithoutEquipment();
    Q_INVOKABLE void registerForCustomer();

    Answer answer() const { return m_answer; }
    const Json& chosenId() const { return m_chosenId; }

signals:
    void resultsChanged();

private:
    void search();

    std::vector<Json> m_equipment;
    std::vector<SearchKey> m_keys;
    bool m_canRegister;
    QString m_searchText;
    QVariantList m_rows;
    std::vector<size_t> m_matches;
    Answer m_answer = Answer::Cancelled;
    Json m_chosenId;
};

// The equipment box's text for a record: kind, brand and model that are not blank, joined by spaces.
QString equipmentDescription(const Json& record);

} // namespace kd
