// The reports tab in a real window (Xvfb), clicked and typed into as a user does: kinds switched from
// the drop-down, dates chosen in the picker, the period cleared, a refusal in the message bar, and the
// preview opened and closed, with screenshots at 1280×800 and 420 wide; the document built and its
// pages drawn while the window goes on drawing its progress.
#include "app/main_screen.h"
#include "app/home_screen_state.h"
#include "app/pdf_pages.h"
#include "app/qml_ui.h"
#include "reports/report_pdf.h"
#include "reports/report_rules.h"
#include "reports/reports_controller.h"
#include "screens/reports_screen.h"
#include "screens/widgets.h"
#include "shell/pdf_page_provider.h"
#include "support/async.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace kd;
using namespace kd::test;

namespace {

using ReportsView = ReportsScreen::Tab;
using PreviewDialog = ReportsScreen::PreviewDialog;
using DatePicker = Widgets::DatePicker;

const char* orderRows = R"([
    {"number": 12, "created_at": "2025-03-05T17:07:00Z", "customer_name": "Maria Souza", "equipment": "Notebook Dell",
     "status": "Aberta", "labor_cost": "80.00", "complaint": "Não liga", "diagnosis": null, "solution": null,
     "items": [{"description": "Limpeza", "quantity": "1.000", "unit_price": "50.00"}]}
])";

class ReportsWindowTest : public WindowFixture {
protected:
    void start() {
        backend.json("GET", "/auth/me", ownerProfile({"work_orders", "inventory", "nfe_cupom"}));
        answerLists({"/work-orders", "/equipment", "/services", "/nfe/imports"});
        backend.json("GET", "/customers", R"([{"id": 21, "name": "Maria Souza"}])");
        backend.json("GET", "/products",
                     R"([{"id": 5, "name": "Bateria de notebook com nome bem comprido para cortar"}])");
        backend.json("GET", "/reports/work-orders", orderRows);
        keepSessionToken();
        createSession();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        reports = session->findChild<ReportsController*>();
        ASSERT_NE(reports, nullptr);
        session->screen().setSelectedTab(ReportsTab);
        settle(window);
        backend.clearRequests();
    }

    QQuickItem* shown(const QString& name) { return shownItem(window, name); }
    bool isShown(const QString& name) { return !visibleItems(window, name).isEmpty(); }

    // Opens the drop-down `choice` and clicks its entry `index`.
    void choose(const ReportChoiceSelector& choice, int index) {
        auto* box = shown(choice.box());
        ASSERT_NE(box, nullptr) << choice.name;
        clickItem(window, box);
        const QString entry = choice.entry(index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(entry); }, 3000)) << entry.toStdString();
        QTest::qWait(0);
        settle(window);
        clickItem(window, visibleItems(window, entry).front());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !isShown(entry); }, 3000));
    }

    QString textOf(const QString& name) {
        const auto found = visibleItems(window, name);
        return found.isEmpty() ? QStringLiteral("<none>") : found.front()->property("text").toString();
    }

    ReportsController* reports = nullptr;
};

