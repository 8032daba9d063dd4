#include "shell/application.h"

#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "nfe/nfe_controller.h"
#include "orders/new_order.h"
#include "orders/orders_controller.h"
#include "qml/app_types.h"
#include "registry/registry_controller.h"
#include "reports/reports_controller.h"
#include "stock/stock_controller.h"
#include "team/team_controller.h"
#include "update/update_controller.h"

#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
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
    provideToQml(engine, &session);
    provideToQml(engine, &ui);
    installControllers(engine, session);
}

void installControllers(QQmlApplicationEngine& engine, HomeScreenState& session) {
    // One controller per subsystem, owned by the session and handed to QML as its singleton here.
    auto* orders = new OrdersController(session);
    provideToQml(engine, orders);
    auto* registry = new RegistryController(session);
    registry->registerActions();
    provideToQml(engine, registry);
    registry->setOrderOpener([orders](Json order) { orders->showOrder(std::move(order)); });
    auto* newOrder =
        new NewOrderController(session, *registry,
                               {[orders](int remaining) { return orders->selectOrderPhotos(remaining); },
                                [orders](Json id, std::vector<PickedFile> files) {
                                    return orders->uploadOrderPhotos(id, std::move(files));
                                }});
    newOrder->registerAction();
    auto* stock = new StockController(session);
    stock->registerOperations();
    provideToQml(engine, stock);
    auto* nfe = new NfeController(session);
    nfe->registerOperations();
    provideToQml(engine, nfe);
    provideToQml(engine, new ReportsController(session));
    auto* team = new TeamController(session);
    team->registerOperations();
}

void checkForUpdatesAfterFirstFrame(QQuickWindow& window, HomeScreenState& session) {
    auto* updates = new UpdateController(session, UpdatePlatform::real());
    // The window may draw on its own thread: the check starts on the session's, after the first frame.
    QObject::connect(&window, &QQuickWindow::frameSwapped, updates, &UpdateController::startCheck,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

QString mainQmlUrl() {
    return QStringLiteral("qrc:/KovraDunel/Main.qml");
}

} // namespace kd
