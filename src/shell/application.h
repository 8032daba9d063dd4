#pragma once

#include <QString>

class QQmlApplicationEngine;
class QQuickWindow;

namespace kd {

class HomeScreenState;
class QmlUi;

// Fonts, style and the objects behind QML's singletons (Session, QmlUi, Orders, Registry), shared by the
// program and the window tests.
void prepareQml(QQmlApplicationEngine& engine, HomeScreenState& session, QmlUi& ui);

// Creates the subsystems' controllers (owned by the session) and hands them to QML.
void installControllers(QQmlApplicationEngine& engine, HomeScreenState& session);

// Checks once for a newer release of the application, as soon as the window has drawn its first frame.
void checkForUpdatesAfterFirstFrame(QQuickWindow& window, HomeScreenState& session);

// The address of the main window's QML file inside the application's resources.
QString mainQmlUrl();

} // namespace kd