TEST_F(ReportsWindowTest, KindsPeriodAndMessages) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resizeWindow(window, width, 800);
        reports->updateSettings([](ReportSettings& s) { s = ReportSettings{}; });
        settle(window);
        EXPECT_TRUE(isShown(ReportsView::intro));
        EXPECT_TRUE(isShown(ReportsView::movementFilters));
        EXPECT_FALSE(isShown(ReportsView::orderFilters));
        EXPECT_FALSE(isShown(ReportsView::clearPeriodButton));
        EXPECT_EQ(textOf(ReportsView::startButton), QStringLiteral("De: Qualquer data"));
        screenshot(QStringLiteral("reports-movements-%1").arg(width));

        // The start date from the picker: its help text, a day clicked, "OK".
        clickItem(window, shown(ReportsView::startButton));
        ASSERT_NE(waitForDialog(window, DatePicker::dialog), nullptr);
        EXPECT_EQ(textOf(DatePicker::help), QStringLiteral("Data inicial do relatório"));
        screenshot(QStringLiteral("reports-date-picker-%1").arg(width));
        clickItem(window, shown(DatePicker::day(10)));
        clickItem(window, shown(DatePicker::okButton));
        ASSERT_TRUE(waitForDialogGone(window, DatePicker::dialog));
        const QDate tenth(QDate::currentDate().year(), QDate::currentDate().month(), 10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports->settings().start == tenth; }, 3000));
        settle(window);
        EXPECT_EQ(textOf(ReportsView::startButton), QStringLiteral("De: ") + reportDateText(tenth));
        EXPECT_TRUE(isShown(ReportsView::clearPeriodButton));
        screenshot(QStringLiteral("reports-period-%1").arg(width));

        // The stock position hides the period, which comes back with the work orders.
        ASSERT_NO_FATAL_FAILURE(choose(ReportsView::kind, 1));
        EXPECT_EQ(reports->settings().type, reportKind::stockPosition);
        EXPECT_FALSE(isShown(ReportsView::period));
        EXPECT_TRUE(isShown(ReportsView::stockFilters));
        screenshot(QStringLiteral("reports-stock-%1").arg(width));
        ASSERT_NO_FATAL_FAILURE(choose(ReportsView::kind, 2));
        EXPECT_EQ(reports->settings().type, reportKind::workOrders);
        EXPECT_TRUE(isShown(ReportsView::orderFilters));
        EXPECT_TRUE(isShown(ReportsView::clearPeriodButton));
        clickItem(window, shown(ReportsView::clearPeriodButton));
        settle(window);
        EXPECT_FALSE(reports->settings().start);
        EXPECT_FALSE(isShown(ReportsView::clearPeriodButton));
        EXPECT_EQ(textOf(ReportsView::startButton), QStringLiteral("De: Qualquer data"));

        // A number that is not one, typed into the field: the message on screen, nothing asked.
        ASSERT_NO_FATAL_FAILURE(choose(ReportsView::customer, 1));
        EXPECT_EQ(reports->settings().customerId, 21);
        auto* number = shown(ReportsView::orderNumberField);
        ASSERT_NE(number, nullptr);
        auto* input = qobject_cast<QQuickItem*>(number->property("input").value<QObject*>());
        ASSERT_NE(input, nullptr);
        clickItem(window, input);
        typeText(window, QStringLiteral("12a"));
        EXPECT_EQ(reports->settings().orderNumberText, QStringLiteral("12a"));
        clickItem(window, shown(ReportsView::generateButton));
        EXPECT_TRUE(messageShown(QStringLiteral("Informe um número válido para a OS.")));
        screenshot(QStringLiteral("reports-orders-invalid-number-%1").arg(width));
        EXPECT_TRUE(backend.requests().empty());
        reports->updateSettings([](ReportSettings& s) { s.orderNumberText.clear(); });
    }
}

TEST_F(ReportsWindowTest, PreviewOpensAndCloses) {
    ASSERT_NO_FATAL_FAILURE(start());
    reports->updateSettings([](ReportSettings& s) { s.type = reportKind::workOrders; });
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resizeWindow(window, width, 800);
        for (const bool byEscape : {true, false}) {
            clickItem(window, shown(ReportsView::previewButton));
            auto* dialog = waitForDialog(window, PreviewDialog::dialog, 10000);
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(reports->previewBusy());
            EXPECT_EQ(textOf(PreviewDialog::title), QStringLiteral("Visualização — Ordens de serviço"));
            // The box: at most 1120 x 800, at least 20 from the window's edges.
            EXPECT_EQ(dialog->property("width").toReal(), std::min(1120, width - 40));
            EXPECT_EQ(dialog->property("height").toReal(), 760);
            EXPECT_GE(dialog->property("x").toReal(), 19.5);
            EXPECT_GE(dialog->property("y").toReal(), 19.5);
            ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(PreviewDialog::sheet(0)); }, 5000));
            settle(window);
            screenshot(QStringLiteral("reports-preview-%1").arg(width));
            // A click beside the box does not close it.
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            settle(window);
            EXPECT_NE(openDialog(window, PreviewDialog::dialog), nullptr);
            if (byEscape)
                QTest::keyClick(window, Qt::Key_Escape);
            else
                clickItem(window, shown(PreviewDialog::closeButton));
            ASSERT_TRUE(waitForDialogGone(window, PreviewDialog::dialog));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !reports->busy(); }, 3000));
            EXPECT_EQ(textOf(ReportsView::previewButton), QStringLiteral("Visualizar PDF"));
        }
    }
    EXPECT_EQ(backend.requestsTo("GET", "/reports/work-orders").size(), 4u);
    EXPECT_TRUE(messages.isEmpty());
}

