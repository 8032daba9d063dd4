#pragma once

#include "app/dialog_form.h"
#include "app/pdf_pages.h"
#include "app/printing.h"
#include "common/json.h"
#include "common/search.h"
#include "orders/work_order_pdf.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

namespace kd {

class OrdersController;

// The searchable single choice of both item dialogs: the offered records, the matches of the search
// text, and the selected record (by id), which moves to the first match whenever it is not shown.
class ItemChoice {
public:
    ItemChoice(std::vector<Json> offered, std::initializer_list<const char*> searchFields);

    bool empty() const { return m_offered.empty(); }
    const std::vector<Json>& offered() const { return m_offered; }
    // A new search text; with `selectFirstFound` its first match becomes the selected record.
    void search(const QString& text, bool selectFirstFound);
    // The matching records in order, each with whether it is the selected one.
    template <class Row> QVariantList rows(Row row) const {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(m_matches.size()));
        for (const size_t i : m_matches)
            out.append(row(m_offered[i], field(m_offered[i], "id") == m_selectedId));
        return out;
    }
    bool hasMatches() const { return !m_matches.empty(); }
    // The row of the selected record among the matches, or -1.
    int selectedRow() const;
    // Selects the record of a row; none for a row outside the matches.
    const Json* selectRow(int row);
    const Json* selected() const;

private:
    void keepSelectionShown();

    std::vector<Json> m_offered;
    std::vector<SearchKey> m_keys;
    std::vector<size_t> m_matches; // indexes into m_offered
    Json m_selectedId;
};

// "Peça usada na OS #n" (OrderPartDialog.qml): the offered products (active not false), the search,
// the selected product and the quantity to take out of stock.
class OrderPartForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY quantityChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
public:
    // `products` is the session's list; only the offered ones are kept.
    OrderPartForm(const Json& order, const std::vector<Json>& products, QObject* parent = nullptr);

    static bool offered(const Json& product);
    bool hasOffers() const { return !m_choice.empty(); }

    const QString& searchText() const { return m_searchText; }
    // A new search selects its first match, when it has one.
    void setSearchText(const QString& text);
    const QString& quantityText() const { return m_quantityText; }
    void setQuantityText(const QString& text);

    // One entry per matching product: name, code, price, stock, selected.
    QVariantList rows() const;
    // The row of the selected product among the matches, or -1.
    int selectedRow() const;
    bool canAdd() const { return m_choice.hasMatches(); }
    // Selecting a row makes its product the selected one.
    Q_INVOKABLE void selectRow(int row);

    // The selected product record, or none when nothing is offered.
    const Json* selectedProduct() const;
    // The "quantity" of the request as the backend reads it ("1234.500" for "1.234,5").
    QString quantityForRequest() const;
    // What was wrong with the typed quantity at the last "Adicionar"; cleared by an edit.
    const QString& errorText() const { return m_errorText; }

    // Adds when a product is offered and the quantity reads as a number above zero (Brazilian form,
    // up to three decimals); otherwise says why under the field and stays open.
    void submit() override;

signals:
    void changed();
    void quantityChanged();
    void errorTextChanged();

private:
    void setErrorText(const QString& text);

    ItemChoice m_choice;
    QString m_searchText;
    QString m_quantityText = QStringLiteral("1");
    QString m_errorText;
};

// "Adicionar serviço à OS" (OrderServiceDialog.qml): the offered services (active true), the search,
// the selected service, quantity and unit price. "Adicionar" checks both numbers while the dialog stays
// open, so nothing typed is lost.
class OrderServiceForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY textsChanged)
    Q_PROPERTY(QString priceText READ priceText WRITE setPriceText NOTIFY textsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY changed)
    Q_PROPERTY(QString descriptionText READ descriptionText NOTIFY changed)
