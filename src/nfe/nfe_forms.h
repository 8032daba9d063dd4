#pragma once

#include "app/dialog_form.h"
#include "common/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <map>
#include <vector>

namespace kd {

// A line of an imported invoice in its dialog's table.
struct InvoiceLineRow {
    Q_GADGET
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString codes MEMBER codes)
    Q_PROPERTY(QString quantity MEMBER quantity)
    Q_PROPERTY(QString unitPrice MEMBER unitPrice)
    Q_PROPERTY(QString total MEMBER total)
public:
    QString description;
    QString codes; // "product code / NCM"
    QString quantity;
    QString unitPrice;
    QString total;
};

// One input of a new product in the NF-e review: its edit, label, input kind and the message the
// last "Salvar entrada" left under it.
class NfeField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT)
public:
    enum class Kind { Text, Decimal, Digits };
    NfeField(QString name, QString label, Kind kind, QString text, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    const QString& label() const { return m_label; }
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& errorText() const { return m_errorText; }
    void setErrorText(const QString& text);
    // "number" for decimals, "digits" for codes, empty for free text: it selects the keyboard only.
    const QString& keyboard() const { return m_keyboard; }

signals:
    void textChanged();
    void errorTextChanged();

private:
    QString m_name;
    QString m_label;
    QString m_text;
    QString m_errorText;
    QString m_keyboard;
};

// One card of the review, for one invoice line.
class NfeLineCard : public QObject {
    Q_OBJECT
    Q_PROPERTY(int kind READ kind CONSTANT)
    Q_PROPERTY(QString lineKey READ lineKey CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QVariantList fields READ fieldObjects CONSTANT)
public:
    // Matched: the product exists and only its stock rises. Repeated: another line of the invoice has
    // the same bar code. NewProduct: the user completes the product.
    enum Kind { Matched = 0, Repeated = 1, NewProduct = 2 };
    Q_ENUM(Kind)

    NfeLineCard(Kind kind, QString lineKey, QString title, QString subtitle, QList<NfeField*> fields,
                QObject* parent = nullptr);

    int kind() const { return m_kind; }
    const QString& lineKey() const { return m_lineKey; }
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    QVariantList fieldObjects() const;

private:
    Kind m_kind;
    QString m_lineKey;
    QString m_title;
    QString m_subtitle;
    QList<NfeField*> m_fields;
};

// "Entrada da NF-e — conferir produtos": the preview's lines as cards, the edits of every new product
// (keyed by the line key), and their field errors. "Salvar entrada" validates every new product and
// closes with the import items only when all of them pass.
class NfeReviewForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString header READ header CONSTANT)
    Q_PROPERTY(QVariantList cards READ cardObjects CONSTANT)
    Q_PROPERTY(bool hasErrors READ hasErrors NOTIFY errorsChanged)
public:
    // The field names of a new product's edits, in the order of the dialog's rows.
    static const QStringList& fieldNames();

    // `preview`: the answer of POST /nfe/preview whose "items" is an array of objects.
    explicit NfeReviewForm(const Json& preview, QObject* parent = nullptr);

    const QString& header() const { return m_header; }
    QVariantList cardObjects() const;
    const QList<NfeLineCard*>& cards() const { return m_cards; }

    // The input of a new product's field; null for a line without edits or an unknown field.
    Q_INVOKABLE kd::NfeField* field(const QString& lineKey, const QString& fieldName) const;
    // The edit's text trimmed; the same with every comma replaced by a point.
    QString val(const QString& lineKey, const QString& fieldName) const;
    QString normalized(const QString& lineKey, const QString& fieldName) const;

    // Line key -> field name -> message, as the last "Salvar entrada" left them, less those cleared
    // by typing since.
    using FieldErrors = std::map<QString, std::map<QString, QString>>;
    const FieldErrors& fieldErrors() const { return m_errors; }
    bool hasErrors() const { return !m_errors.empty(); }
    // The first card that shows a message, or -1.
    Q_INVOKABLE int firstErrorCard() const;

    // The action of "Salvar entrada": closes with the import items when every new product passes,
    // otherwise replaces the field errors and stays open. True when it closed.
    bool validateAndConfirm();
    void submit() override { validateAndConfirm(); }
    // The "items" of the import request, once the dialog closed confirmed.
    const Json& result() const { return m_result; }

signals:
    void errorsChanged();
    // A "Salvar entrada" that found errors (the view brings the first one into sight).
    void validationFailed();

