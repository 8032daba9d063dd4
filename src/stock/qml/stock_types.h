/*
 * Registers the stock controller and its dialog forms with QML without touching their own headers:
 * the wrapper structs carry the QML macros and point at the real classes. QML reaches the
 * controller as the singleton Stock; the form and field types can be named and read there but not
 * created, since C++ code makes them.
 */
#pragma once

// The stock subsystem's C++ types as the QML module KovraDunel knows them (see qml/app_types.h).

#include "qml/app_types.h"
#include "stock/stock_controller.h"
#include "stock/stock_forms.h"

namespace kd {

// The Estoque tab: Stock.productsView, Stock.startEditProduct(row), ...
struct StockForeign {
    Q_GADGET
    QML_FOREIGN(kd::StockController)
    QML_NAMED_ELEMENT(Stock)
    QML_SINGLETON
public:
    // The engine calls this when QML first uses Stock. It looks up the controller already provided
    // to that engine and creates none itself.
    static StockController* create(QQmlEngine* engine, QJSEngine*) {
        return qmlsingleton::provided<StockController>(engine);
    }
};

struct ProductFieldForeign {
    Q_GADGET
    QML_FOREIGN(kd::ProductField)
    QML_NAMED_ELEMENT(ProductField)
    QML_UNCREATABLE("Fields belong to their form.")
};

struct ProductFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ProductForm)
    QML_NAMED_ELEMENT(ProductForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct ProductActivationFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ProductActivationForm)
    QML_NAMED_ELEMENT(ProductActivationForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct MovementFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::MovementForm)
    QML_NAMED_ELEMENT(MovementForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct CompanySettingsFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::CompanySettingsForm)
    QML_NAMED_ELEMENT(CompanySettingsForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

} // namespace kd