public:
    static const QString invalidText;

    OrderServiceForm(const std::vector<Json>& services, QObject* parent = nullptr);

    static bool offered(const Json& service);
    bool hasOffers() const { return !m_choice.empty(); }

    const QString& searchText() const { return m_searchText; }
    // A search keeps the price text, even when it changes the selected service.
    void setSearchText(const QString& text);
    const QString& quantityText() const { return m_quantityText; }
    void setQuantityText(const QString& text);
    const QString& priceText() const { return m_priceText; }
    void setPriceText(const QString& text);

    // One entry per matching service: title, subtitle, selected.
    QVariantList rows() const;
    int selectedRow() const;
    // Choosing a row selects its service and puts its unit price in the price field.
    Q_INVOKABLE void selectRow(int row);
    QString descriptionText() const;

    const Json* selectedService() const;
    // service_id is added by the operation. quantity: a decimal with a point and at least one decimal;
    // unit_price: two decimals. None when the quantity is not above 0 or the price is below 0.
    struct Numbers {
        QString quantity;
        QString unitPrice;
    };
    std::optional<Numbers> numbers() const;
    // Why the typed numbers cannot be sent ("" when they can): what was not understood in a field, or
    // invalidText for a quantity not above 0 or a price below 0.
    QString problem() const;

    void submit() override;

signals:
    void changed();
    void textsChanged();

private:
    ItemChoice m_choice;
    QString m_searchText;
    QString m_quantityText = QStringLiteral("1");
    QString m_priceText;
};

// "Remover peça da OS?" / "Remover serviço da OS?" with "Cancelar" and "Remover" (ItemRemovalDialog.qml).
class ItemRemovalForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    ItemRemovalForm(const Json& order, const Json& item, QObject* parent = nullptr);
    const QString& text() const { return m_text; }

    // A part's line has a product_id; anything else is a service.
    static bool isPart(const Json& item);
    // The line's quantity in Brazilian form with its unit when the line has one ("2,5 KG"), "0" when null.
    static QString quantityText(const Json& item);

private:
    QString m_text;
};

// The full-window preview of a work order document (WorkOrderPreviewPage.qml): the pages, and the
// actions print, share and the portrait/landscape switch. The viewer shows the same bytes in either
// orientation; the switch is the page orientation the print dialog starts with. The viewer draws the
// pages from the bytes in memory (the document is never written to a file unless the user saves a
// copy); printing paints the same laid-out pages onto the printer.
class WorkOrderPreviewForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool landscape READ landscape WRITE setLandscape NOTIFY landscapeChanged)
public:
    WorkOrderPreviewForm(WorkOrderPdf document, QString number, OrdersController* controller = nullptr,
                         QObject* parent = nullptr);

    const QByteArray& pdf() const { return m_pages.pdf(); }
    // "OS_" + number + ".pdf": the print job's name and the name a shared copy is offered under.
    const QString& documentName() const { return m_documentName; }
    int pageCount() const { return m_pages.pageCount(); }
    // A page's height over its width (A4 portrait: about 1.414).
    Q_INVOKABLE qreal pageAspect(int page) const { return m_pages.pageAspect(page); }
    // A page drawn `pixelWidth` wide, as a PNG data address for an Image; empty for a page that does
    // not exist.
    Q_INVOKABLE QUrl pageImage(int page, int pixelWidth) { return m_pages.pageImage(page, pixelWidth); }
    bool landscape() const { return m_landscape; }
    void setLandscape(bool on);
    // The document for the print dialog, in the orientation chosen.
    PrintJob printJob() const;

    Q_INVOKABLE void print();
    Q_INVOKABLE void share();

signals:
    void landscapeChanged();

private:
    PdfPageImages m_pages;
    pdf::Pages m_printed;
    QString m_documentName;
    bool m_landscape = false;
    QPointer<OrdersController> m_controller;
};

// "OS_" + the order's number + ".pdf".
QString workOrderDocumentName(const Json& order);

// A work order document for the print dialog, named `name`, its pages painted onto the printer.
PrintJob workOrderPrintJob(pdf::Pages pages, QString name, bool landscape);

// A product's sale price as the part dialog writes it: "R$ 1.234,50"; 0 when null or not a number.
QString partPriceText(const Json& price);
// A product's stock and unit in Brazilian form, "5 UN", "2,5 KG"; stock 0 when null.
QString partStockText(const Json& product);
// A service quantity as sent: a point and at least one decimal ("2.0", "1.5").
QString decimalWithPoint(double value);

} // namespace kd
