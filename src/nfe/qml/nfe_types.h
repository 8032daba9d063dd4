/*
 * Binds the C++ types of the invoice import to QML names through foreign wrappers. QML gets the
 * controller as the singleton Invoices, can name the field, card and form types but not create
 * them, and sees a table line as a value type.
 */
#pragma once

// The incoming-invoice subsystem's C++ types as the QML module KovraDunel knows them (see
// qml/app_types.h).

#include "nfe/nfe_controller.h"
#include "nfe/nfe_forms.h"
#include "qml/app_types.h"

namespace kd {

// The NF-e history tab: Invoices.invoicesView, Invoices.startShowInvoice(row).
struct InvoicesForeign {
    Q_GADGET
    QML_FOREIGN(kd::NfeController)
    QML_NAMED_ELEMENT(Invoices)
    QML_SINGLETON
public:
    // The QML engine calls this factory instead of constructing a controller, so QML works with
    // the instance provided for its engine.
    static NfeController* create(QQmlEngine* engine, QJSEngine*) {
        return qmlsingleton::provided<NfeController>(engine);
    }
};

struct NfeFieldForeign {
    Q_GADGET
    QML_FOREIGN(kd::NfeField)
    QML_NAMED_ELEMENT(NfeField)
    QML_UNCREATABLE("Fields belong to their form.")
};

// Naming the type lets QML compare a card's kind with Matched, Repeated and NewProduct instead of
// bare numbers.
struct NfeLineCardForeign {
    Q_GADGET
    QML_FOREIGN(kd::NfeLineCard)
    QML_NAMED_ELEMENT(NfeLineCard)
    QML_UNCREATABLE("Cards belong to their form.")
};

struct NfeReviewFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::NfeReviewForm)
    QML_NAMED_ELEMENT(NfeReviewForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct InvoiceFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::InvoiceForm)
    QML_NAMED_ELEMENT(InvoiceForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct InvoiceLineFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::InvoiceLineForm)
    QML_NAMED_ELEMENT(InvoiceLineForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

// A line of an imported invoice.
struct InvoiceLineRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::InvoiceLineRow)
    QML_VALUE_TYPE(invoiceLineRow)
};

} // namespace kd
