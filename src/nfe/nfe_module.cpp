/*
 * Builds the NF-e controller on the session, registers its operations, hands it to QML and names
 * the tab view and the three dialogs that belong to it.
 */
#include "nfe/nfe_module.h"

#include "app/subsystem.h"
#include "nfe/nfe_controller.h"

namespace kd {

NfeController* installNfe(SubsystemSetup& setup) {
    auto* nfe = new NfeController(setup.session);
    nfe->registerOperations();
    setup.provideToQml(nfe);
    MainScreen& screen = setup.screen();
    screen.registerTabView(InvoicesTab, QStringLiteral("InvoicesView"));
    screen.registerDialogs({QStringLiteral("NfeReviewDialog"), QStringLiteral("InvoiceDialog"),
                            QStringLiteral("InvoiceLineDialog")});
    return nfe;
}

} // namespace kd