private:
    struct Line {
        QString key;
        Json record;
        bool hasEdits = false;
    };
    void setErrors(FieldErrors errors);
    void clearError(const QString& lineKey, const QString& fieldName);
    // The messages of one new product's edits, in row order; empty when it passes.
    std::map<QString, QString> check(const QString& lineKey) const;
    Json importItem(const QString& lineKey) const;

    QString m_header;
    std::vector<Line> m_lines;
    // Line key -> its edits in fieldNames() order.
    std::map<QString, QList<NfeField*>> m_edits;
    // Line key -> the fields its invoice line does not carry, which may stay empty.
    std::map<QString, QSet<QString>> m_optional;
    QList<NfeLineCard*> m_cards;
    FieldErrors m_errors;
    Json m_result = Json::array();
};

// The detail of one import ("NF-e 1234 • Fornecedor"): three header lines, the access key, and the
// lines as table rows, or the text for an import without lines with "Completar com XML".
class InvoiceForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString supplierLine READ supplierLine CONSTANT)
    Q_PROPERTY(QString issueLine READ issueLine CONSTANT)
    Q_PROPERTY(QString accessKeyLine READ accessKeyLine CONSTANT)
    Q_PROPERTY(bool hasLines READ hasLines CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(bool recovering READ recovering NOTIFY recoveringChanged)
public:
    // `detail`: the answer of GET /nfe/imports/{id}.
    explicit InvoiceForm(const Json& detail, QObject* parent = nullptr);

    const Json& detail() const { return m_detail; }
    const QString& supplierLine() const { return m_supplierLine; }
    const QString& issueLine() const { return m_issueLine; }
    const QString& accessKeyLine() const { return m_accessKeyLine; }
    bool hasLines() const { return !m_lines.empty(); }
    // One map per line: description, codes, quantity, unitPrice, total.
    QVariantList rows() const { return m_rows; }
    const std::vector<Json>& lines() const { return m_lines; }

    // The info button of a row.
    Q_INVOKABLE void showLine(int row);
    // "Completar com XML" (ignored while a completion runs).
    Q_INVOKABLE void recover();

    bool recovering() const { return m_recovering; }
    void setRecovering(bool recovering);
    // Closes the dialog so that its operation shows the completed detail in a new one.
    void closeForReopening();
    bool reopenRequested() const { return m_reopen; }

signals:
    void lineRequested(int row);
    void recoverRequested();
    void recoveringChanged();

private:
    Json m_detail;
    QString m_supplierLine;
    QString m_issueLine;
    QString m_accessKeyLine;
    std::vector<Json> m_lines;
    QVariantList m_rows;
    bool m_recovering = false;
    bool m_reopen = false;
};

// One line of an import: codes, quantities and the invoice's fiscal data as indented JSON.
class InvoiceLineForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString codesLine READ codesLine CONSTANT)
    Q_PROPERTY(QString fiscalCodesLine READ fiscalCodesLine CONSTANT)
    Q_PROPERTY(QString quantityLine READ quantityLine CONSTANT)
    Q_PROPERTY(QString productData READ productData CONSTANT)
    Q_PROPERTY(QString taxData READ taxData CONSTANT)
    Q_PROPERTY(bool productDataOpen READ productDataOpen WRITE setProductDataOpen NOTIFY sectionsChanged)
    Q_PROPERTY(bool taxDataOpen READ taxDataOpen WRITE setTaxDataOpen NOTIFY sectionsChanged)
public:
    explicit InvoiceLineForm(const Json& line, QObject* parent = nullptr);

    const QString& codesLine() const { return m_codesLine; }
    const QString& fiscalCodesLine() const { return m_fiscalCodesLine; }
    const QString& quantityLine() const { return m_quantityLine; }
    const QString& productData() const { return m_productData; }
    const QString& taxData() const { return m_taxData; }
    bool productDataOpen() const { return m_productDataOpen; }
    void setProductDataOpen(bool open);
    bool taxDataOpen() const { return m_taxDataOpen; }
    void setTaxDataOpen(bool open);

signals:
    void sectionsChanged();

private:
    QString m_codesLine;
    QString m_fiscalCodesLine;
    QString m_quantityLine;
    QString m_productData;
    QString m_taxData;
    bool m_productDataOpen = true;
    bool m_taxDataOpen = true;
};

} // namespace kd