// January 2017 for the period's start, by keyboard in a few keys: the year view (reached by Tab and
// Space from the calendar) moves by years, Enter goes back to the month, Page Up pages to January,
// Enter picks. The end date typed in the entry field, a date that does not exist refused in plain words.
TEST_F(ReportsWindowTest, PeriodDatesByKeyboardYearViewAndTyping) {
    ASSERT_NO_FATAL_FAILURE(start());
    for (const int width : windowWidths) {
        SCOPED_TRACE(width);
        resizeWindow(window, width, 800);
        reports->updateSettings([](ReportSettings& s) {
            s = ReportSettings{};
            s.start = QDate(2025, 3, 5);
        });
        settle(window);
        clickItem(window, shown(ReportsView::startButton));
        auto* dialog = waitForDialog(window, DatePicker::dialog);
        ASSERT_NE(dialog, nullptr);
        auto* form = qobject_cast<DatePickerForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        settle(window);
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));

        // Shift+Tab from the calendar to the month's title, Space opens the year view.
        for (int i = 0; i < 4 && window->activeFocusItem() &&
                        window->activeFocusItem()->objectName() != DatePicker::yearButton;
             ++i)
            QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_NE(window->activeFocusItem(), nullptr);
        ASSERT_EQ(window->activeFocusItem()->objectName(), DatePicker::yearButton);
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->yearView(); }, 2000));
        settle(window);
        ASSERT_FALSE(visibleItems(window, DatePicker::year(2025)).isEmpty());
        screenshot(QStringLiteral("reports-date-years-%1").arg(width));
        // Three years to a row: up three rows and one to the right is 2017.
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Right})
            QTest::keyClick(window, key);
        EXPECT_EQ(form->selectedYear(), 2017);
        settle(window);
        const auto year = visibleItems(window, DatePicker::year(2017));
        ASSERT_FALSE(year.isEmpty());
        auto* years = visibleItems(window, DatePicker::years).front();
        EXPECT_TRUE(sceneRect(years).contains(sceneRect(year.front())));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_FALSE(form->yearView());
        EXPECT_EQ(form->selected(), QDate(2017, 3, 5));
        QTest::keyClick(window, Qt::Key_PageUp);
        QTest::keyClick(window, Qt::Key_PageUp);
        settle(window);
        EXPECT_EQ(textOf(DatePicker::month), QStringLiteral("janeiro de 2017"));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitForDialogGone(window, DatePicker::dialog));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports->settings().start == QDate(2017, 1, 5); }, 3000));

        // The end date typed: a day that does not exist is refused under the field, a good one taken.
        clickItem(window, shown(ReportsView::endButton));
        dialog = waitForDialog(window, DatePicker::dialog);
        ASSERT_NE(dialog, nullptr);
        form = qobject_cast<DatePickerForm*>(dialog->property("form").value<QObject*>());
        ASSERT_NE(form, nullptr);
        auto* entry = shown(DatePicker::entry);
        ASSERT_NE(entry, nullptr);
        clickItem(window, entry);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(window, QStringLiteral("29/02/2017"));
        EXPECT_EQ(form->entryText(), QStringLiteral("29/02/2017"));
        EXPECT_EQ(entry->property("errorText").toString(),
                  QStringLiteral("Essa data não existe: fevereiro de 2017 tem 28 dias."));
        QTest::keyClick(window, Qt::Key_Return);
        settle(window);
        EXPECT_TRUE(form->isOpen());
        screenshot(QStringLiteral("reports-date-typed-error-%1").arg(width));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(window, QStringLiteral("28/02/2017"));
        EXPECT_EQ(entry->property("errorText").toString(), QString());
        EXPECT_EQ(textOf(DatePicker::month), QStringLiteral("fevereiro de 2017"));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitForDialogGone(window, DatePicker::dialog));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports->settings().end == QDate(2017, 2, 28); }, 3000));
        settle(window);
        EXPECT_EQ(textOf(ReportsView::endButton),
                  QStringLiteral("Até: ") + reportDateText(QDate(2017, 2, 28)));
    }
}

