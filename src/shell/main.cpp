#include "api/api_client.h"
#include "api/base_url.h"
#include "api/stores.h"
#include "shell/application.h"
#include "app/home_screen_state.h"
#include "app/language.h"
#include "app/qml_ui.h"

#include <QApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char* argv[]) {
    // A QApplication, not a QGuiApplication: the print dialog is a widget.
    QApplication app(argc, argv);
    // Everything the user reads is Brazilian Portuguese, Qt's own texts included.
    if (!kd::useBrazilianPortuguese())
        qWarning("Qt's Portuguese translations were not found; the toolkit's own texts stay in English.");
    QApplication::setApplicationName(QStringLiteral("Kovra Dunel"));
    QApplication::setOrganizationName(QStringLiteral("Kovra Dunel"));
    QApplication::setApplicationVersion(QStringLiteral(KOVRA_VERSION));

    kd::KeychainVault vault(QStringLiteral("Kovra Dunel"));
    kd::SettingsPreferenceStore preferences;
    const auto baseUrl =
        kd::resolveBaseUrl(QStringLiteral(KOVRA_API_URL), qEnvironmentVariable("KOVRA_API_URL"));
    if (!baseUrl.error.isEmpty())
        qWarning("%s", qPrintable(baseUrl.error));

    kd::QmlUi ui;
    auto* session = new kd::HomeScreenState(new kd::ApiClient(baseUrl, vault, preferences), ui);

    int code = 0;
    {
        QQmlApplicationEngine engine;
        kd::prepareQml(engine, *session, ui);
        engine.load(QUrl(kd::mainQmlUrl()));
        if (engine.rootObjects().isEmpty())
            return 1;
        // Start-up probe for the cold-start benchmark: report the first frame and leave.
        if (qEnvironmentVariableIsSet("KOVRA_EXIT_AFTER_FIRST_FRAME")) {
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
            QObject::connect(
                window, &QQuickWindow::frameSwapped, &app, [] { QTimer::singleShot(0, qApp, &QApplication::quit); },
                Qt::QueuedConnection);
        }
        session->initialize();
        if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first()))
            kd::checkForUpdatesAfterFirstFrame(*window, *session);
        code = QApplication::exec();
    }
    delete session; // after the window that binds to it, before the stores and the Ui it uses
    return code;
}
