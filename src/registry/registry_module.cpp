/*
 * Creates the registry controller on the session, registers its actions, hands it to QML, and then
 * registers the tab views and dialogs by name.
 */
#include "registry/registry_module.h"

#include "app/subsystem.h"
#include "registry/registry_controller.h"

namespace kd {

RegistryController* installRegistry(SubsystemSetup& setup) {
    auto* registry = new RegistryController(setup.session);
    registry->registerActions();
    setup.provideToQml(registry);
    MainScreen& screen = setup.screen();
    screen.registerTabView(CustomersTab, QStringLiteral("CustomersView"));
    screen.registerTabView(EquipmentTab, QStringLiteral("EquipmentView"));
    screen.registerTabView(ServicesTab, QStringLiteral("ServicesView"));
    // The same four names are passed to DialogForm by the form constructors, so a renamed dialog
    // has to change in both places.
    screen.registerDialogs({QStringLiteral("CustomerDialog"), QStringLiteral("EquipmentDialog"),
                            QStringLiteral("ServiceDialog"), QStringLiteral("ServiceDeactivationDialog")});
    return registry;
}

} // namespace kd
