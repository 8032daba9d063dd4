#pragma once

#include "app/dialog_form.h"
#include "common/json.h"

#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace kd {

// An order of the customer in the customer dialog: its number, status and equipment, complaint.
struct CustomerOrderRow {
    Q_GADGET
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
public:
    QString badge;
    QString title;
    QString subtitle;
};

// The customer details dialog: five fields, editable only with the manage right, the customer's
// equipment and first orders. A tap on an order row closes the dialog without saving.
class CustomerForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QVariantList fields READ fieldObjects CONSTANT)
    Q_PROPERTY(bool canManage READ canManage CONSTANT)
    Q_PROPERTY(QVariantList equipmentRows READ equipmentRows CONSTANT)
    Q_PROPERTY(QVariantList orderRows READ orderRows CONSTANT)
public:
    static constexpr int maxOrders = 8;

    CustomerForm(const Json& customer, bool canManage, const std::vector<Json>& equipment,
                 const std::vector<Json>& orders, QObject* parent = nullptr);

    QVariantList fieldObjects() const { return fieldList(m_fields); }
    const QList<FormField*>& fields() const { return m_fields; }
    bool canManage() const { return m_canManage; }
    QVariantList equipmentRows() const { return m_equipmentRows; }
    QVariantList orderRows() const { return m_orderRows; }
    // The orders listed, at most eight, in session order.
    const std::vector<Json>& orders() const { return m_orders; }

    // name, document, phone, email, address: the texts as typed.
    Json body() const;

    // Closes without saving and remembers the order to open next.
    Q_INVOKABLE void openOrder(int row);
    const std::optional<Json>& chosenOrder() const { return m_chosenOrder; }

private:
    QList<FormField*> m_fields;
    bool m_canManage;
    QVariantList m_equipmentRows;
    QVariantList m_orderRows;
    std::vector<Json> m_orders;
    std::optional<Json> m_chosenOrder;
};

// Equipment details (editing a record) or new equipment (for the first customer, a chosen one, or
// the customer given by the caller, shown read-only).
class EquipmentForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QVariantList fields READ fieldObjects CONSTANT)
    Q_PROPERTY(QStringList customerNames READ customerNames CONSTANT)
    Q_PROPERTY(int customerIndex READ customerIndex WRITE setCustomerIndex NOTIFY customerChanged)
    Q_PROPERTY(bool customerLocked READ customerLocked CONSTANT)
    Q_PROPERTY(QString lockedCustomerName READ lockedCustomerName CONSTANT)
    Q_PROPERTY(bool canManage READ canManage CONSTANT)
    Q_PROPERTY(bool creating READ creating CONSTANT)
    Q_PROPERTY(QString dismissText READ dismissText CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
public:
    // Details of an existing record.
    EquipmentForm(const Json& record, const std::vector<Json>& customers, bool canManage,
                  QObject* parent = nullptr);
    // New equipment; `customers` must not be empty.
    EquipmentForm(const std::vector<Json>& customers, std::optional<qint64> initialCustomerId,
                  QObject* parent = nullptr);

    QVariantList fieldObjects() const { return fieldList(m_fields); }
    const QList<FormField*>& fields() const { return m_fields; }
    QStringList customerNames() const { return m_customerNames; }
    // Position of the chosen customer among the customers; -1 when none of them has its id.
    int customerIndex() const;
    void setCustomerIndex(int index);
    bool customerLocked() const { return m_customerLocked; }
    QString lockedCustomerName() const { return m_lockedCustomerName; }
    bool canManage() const { return m_canManage; }
    bool creating() const { return m_creating; }
    QString dismissText() const;
    QString confirmText() const;
    const Json& chosenCustomer() const { return m_chosenCustomer; }

    // Creation: customer_id, kind, brand, model, serial_number. Update: the same and notes.
    Json body() const;

    // "Salvar": a record whose type, brand, model and serial number are all blank is not sent; the
    // dialog stays open with `blankText` in the message bar.
    static const QString blankText;
    bool isBlank() const;
    void submit() override;

signals:
    void customerChanged();

private:
    void addFields(const Json& record);

    QList<FormField*> m_fields;
    std::vector<Json> m_customerIds;
    QStringList m_customerNames;
    Json m_chosenCustomer;
    bool m_customerLocked = false;
    QString m_lockedCustomerName;
    bool m_canManage = true;
    bool m_creating = true;
};

// The service editor. "Salvar" validates while the dialog stays open: an invalid name or price
// keeps the typed values and asks for a correction.
class ServiceForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QVariantList fields READ fieldObjects CONSTANT)
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    static const QString invalidText;

    // Without a record: a new service.
    explicit ServiceForm(const std::optional<Json>& service, QObject* parent = nullptr);

    QVariantList fieldObjects() const { return fieldList(m_fields); }
    const QList<FormField*>& fields() const { return m_fields; }
    bool editing() const { return m_editing; }
    bool active() const { return m_active; }
    void setActive(bool active);

    // name, description, category (trimmed), unit_price (two decimals), active; none when the name
    // is shorter than 2 characters or the price is not a number at least zero.
    std::optional<Json> body() const;

    void submit() override;

signals:
    void activeChanged();

private:
    QList<FormField*> m_fields;
    bool m_editing;
    bool m_active;
};

// "Desativar serviço?" with "Cancelar" and "Desativar".
class ServiceDeactivationForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    explicit ServiceDeactivationForm(const Json& service, QObject* parent = nullptr);
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// A value put into an edit field: its text form, or empty when missing or null.
QString editText(const Json& value);

} // namespace kd
