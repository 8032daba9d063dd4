#include "shell/application.h"

#include "app/home_screen_state.h"
#include "app/pdf_pages.h"
#include "app/qml_ui.h"
#include "app/subsystem.h"
#include "nfe/nfe_module.h"
#include "orders/orders_controller.h"
#include "orders/orders_module.h"
#include "qml/app_types.h"
#include "registry/registry_controller.h"
#include "registry/registry_module.h"
#include "reports/reports_module.h"
#include "shell/pdf_page_provider.h"
#include "stock/stock_module.h"
#include "team/team_module.h"
#include "update/update_controller.h"

#include <algorithm>

#include <QFontDatabase>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(KovraDunelPlugin)

namespace kd {

namespace {
// The wheel over a dialog opened over another dialog. Qt Quick 6.4 does not deliver the wheel to a
// modal dialog stacked on another one (the user editor over the users list, the work order preview
// over its order): the dialog below takes itself for the top one and blocks the turn, and none of the
// lists or forms on top scrolled. While two or more dialogs are open, a turn of the wheel over the one
// with the keyboard's focus scrolls the innermost list or form under the pointer that can still move
// that way (a notch, three lines; a touchpad, its pixels).
class StackedDialogWheel : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel)
            return false;
        auto* window = qobject_cast<QQuickWindow*>(watched);
        if (!window)
            return false;
        QQuickItem* top = topDialog(window);
        if (!top)
            return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF at = wheel->position();
        if (!QRectF(top->mapToScene(QPointF(0, 0)), top->size()).contains(at))
            return false;
        const qreal step = wheel->pixelDelta().y() != 0 ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0 * 72;
        for (QQuickItem* item = deepestAt(top, at); item && item != top; item = item->parentItem()) {
            if (item->inherits("QQuickFlickable") && scroll(item, -step))
                break;
        }
        wheel->accept();
        return true;
    }

private:
    // The dialog the user works in (the one with the keyboard's focus) when at least two are open.
    static QQuickItem* topDialog(QQuickWindow* window) {
        QList<QQuickItem*> dialogs;
        for (QQuickItem* child : window->contentItem()->childItems()) {
            if (!child->inherits("QQuickOverlay"))
                continue;
            for (QQuickItem* item : child->childItems()) {
                if (item->inherits("QQuickPopupItem") && item->isVisible())
                    dialogs << item;
            }
        }
        if (dialogs.size() < 2)
            return nullptr;
        QQuickItem* focused = window->activeFocusItem();
        for (QQuickItem* dialog : dialogs) {
            if (focused && (focused == dialog || dialog->isAncestorOf(focused)))
                return dialog;
        }
        return nullptr;
    }

    static QQuickItem* deepestAt(QQuickItem* item, QPointF scenePoint) {
        QList<QQuickItem*> children = item->childItems();
        std::stable_sort(children.begin(), children.end(),
                         [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            QQuickItem* child = *it;
            if (!child->isVisible() || !child->isEnabled())
                continue;
            if (child->contains(child->mapFromScene(scenePoint)))
                return deepestAt(child, scenePoint);
        }
        return item;
    }

    // Moves a flickable's content by `step` within its bounds; false when it cannot move that way.
    static bool scroll(QQuickItem* flickable, qreal step) {
        const qreal height = flickable->height();
        const qreal origin = flickable->property("originY").toReal();
        const qreal first = origin - flickable->property("topMargin").toReal();
        const qreal last = std::max(first, origin + flickable->property("contentHeight").toReal() +
                                               flickable->property("bottomMargin").toReal() - height);
        const qreal from = flickable->property("contentY").toReal();
        const qreal to = std::clamp(from + step, first, last);
        if (qFuzzyCompare(to + 1, from + 1))
            return false;
        flickable->setProperty("contentY", to);
        return true;
    }
};
} // namespace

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
    provideToQml(engine, &session.screen());
    // The pages of the PDF previews, drawn off the UI thread.
    engine.addImageProvider(QLatin1String(pdfPageProviderName), new PdfPageProvider);
    installControllers(engine, session);
    QCoreApplication::instance()->installEventFilter(new StackedDialogWheel(&engine));
}

void installControllers(QQmlApplicationEngine& engine, HomeScreenState& session) {
    // Each subsystem makes its controllers (owned by the session), registers its tab, dialogs and
    // operations on the main screen, and hands QML its singletons.
    SubsystemSetup setup{session, [&engine](QObject* object) { qmlsingleton::provide(engine, object); }};
    RegistryController* registry = installRegistry(setup);
    const OrdersModule orders = installOrders(setup, *registry);
    registry->setOrderOpener([opener = orders.orders](Json order) { opener->showOrder(std::move(order)); });
    installStock(setup);
    installNfe(setup);
    installReports(setup);
    installTeam(setup);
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
