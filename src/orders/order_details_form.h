#pragma once

#include "app/dialog_form.h"
#include "common/json.h"

#include <QDate>
#include <QVariantList>

#include <optional>

namespace kd {

class HomeScreenState;
class OrdersController;

// What the signed-in user may see and change on one order, worked out once when the dialog opens.
struct OrderRights {
    bool canEditIntake = false;
    bool canEditTechnical = false;
    bool canViewTechnical = false;
    // Parts and services: seen with orders.view_items and by whoever may manage them on this order
    // (the backend shows them to both); no action is offered on lines the user cannot see.
    bool canViewItems = false;
    bool canManageItems = false;
    bool canManagePhotos = false;
    bool canReadPassword = false;

    static OrderRights of(const Json& order, const HomeScreenState& session);
};

// The work order details dialog (OrderDetailsDialog.qml): the shown record, the typed texts, the
// rights and every visible/enabled rule of its layout.
class OrderDetailsForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString complaintText MEMBER m_complaintText NOTIFY textsChanged)
    Q_PROPERTY(QString accompaniedItemsText MEMBER m_accompaniedItemsText NOTIFY textsChanged)
    Q_PROPERTY(QString passwordText READ passwordText WRITE setPasswordText NOTIFY textsChanged)
    Q_PROPERTY(QString diagnosisText MEMBER m_diagnosisText NOTIFY textsChanged)
    Q_PROPERTY(QString solutionText MEMBER m_solutionText NOTIFY textsChanged)
    Q_PROPERTY(QString observationsText MEMBER m_observationsText NOTIFY textsChanged)
    Q_PROPERTY(bool noPassword READ noPassword WRITE setNoPassword NOTIFY textsChanged)
    Q_PROPERTY(bool passwordVisible READ passwordVisible NOTIFY textsChanged)
    Q_PROPERTY(QString dueButtonText READ dueButtonText NOTIFY dueDayChanged)

    Q_PROPERTY(bool intakeEnabled READ canEditIntake CONSTANT)
    Q_PROPERTY(bool sharedTextsEnabled READ sharedTextsEnabled CONSTANT)
    Q_PROPERTY(bool passwordShown READ canReadPassword CONSTANT)
    Q_PROPERTY(bool passwordEditable READ canEditTechnical CONSTANT)
    Q_PROPERTY(bool technicalShown READ canViewTechnical CONSTANT)
    Q_PROPERTY(bool technicalEnabled READ canEditTechnical CONSTANT)
    Q_PROPERTY(bool addPhotosShown READ canManagePhotos CONSTANT)
    Q_PROPERTY(bool saveShown READ saveShown CONSTANT)

    Q_PROPERTY(QString equipmentLine READ equipmentLine NOTIFY shownOrderChanged)
    Q_PROPERTY(bool maskedPasswordShown READ maskedPasswordShown NOTIFY shownOrderChanged)
    Q_PROPERTY(bool technicianRowShown READ technicianRowShown CONSTANT)
    Q_PROPERTY(QString technicianText READ technicianText NOTIFY shownOrderChanged)
    Q_PROPERTY(bool claimShown READ claimShown NOTIFY shownOrderChanged)
    Q_PROPERTY(QVariantList photos READ photos NOTIFY shownOrderChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY shownOrderChanged)
    Q_PROPERTY(bool addPartShown READ addPartShown CONSTANT)
    Q_PROPERTY(bool addServiceShown READ addServiceShown CONSTANT)
    Q_PROPERTY(QString itemsEmptyText READ itemsEmptyText CONSTANT)
public:
    OrderDetailsForm(Json order, OrderRights rights, const HomeScreenState& session,
                     OrdersController* controller = nullptr, QObject* parent = nullptr);

    const Json& shownOrder() const { return m_order; }
    const OrderRights& rights() const { return m_rights; }
    // Copies every key of a fresh copy of the order into the shown one; typed texts and rights stay.
    void mergeShownOrder(const Json& fresh);
    // Replaces only the shown order's photos (after an upload).
    void setPhotos(const Json& photos);

    // Typed state.
    QString complaintText() const { return m_complaintText; }
    QString accompaniedItemsText() const { return m_accompaniedItemsText; }
    QString passwordText() const { return m_passwordText; }
    void setPasswordText(const QString& text);
    QString diagnosisText() const { return m_diagnosisText; }
    QString solutionText() const { return m_solutionText; }
    QString observationsText() const { return m_observationsText; }
    void setText(const char* property, const QString& text) { setProperty(property, text); }
    bool noPassword() const { return m_noPassword; }
    void setNoPassword(bool on);
    bool passwordStored() const { return m_passwordStored; }
    bool passwordVisible() const { return m_passwordVisible; }
    Q_INVOKABLE void togglePasswordVisible();
    const std::optional<QDate>& dueDay() const { return m_dueDay; }
    void setDueDay(QDate day);

    // Layout rules.
    bool canEditIntake() const { return m_rights.canEditIntake; }
    bool canEditTechnical() const { return m_rights.canEditTechnical; }
    bool canViewTechnical() const { return m_rights.canViewTechnical; }
    bool canManagePhotos() const { return m_rights.canManagePhotos; }
    bool canReadPassword() const { return m_rights.canReadPassword; }
    bool sharedTextsEnabled() const { return m_rights.canEditIntake || m_rights.canEditTechnical; }
    bool saveShown() const { return sharedTextsEnabled(); }
    QString dueButtonText() const;
    QString equipmentLine() const;
    bool maskedPasswordShown() const;
    bool technicianRowShown() const { return m_technicianRow; }
    QString technicianText() const;
    bool claimShown() const;
    QVariantList photos() const;
    // One entry per item: title, subtitle, and whether its delete button is shown.
    QVariantList items() const;
    // "Adicionar peça do estoque": the inventory module, inventory.view and the items right.
    bool addPartShown() const { return m_addPart; }
    bool addServiceShown() const { return m_rights.canManageItems; }
    // Under "Peças e serviços" when no line is shown: none, or none the user may see.
    QString itemsEmptyText() const;
    // An item's delete button: the items right, and for a part also the inventory module.
    bool itemRemovable(const Json& item) const;

    // The PATCH body of "Salvar alterações": only the keys the rights allow, in their order.
    Json saveBody() const;

    // Actions of the dialog, run by the controller.
    Q_INVOKABLE void submit() override;
    Q_INVOKABLE void pickDueDay();
    Q_INVOKABLE void claim();
    Q_INVOKABLE void reassign();
    Q_INVOKABLE void addPhotos();
    Q_INVOKABLE void openPhoto(int index);
    Q_INVOKABLE void share();
    Q_INVOKABLE void addPart();
    Q_INVOKABLE void addService();
    Q_INVOKABLE void removeItem(int index);
    Q_INVOKABLE void previewPdf();
    Q_INVOKABLE void printPdf();

signals:
    void textsChanged();
    void dueDayChanged();
    void shownOrderChanged();

private:
    Json m_order;
    OrderRights m_rights;
    OrdersController* m_controller;
    bool m_technicianRow = false;
    bool m_canClaim = false;
    bool m_inventoryModule = false;
    bool m_addPart = false;
    QString m_complaintText;
    QString m_accompaniedItemsText;
    QString m_passwordText;
    QString m_diagnosisText;
    QString m_solutionText;
    QString m_observationsText;
    std::optional<QDate> m_dueDay;
    bool m_noPassword = false;
    bool m_passwordStored = false;
    bool m_passwordVisible = false;
};

} // namespace kd
