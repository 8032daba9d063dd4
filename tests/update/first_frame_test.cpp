/*
 * Opens the real window over the fake backend and compares the count of drawn frames with the
 * requests for the update manifest.
 */
#include "shell/application.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "ui/window_support.h"
#include "update/windows_app_updater.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

class FirstFrameTest : public WindowFixture {};

// The program's window asks for the update manifest once its first frame is drawn, and never again
// however many frames follow.
TEST_F(FirstFrameTest, ChecksForUpdatesOnceAfterTheFirstFrame) {
    const std::string manifest = WindowsAppUpdater::manifestPath;
    backend.json("GET", manifest, R"({"version": "0.0.1"})");
    createSession();
    prepareQml(engine, *session, ui);
    engine.load(QUrl(mainQmlUrl()));
    ASSERT_EQ(engine.rootObjects().size(), 1);
    window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_NE(window, nullptr);

    int frames = 0;
    int framesAtCheck = -1;
    // The signal can come from the render thread; the queued connection runs the counter in the
    // window's thread, so the plain int needs no lock.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::QueuedConnection);
    checkForUpdatesAfterFirstFrame(*window, *session);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        if (framesAtCheck < 0 && !backend.requestsTo("GET", manifest).empty())
            framesAtCheck = frames;
        return framesAtCheck >= 0;
    }));
    EXPECT_GE(framesAtCheck, 1);

    // Each frame is awaited before the next is asked for, because several update() calls in a row
    // may be merged into one frame.
    for (int more = 1; more <= 3; ++more) {
        const int target = frames + 1;
        window->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= target; }));
    }
    // Start-up runs to its end before the count, so a second request from there would show too.
    await(session->initialize());
    EXPECT_EQ(backend.requestsTo("GET", manifest).size(), 1u);
}

} // namespace
