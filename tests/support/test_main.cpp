#include "app/language.h"

#include <gtest/gtest.h>

#include <QApplication>

// Every test program runs its operations on a Qt event loop, as the application does.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Headless unless a test run asks for a real display (the window tests run under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kovra Dunel Tests"));
    QApplication::setApplicationName(QStringLiteral("Kovra Dunel Tests"));
    // The language of the program, so texts from Qt read as the shop reads them.
    kd::useBrazilianPortuguese();
    return RUN_ALL_TESTS();
}
