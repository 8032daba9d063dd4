/*
 * Puts the stock tab in place: a controller built on the session registers its operations and is
 * exposed to QML, then the main screen learns the tab's view, its dialogs and its bar button.
 */
#include "stock/stock_module.h"

#include "app/subsystem.h"
#include "stock/stock_controller.h"

namespace kd {

StockController* installStock(SubsystemSetup& setup) {
    auto* stock = new StockController(setup.session);
    stock->registerOperations();
    setup.provideToQml(stock);
    MainScreen& screen = setup.screen();
    screen.registerTabView(StockTab, QStringLiteral("ProductsView"));
    screen.registerDialogs({QStringLiteral("ProductDialog"), QStringLiteral("ProductActivationDialog"),
                            QStringLiteral("MovementDialog"), QStringLiteral("CompanySettingsDialog")});
    // The button names its action by operation identifier, not by a callback.
    screen.registerBarButton({StockController::settingsOperation, QStringLiteral("companySettingsButton"),
                              QStringLiteral("settings"), QStringLiteral("Configurações da empresa")});
    return stock;
}

} // namespace kd
