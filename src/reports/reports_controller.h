#pragma once

#include "app/dialog_form.h"
#include "app/operation.h"
#include "app/pdf_pages.h"
#include "common/json.h"
#include "reports/report_settings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kd {

class HomeScreenState;
struct ReportPdfInput;

// The in-app preview of a report (ReportPreviewDialog.qml): its title and the pages of the document,
// with no action of its own but closing.
class ReportPreviewForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
public:
    // `pages`: the document, opened where it was built.
    ReportPreviewForm(std::shared_ptr<const PdfPageSource> pages, QString title, QObject* parent = nullptr);
    int pageCount() const { return m_pages.pageCount(); }
    Q_INVOKABLE qreal pageAspect(int page) const { return m_pages.pageAspect(page); }
    Q_INVOKABLE QUrl pageImage(int page, int pixelWidth) { return m_pages.pageImage(page, pixelWidth); }
    const QByteArray& pdf() const { return m_pages.pdf(); }

private:
    PdfPageImages m_pages;
};

// The reports tab: the screen's choices drawn from the session's report settings, the choice of the
// period dates, and the production of a report (preview or saved PDF). Owned by the session; QML
// reaches it as the singleton Reports.
class ReportsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(QString reportType READ reportType NOTIFY changed)
    Q_PROPERTY(int kindIndex READ kindIndex NOTIFY changed)
    // "movements", "stock", "invoices" or "orders": which filters the screen shows.
    Q_PROPERTY(QString filterSection READ filterSection NOTIFY changed)
    Q_PROPERTY(bool showPeriod READ showPeriod NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(bool periodSet READ periodSet NOTIFY changed)
    Q_PROPERTY(QStringList movementKindLabels READ movementKindLabels CONSTANT)
    Q_PROPERTY(int movementKindIndex READ movementKindIndex NOTIFY changed)
    Q_PROPERTY(QStringList productLabels READ productLabels NOTIFY changed)
    Q_PROPERTY(int productIndex READ productIndex NOTIFY changed)
    Q_PROPERTY(QString productText READ productText NOTIFY changed)
    Q_PROPERTY(QStringList stockFilters READ stockFilters CONSTANT)
    Q_PROPERTY(int stockFilterIndex READ stockFilterIndex NOTIFY changed)
    Q_PROPERTY(QString productSearchText READ productSearchText WRITE setProductSearchText NOTIFY changed)
    Q_PROPERTY(QStringList supplierLabels READ supplierLabels NOTIFY changed)
    Q_PROPERTY(int supplierIndex READ supplierIndex NOTIFY changed)
    Q_PROPERTY(QString invoiceNumberText READ invoiceNumberText WRITE setInvoiceNumberText NOTIFY changed)
    Q_PROPERTY(QStringList statusLabels READ statusLabels CONSTANT)
    Q_PROPERTY(int statusIndex READ statusIndex NOTIFY changed)
    Q_PROPERTY(QStringList customerLabels READ customerLabels NOTIFY changed)
    Q_PROPERTY(int customerIndex READ customerIndex NOTIFY changed)
    Q_PROPERTY(QString customerText READ customerText NOTIFY changed)
    Q_PROPERTY(QString orderNumberText READ orderNumberText WRITE setOrderNumberText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool previewBusy READ previewBusy NOTIFY changed)
    Q_PROPERTY(bool generateBusy READ generateBusy NOTIFY changed)
    Q_PROPERTY(QString previewLabel READ previewLabel NOTIFY changed)
    Q_PROPERTY(QString generateLabel READ generateLabel NOTIFY changed)
public:
    // Builds the document of a report; throws kd::Error when it cannot. It runs on a worker thread.
    using Builder = std::function<QByteArray(const ReportPdfInput&)>;

    explicit ReportsController(HomeScreenState& session);

    // In place of the report document builder (tests).
    void setBuilder(Builder builder) { m_builder = std::move(builder); }

    // The tab's settings, kept through sign-outs; each profile chooses the kind the tab starts with.
    const ReportSettings& settings() const { return m_settings; }
    // Changes the settings; settingsChanged() (and changed()) when anything changed.
    void updateSettings(const std::function<void(ReportSettings&)>& change);

    // --- operations ---------------------------------------------------------------------------
    QCoro::Task<void> chooseReportDate(bool isStart);
    QCoro::Task<void> generateReport(bool previewInApp);

    // --- the screen ---------------------------------------------------------------------------
    QStringList kinds() const;
    QString reportType() const;
    int kindIndex() const { return static_cast<int>(kinds().indexOf(reportType())); }
    QString filterSection() const;
    bool showPeriod() const;
    QString startText() const;
    QString endText() const;
    bool periodSet() const;
    static QStringList movementKindLabels();
    int movementKindIndex() const;
    QStringList productLabels() const;
    int productIndex() const;
    QString productText() const;
    static QStringList stockFilters();
    int stockFilterIndex() const;
    QString productSearchText() const;
    void setProductSearchText(const QString& text);
    QStringList supplierLabels() const;
    int supplierIndex() const;
    QString invoiceNumberText() const;
    void setInvoiceNumberText(const QString& text);
    static QStringList statusLabels();
    int statusIndex() const;
    QStringList customerLabels() const;
    int customerIndex() const;
    QString customerText() const;
    QString orderNumberText() const;
    void setOrderNumberText(const QString& text);
    bool busy() const;
    bool previewBusy() const;
    bool generateBusy() const;
    QString previewLabel() const;
    QString generateLabel() const;

    // --- entry points for QML -----------------------------------------------------------------
    Q_INVOKABLE void chooseKind(int index);
    Q_INVOKABLE void clearPeriod();
    Q_INVOKABLE void chooseMovementKind(int index);
    Q_INVOKABLE void chooseProduct(int index);
    Q_INVOKABLE void chooseStockFilter(int index);
    Q_INVOKABLE void chooseSupplier(int index);
    Q_INVOKABLE void chooseStatus(int index);
    Q_INVOKABLE void chooseCustomer(int index);
    Q_INVOKABLE void startChooseReportDate(bool isStart);
    Q_INVOKABLE void startGenerateReport(bool previewInApp);

signals:
    void changed();
    void settingsChanged();

private:
    // Steps 4 to 12 of a report run: the rows, the document, then the preview or the file.
    QCoro::Task<void> produceReport(ReportSettings settings, bool previewInApp, quint64 run);
    // What the document's work gives back on the UI thread.
    struct BuiltReport {
        QByteArray pdf;
        // The document opened for the preview.
        std::shared_ptr<const PdfPageSource> pages;
        std::exception_ptr failure;
    };
    // The work that builds the document of those rows on a worker thread: it reads only its own
    // copies, and catches the builder's failure to report it back on the UI thread.
    std::function<BuiltReport()> documentWork(QString filterLine, std::vector<Json> rows, ReportKind kind,
                                              bool previewInApp) const;
    // Ends the run that holds the buttons: they come back.
    void releaseButtons();

    HomeScreenState& m_session;
    ReportSettings m_settings;
    Builder m_builder;
    // The report runs: only the latest holds the buttons and may show its result.
    Latest m_runs;
    // The generation of the session the running report began in.
    quint64 m_runGeneration = 0;
};

} // namespace kd
