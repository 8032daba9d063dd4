#pragma once

#include "app/dialog_form.h"
#include "common/br_format.h"
#include "common/json.h"
#include "stock/stock_tab_state.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kd {


// One text field of the product editor: the text it holds, its label (starred while the company
// requires the value) and the error the last validation left on it.
class ProductField : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString keyboard READ keyboard CONSTANT)
public:
    ProductField(QString key, QString text, bool decimal, QObject* parent = nullptr);

    const QString& key() const { return m_key; }
    const QString& label() const { return m_label; }
    void setLabel(const QString& label);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    const QString& errorText() const { return m_errorText; }
    void setErrorText(const QString& text);
    // "number" for the decimal fields, empty for text.
    const QString& keyboard() const { return m_keyboard; }

signals:
    void labelChanged();
    void textChanged();
    void errorTextChanged();

private:
    QString m_key;
    QString m_label;
    QString m_text;
    QString m_errorText;
    QString m_keyboard;
};

// The product editor ("Novo produto" / "Editar produto"). The company's two requirements are read
// from the session whenever they change, so the stars and the fiscal note follow them while the
// dialog is open, and again when "Salvar" validates. A failed validation keeps the dialog open with
// its error map; typing in a field clears that field's entry. The fiscal fields that the invoice of an
// imported product left out (its record's "optional_fields") are neither starred nor required; filled
// in, they are checked as the others.
class ProductForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(bool inTest READ inTest WRITE setInTest NOTIFY inTestChanged)
    Q_PROPERTY(bool hasErrors READ hasErrors NOTIFY errorsChanged)
    Q_PROPERTY(QString fiscalNote READ fiscalNote NOTIFY requirementsChanged)
    Q_PROPERTY(QString balanceLine READ balanceLine CONSTANT)
public:
    // The editable keys, in the order of the record's table.
    static const QStringList& keys();

    // Without a record: a new product.
    // The requirements follow `requirements` while the dialog is open.
    ProductForm(const std::optional<Json>& product, StockTabState& requirements, QObject* parent = nullptr);

    bool editing() const { return m_editing; }
    bool inTest() const { return m_inTest; }
    void setInTest(bool inTest);
    bool hasErrors() const { return !m_errors.empty(); }
    // True for a key that the product's invoice left out: it may stay empty under the requirement.
    bool mayStayEmpty(const QString& key) const { return m_optional.contains(key); }
    QString fiscalNote() const;
    const QString& balanceLine() const { return m_balanceLine; }

    // The field of a key ("name", "price", "icms_rate" ...); null for an unknown key.
    Q_INVOKABLE kd::ProductField* field(const QString& key) const;
    // Every field, in the order of keys().
    const QList<ProductField*>& fields() const { return m_fields; }
    // The error map, in the order the validation found the errors: key and message.
    const std::vector<std::pair<QString, QString>>& errors() const { return m_errors; }

    // A number field's text as the backend reads it ("1234.50" for "1.234,50"); the trimmed text as
    // typed when it is not a number (validation refuses it first), "" when empty.
    QString numberText(const QString& key) const;
    // A number field's text read in Brazilian form, with the places the backend keeps for it.
    TypedNumber number(const QString& key) const;
    // Checks every rule in order; closes the dialog for saving when none failed, otherwise shows the
    // new error map and stays open. True when it closed.
    bool validateAndSave();
    void submit() override { validateAndSave(); }

    // name … ipi_cst trimmed, cost, price and min_stock as number texts ("0" when empty), the four
    // rates as number texts (null when empty), in_test.
    Json body() const;

signals:
    void inTestChanged();
    void errorsChanged();
    void requirementsChanged();

private:
    QString trimmed(const QString& key) const;
    void followRequirements();
    void showRequirements();
    void clearError(const QString& key);
    void setErrors(std::vector<std::pair<QString, QString>> errors);

    QPointer<StockTabState> m_requirements;
    bool m_editing;
    bool m_inTest;
    bool m_requirePrice = true;
    bool m_requireFiscal = true;
    QStringList m_optional;
    QString m_balanceLine;
    QList<ProductField*> m_fields;
    std::vector<std::pair<QString, QString>> m_errors;
};

// "Desativar produto?" or "Ativar produto?", with "Cancelar" and the filled button.
class ProductActivationForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmText CONSTANT)
public:
    // `active`: the product's state now; the dialog offers the other.
    explicit ProductActivationForm(bool active, QObject* parent = nullptr);
    const QString& text() const { return m_text; }
    const QString& confirmText() const { return m_confirmText; }

private:
    QString m_text;
    QString m_confirmText;
};

// "Movimentar <produto>": the kind of movement and the quantity.
class MovementForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)
    Q_PROPERTY(int kindIndex READ kindIndex WRITE setKindIndex NOTIFY kindChanged)
    Q_PROPERTY(kd::FormField* quantity READ quantity CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
public:
    explicit MovementForm(const Json& product, QObject* parent = nullptr);

    static QStringList kindLabels();
    int kindIndex() const { return m_kind; }
    void setKindIndex(int index);
    // "entrada", "saida" or "ajuste".
    QString kind() const;
    FormField* quantity() const { return m_quantity; }

    // What was wrong with the typed quantity at the last confirmation; cleared by an edit.
    const QString& errorText() const { return m_errorText; }
    // Confirms when the quantity reads as a number (Brazilian form, up to three decimals) above zero,
    // or at least zero for "Definir saldo"; otherwise says why under the field and stays open.
    void submit() override;

    // product_id, kind, quantity (as the backend reads it: "1234.5" for "1.234,5"), note.
    Json body(const Json& productId) const;

signals:
    void kindChanged();
    void errorTextChanged();

private:
    void setErrorText(const QString& text);

    int m_kind = 0;
    FormField* m_quantity;
    QString m_errorText;
};

// "Configurações da empresa": the two product requirements.
class CompanySettingsForm : public kd::DialogForm {
    Q_OBJECT
    Q_PROPERTY(bool requirePrice READ requirePrice WRITE setRequirePrice NOTIFY changed)
    Q_PROPERTY(bool requireFiscalData READ requireFiscalData WRITE setRequireFiscalData NOTIFY changed)
public:
    // From the settings record: each switch is on unless its value is false.
    explicit CompanySettingsForm(const Json& settings, QObject* parent = nullptr);

    bool requirePrice() const { return m_requirePrice; }
    void setRequirePrice(bool on);
    bool requireFiscalData() const { return m_requireFiscalData; }
    void setRequireFiscalData(bool on);

    // require_product_price, require_product_fiscal_data.
    Json body() const;

signals:
    void changed();

private:
    bool m_requirePrice;
    bool m_requireFiscalData;
};

// The reading rule of the settings record: true unless the value is false.
bool settingOn(const Json& settings, const char* key);

} // namespace kd