// Holds the worker that draws the preview's pages until released (or destroyed).
class HeldPageDrawing {
public:
    HeldPageDrawing() {
        PdfPageProvider::pool().start([this] {
            m_started.release();
            m_gate.acquire();
        });
        m_started.acquire();
    }
    ~HeldPageDrawing() { release(); }
    void release() {
        if (!m_released.exchange(true))
            m_gate.release();
    }

private:
    QSemaphore m_started;
    QSemaphore m_gate;
    std::atomic<bool> m_released{false};
};

// Whether the band of `rect` is all white in `shot` (a page not drawn yet is white paper).
bool allWhite(const QImage& shot, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (shot.pixelColor(x, y) != QColor(Qt::white))
                return false;
        }
    }
    return true;
}

// The report is built on a worker: the button shows its progress from the click on and the window
// keeps drawing while the document is laid out; the preview then opens with its sheets at once and
// their pages drawn on a worker, each sheet showing that it is being drawn until its page arrives.
TEST_F(ReportsWindowTest, ProgressWhileTheReportIsBuiltAndItsPagesDrawn) {
    ASSERT_NO_FATAL_FAILURE(start());
    reports->updateSettings([](ReportSettings& s) { s.type = reportKind::workOrders; });
    QSemaphore building;
    QSemaphore gate;
    std::atomic<bool> onUiThread{true};
    QThread* const uiThread = QThread::currentThread();
    // However the test ends, the builder is let go.
    const auto letGo = qScopeGuard([&gate] { gate.release(8); });
    reports->setBuilder([&](const ReportPdfInput& input) {
        onUiThread = QThread::currentThread() == uiThread;
        building.release();
        gate.acquire();
        return buildReportPdf(input);
    });
    resizeWindow(window, 1280, 800);
    clickItem(window, shown(ReportsView::previewButton));
    ASSERT_TRUE(QTest::qWaitFor([&] { return building.tryAcquire(); }, 5000));
    EXPECT_FALSE(onUiThread);
    // While the builder is held the window still draws: the spinner turns in the button.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(ReportsView::spinner); }, 3000));
    EXPECT_EQ(textOf(ReportsView::previewButton), QStringLiteral("Preparando visualização..."));
    EXPECT_TRUE(QTest::qWaitFor([&] { return frames.count() >= 3; }, 3000)) << frames.count();
    screenshot(QStringLiteral("reports-preview-building-1280"));
    EXPECT_EQ(openDialog(window, PreviewDialog::dialog), nullptr);

    // The pages' worker held: the preview opens with its first sheet white and drawing.
    HeldPageDrawing held;
    gate.release();
    auto* dialog = waitForDialog(window, PreviewDialog::dialog, 10000);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return isShown(PreviewDialog::sheet(0)); }, 5000));
    settle(window);
    auto* image = visibleItems(window, PreviewDialog::image(0)).value(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->property("status").toInt(), 2); // Image.Loading
    EXPECT_TRUE(isShown(PreviewDialog::drawing(0)));
    const QRectF sheet = sceneRect(visibleItems(window, PreviewDialog::sheet(0))[0]);
    // The band of the running header, above the spinner.
    const QRect header =
        QRectF(sheet.left() + 40, sheet.top() + 20, sheet.width() - 80, sheet.height() * 0.15)
            .toAlignedRect()
            .intersected(QRect(QPoint(0, 0), window->size() - QSize(1, 1)));
    EXPECT_TRUE(allWhite(window->grabWindow(), header));
    screenshot(QStringLiteral("reports-preview-drawing-1280"));

    held.release();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return image->property("status").toInt() == 1; }, 10000)); // Image.Ready
    settle(window);
    EXPECT_FALSE(isShown(PreviewDialog::drawing(0)));
    // The page shown is the page drawn for the width of its sheet.
    const int pixelWidth = qRound((sheet.width() - 32) * window->effectiveDevicePixelRatio());
    auto* form = qobject_cast<ReportPreviewForm*>(dialog->property("form").value<QObject*>());
    ASSERT_NE(form, nullptr);
    const QImage direct = PdfPageSource::open(form->pdf())->render(0, pixelWidth);
    EXPECT_EQ(image->property("implicitWidth").toInt(), direct.width());
    EXPECT_EQ(image->property("implicitHeight").toInt(), direct.height());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !allWhite(window->grabWindow(), header); }, 3000));
    screenshot(QStringLiteral("reports-preview-drawn-1280"));
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitForDialogGone(window, PreviewDialog::dialog));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports->busy(); }, 3000));
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
