#include "shell/application.h"

#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "app/tabs.h"
#include "orders/orders_controller.h"
#include "orders/new_order.h"
#include "registry/registry_controller.h"

#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QtQml/qqml.h>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KovraDunelPlugin)

namespace kd {

void prepareQml(QQmlApplicationEngine& engine, HomeScreenState& session, QmlUi& ui) {
    static const bool styled = [] {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/KovraDunel/fonts/MaterialIcons-Regular.ttf")) < 0)
        qWarning("icon font: could not load MaterialIcons-Regular.ttf from the resources");
    qmlRegisterUncreatableMetaObject(Screen::staticMetaObject, "KovraDunel", 1, 0, "Screen",
                                     QStringLiteral("Screen holds only the tab and content enums."));
    engine.rootContext()->setContextProperty(QStringLiteral("session"), &session);
    engine.rootContext()->setContextProperty(QStringLiteral("qmlUi"), &ui);
    installControllers(engine, session);
}

void installControllers(QQmlApplicationEngine& engine, HomeScreenState& session) {
    // One controller per subsystem, owned by the session and named for QML here.
    auto* orders = new OrdersController(session);
    engine.rootContext()->setContextProperty(QStringLiteral("orders"), orders);
    auto* registry = new RegistryController(session);
    registry->registerActions();
    engine.rootContext()->setContextProperty(QStringLiteral("registry"), registry);
    registry->setOrderOpener([orders](Json order) { orders->showOrder(std::move(order)); });
    auto* newOrder = new NewOrderController(
        session, *registry,
        {[orders](int remaining) { return orders->selectOrderPhotos(remaining); },
         [orders](Json id, std::vector<PickedFile> files) { return orders->uploadOrderPhotos(id, std::move(files)); }});
    newOrder->registerAction();
}

QString mainQmlUrl() { return QStringLiteral("qrc:/KovraDunel/Main.qml"); }

} // namespace kd
