/*
 * Holds the state, checks and request bodies of the stock dialogs: product editor, activation,
 * stock movement and company settings. The product editor is driven by one table of keys, from
 * which its fields, labels and starting texts are made. Typed text stays as text in the fields;
 * checking parses it and records errors per key, and only input without errors reaches accept().
 * The body is then built by parsing the same texts again, so no second copy of the numbers has to
 * be kept in step. The company's requirements come from the tab state and may change while the
 * editor is open.
 */
#include "stock/stock_forms.h"

#include "app/home_screen_state.h"
#include "common/br_format.h"
#include "common/json.h"
#include "stock/stock_text.h"

#include <algorithm>
#include <array>

namespace kd {

namespace {

// Which company requirement stars a label.
enum class Star { Never, Price, Fiscal };

// One row of the product editor. The label is kept without the requirement's star, which
// showRequirements() appends; decimal selects the number keyboard and the number formatting of the
// starting text.
struct KeyInfo {
    const char* key;
    const char16_t* label;
    Star star;
    bool decimal;
};

// The order matters: keys() and m_fields are both filled by walking this table, so a row's
// position is also the index of its field. A new row needs its key in one of the lists below too,
// or body() will not send it. The size in the type must match the number of rows.
constexpr std::array<KeyInfo, 23> keyTable{{
    {"name", u"Descrição *", Star::Never, false},
    {"code", u"Código interno", Star::Never, false},
    {"ean", u"Código de barras (EAN)", Star::Never, false},
    {"brand", u"Marca", Star::Never, false},
    {"category", u"Tipo/categoria", Star::Never, false},
    {"supplier_name", u"Fornecedor", Star::Never, false},
    {"supplier_document", u"CNPJ fornecedor", Star::Never, false},
    {"unit", u"Unidade (UN, PC, KG...)", Star::Never, false},
    {"cost", u"Custo unitário (R$)", Star::Never, true},
    {"price", u"Preço de venda (R$)", Star::Price, true},
    {"min_stock", u"Estoque mínimo", Star::Never, true},
    {"ncm", u"NCM", Star::Fiscal, false},
    {"cest", u"CEST (se aplicável)", Star::Never, false},
    {"cfop", u"CFOP", Star::Fiscal, false},
    {"origin", u"Origem (0 a 8)", Star::Fiscal, false},
    {"icms_cst", u"CST/CSOSN ICMS", Star::Fiscal, false},
    {"pis_cst", u"CST PIS", Star::Fiscal, false},
    {"cofins_cst", u"CST COFINS", Star::Fiscal, false},
    {"ipi_cst", u"CST IPI", Star::Fiscal, false},
    {"icms_rate", u"ICMS %", Star::Fiscal, true},
    {"pis_rate", u"PIS %", Star::Fiscal, true},
    {"cofins_rate", u"COFINS %", Star::Fiscal, true},
    {"ipi_rate", u"IPI %", Star::Fiscal, true},
}};

// The keys sent as text, the number keys with "0" for empty, and the rates with null for empty; the
// body's order.
constexpr const char* textKeys[] = {
    "name", "code", "ean",  "brand",  "category", "supplier_name", "supplier_document", "unit",
    "ncm",  "cest", "cfop", "origin", "icms_cst", "pis_cst",       "cofins_cst",        "ipi_cst"};
constexpr const char* numberKeys[] = {"cost", "price", "min_stock"};
constexpr const char* rateKeys[] = {"icms_rate", "pis_rate", "cofins_rate", "ipi_rate"};

// Decimal places the backend keeps for a number key: money and rates two, quantities three.
int wirePlaces(std::string_view key) {
    // Validation and the body both take their places from here, so a number is checked with the
    // same precision it is sent with.
    return key == "min_stock" ? 3 : 2;
}

// The fiscal codes the requirement makes mandatory, with their messages, in validation order.
constexpr std::pair<const char*, const char16_t*> requiredCodes[] = {
    {"ncm", u"Informe o NCM."},
    {"cfop", u"Informe o CFOP."},
    {"origin", u"Informe a origem entre 0 e 8."},
    {"icms_cst", u"Informe o CST/CSOSN do ICMS."},
    {"pis_cst", u"Informe o CST do PIS."},
    {"cofins_cst", u"Informe o CST do COFINS."},
    {"ipi_cst", u"Informe o CST do IPI."},
};

// Gives the text a field starts with. A stored number is formatted, any other stored value is
// shown as text, and a missing one gets a default: "UN" for the unit, "0" for cost and minimum
// stock, nothing for the rest. The price stays empty on purpose of the checks, which treat an
// empty price differently from zero.
QString initialText(const Json& record, const char* key, bool decimal) {
    const Json& value = field(record, key);
    const std::string_view k(key);
    if (decimal && !value.is_null()) {
        // Shown as the user types it, so saving untouched sends the same number back.
        const auto number = wireNumber(value);
        // A value that cannot be read as a number is shown as it stands, so the user sees it
        // instead of an empty field.
        if (!number)
            return textForm(value);
        if (k == "cost" || k == "price")
            return brazilianNumber(*number, 2, 2);
        return brazilianNumber(*number, 0, wirePlaces(k));
    }
    if (!value.is_null())
        return textForm(value);
    if (k == "unit")
        return QStringLiteral("UN");
    if (k == "cost" || k == "min_stock")
        return QStringLiteral("0");
    return {};
}

// The keys of a record's "optional_fields"; anything but an array of texts gives none.
QStringList optionalKeys(const Json& record) {
    QStringList out;
    const Json& list = field(record, "optional_fields");
    if (list.is_array())
        for (const Json& key : list)
            if (key.is_string())
                out << QString::fromStdString(key.get<std::string>());
    return out;
}

// Takes exactly one character from 0 to 8, so "9", "10" and "08" are all refused.
bool isOriginDigit(const QString& text) {
    return text.size() == 1 && text[0] >= u'0' && text[0] <= u'8';
}

} // namespace

// --- field ------------------------------------------------------------------------------------------

ProductField::ProductField(QString key, QString text, bool decimal, QObject* parent)
    : QObject(parent), m_key(std::move(key)), m_text(std::move(text)),
      m_keyboard(decimal ? QStringLiteral("number") : QString()) {}

// Setting the same label again emits nothing, which lets showRequirements() write all labels
// without waking the bindings of those that stay the same.
void ProductField::setLabel(const QString& label) {
    if (m_label == label)
        return;
    m_label = label;
    emit labelChanged();
}

// A real change also removes the field's error, because ProductForm connects textChanged to
// clearError(). Setting the same text again leaves the error standing.
void ProductField::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

void ProductField::setErrorText(const QString& text) {
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

// --- product editor ---------------------------------------------------------------------------------

const QStringList& ProductForm::keys() {
    // Built on the first call and kept for the life of the program, so returning a reference is
    // fine.
    static const QStringList all = [] {
        QStringList out;
        for (const auto& info : keyTable)
            out << QString::fromLatin1(info.key);
        return out;
    }();
    return all;
}

// Builds the fields first and labels them last, because showRequirements() reaches into m_fields
// by table position and would go out of range on an unfilled list. A missing record means a new
// product.
ProductForm::ProductForm(const std::optional<Json>& product, StockTabState& requirements, QObject* parent)
    : DialogForm(QStringLiteral("ProductDialog"), parent), m_requirements(&requirements),
      m_editing(product.has_value()), m_inTest(product && productInTest(*product)) {
    setTitle(m_editing ? QStringLiteral("Editar produto") : QStringLiteral("Novo produto"));
    // A new product uses an empty object, so initialText() finds no values and falls back to its
    // defaults.
    const Json record = product.value_or(Json::object());
    m_optional = optionalKeys(record);
    for (const auto& info : keyTable) {
        auto* f = new ProductField(QString::fromLatin1(info.key), initialText(record, info.key, info.decimal), info.decimal,
                                   this);
        const QString key = f->key();
        // Connected after the field has its starting text. The key is captured by value because
        // the loop's variable is gone by the time the user types.
        connect(f, &ProductField::textChanged, this, [this, key] { clearError(key); });
        m_fields << f;
    }
    // The balance is only shown: body() sends no stock value, so it changes through a movement and
    // not through this dialog.
    if (m_editing)
        m_balanceLine = QStringLiteral("Saldo atual: ") + productQuantity(record, "stock") +
                        QStringLiteral(" — altere o saldo em “Movimentar estoque” para manter o histórico.");
    connect(&requirements, &StockTabState::requirementsChanged, this, &ProductForm::followRequirements);
    m_requirePrice = requirements.requirePrice();
    m_requireFiscal = requirements.requireFiscalData();
    showRequirements();
}

// Called by the tab state's signal and again at the start of validation. The stored copies are
// compared first, so labels and the signal are touched only when a requirement really changed.
// Without a tab state, the last known requirements stay in force.
void ProductForm::followRequirements() {
    if (!m_requirements)
        return;
    const bool price = m_requirements->requirePrice();
    const bool fiscal = m_requirements->requireFiscalData();
    if (price == m_requirePrice && fiscal == m_requireFiscal)
        return;
    m_requirePrice = price;
    m_requireFiscal = fiscal;
    showRequirements();
    emit requirementsChanged();
}

void ProductForm::showRequirements() {
    for (size_t i = 0; i < keyTable.size(); ++i) {
        const auto& info = keyTable[i];
        // A price star depends on the price requirement alone, while a fiscal star also needs the
        // key not to be exempt for this product. With fiscal data required, "NCM" becomes "NCM *",
        // but stays "NCM" if ncm may stay empty.
        const bool starred =
            (info.star == Star::Price && m_requirePrice) ||
            (info.star == Star::Fiscal && m_requireFiscal && !mayStayEmpty(QString::fromLatin1(info.key)));
        // Starts from the table's label each time, so stars never pile up when the requirements
        // change repeatedly.
        m_fields[static_cast<qsizetype>(i)]->setLabel(QString::fromUtf16(info.label) +
                                                      (starred ? QStringLiteral(" *") : QString()));
    }
}

void ProductForm::setInTest(bool inTest) {
    if (m_inTest == inTest)
        return;
    m_inTest = inTest;
    emit inTestChanged();
}

QString ProductForm::fiscalNote() const {
    return m_requireFiscal
               ? QStringLiteral("Campos com * são obrigatórios. Use 0 para alíquota zero. CEST é "
                                "opcional quando não se aplicar. Confira o enquadramento com seu "
                                "contador; o sistema não calcula impostos.")
               : QStringLiteral("Dados fiscais opcionais para esta empresa. Podem ser preenchidos "
                                "depois, quando necessários.");
}

// Finds the field by its position in keys(). An unknown key gives null, which callers have to
// check.
ProductField* ProductForm::field(const QString& key) const {
    const auto i = keys().indexOf(key);
    return i < 0 ? nullptr : m_fields[i];
}

QString ProductForm::trimmed(const QString& key) const {
    const ProductField* f = field(key);
    return f ? trimmedText(f->text()) : QString();
}

// Callers test for empty text themselves, since what an empty field means differs from key to key.
TypedNumber ProductForm::number(const QString& key) const {
    return parseTypedNumber(trimmed(key), wirePlaces(key.toStdString()));
}

// Gives the number in the form the backend takes. Empty text stays empty so that body() can choose
// between "0" and null, and text that is not a number is returned as typed.
QString ProductForm::numberText(const QString& key) const {
    const QString text = trimmed(key);
    if (text.isEmpty())
        return text;
    const TypedNumber typed = number(key);
    return typed.ok() ? wireDecimal(typed.value, wirePlaces(key.toStdString())) : text;
}

// Goes through all the checks instead of stopping at the first problem, so the user sees every
// refused field at once. Returns true only after accept(); otherwise the dialog keeps its texts
// and shows the errors.
bool ProductForm::validateAndSave() {
    // The requirements in force now, even if no change was signalled since the dialog was drawn.
    followRequirements();
    std::vector<std::pair<QString, QString>> errors;
    // The checks below add at most one error per key, through else branches or conditions that
    // exclude each other. clearError() relies on this, as it removes only the first match.
    const auto refuse = [&errors](const char* key, const QString& message) {
        errors.emplace_back(QString::fromLatin1(key), message);
    };

    if (trimmed(QStringLiteral("name")).isEmpty())
        refuse("name", QStringLiteral("Informe a descrição do produto."));
    // Only presence is checked here, in the order of requiredCodes. Keys exempt for this product
    // are passed over, matching the labels without a star.
    if (m_requireFiscal) {
        for (const auto& [key, message] : requiredCodes) {
            const QString name = QString::fromLatin1(key);
            if (trimmed(name).isEmpty() && !mayStayEmpty(name))
                refuse(key, QString::fromUtf16(message));
        }
    }

    // Emptiness is noted apart from the number because it decides the case. With the price
    // required, both an empty field and 0 are refused; without the requirement both pass, and only
    // unreadable text or a value below zero is refused.
    const bool priceEmpty = trimmed(QStringLiteral("price")).isEmpty();
    const TypedNumber price = number(QStringLiteral("price"));
    if (!priceEmpty && !price.ok())
        refuse("price", price.problem);
    else if (m_requirePrice && (priceEmpty || !(price.value > 0)))
        refuse("price", QStringLiteral("Informe um preço maior que zero."));
    else if (!priceEmpty && price.value < 0)
        refuse("price", QStringLiteral("Informe um preço válido ou deixe o campo vazio."));

    // Empty is accepted for these two because body() sends "0" for them.
    for (const char* key : {"cost", "min_stock"}) {
        const QString name = QString::fromLatin1(key);
        if (trimmed(name).isEmpty())
            continue;
        if (const TypedNumber typed = number(name); !typed.ok())
            refuse(key, typed.problem);
    }

    // Checked even when fiscal data is optional: the field may be left empty, but what is typed
    // must be a valid digit. An empty origin is left to the required codes above, so it never gets
    // two messages.
    const QString origin = trimmed(QStringLiteral("origin"));
    if (!origin.isEmpty() && !isOriginDigit(origin))
        refuse("origin", QStringLiteral("Use um número de 0 a 8."));

    for (const char* key : rateKeys) {
        const QString name = QString::fromLatin1(key);
        const bool empty = trimmed(name).isEmpty();
        // An empty rate passes when fiscal data is optional or the key is exempt. Otherwise it
        // falls through to the range message below, which tells the user to type 0 for no rate.
        if (empty && (!m_requireFiscal || mayStayEmpty(name)))
            continue;
        const TypedNumber rate = number(name);
        if (!empty && !rate.ok())
            refuse(key, rate.problem);
        else if (empty || rate.value < 0 || rate.value > 100)
            refuse(key, QStringLiteral("Informe de 0 a 100; use 0 se não houver alíquota."));
    }

    if (errors.empty()) {
        // Clears the marks of an earlier attempt before the dialog is accepted.
        setErrors({});
        accept();
        return true;
    }
    setErrors(std::move(errors));
    return false;
}

// Replaces all errors and writes to every field, so fields that are no longer refused lose their
// old message. The signal is left out only when there were no errors before and there are none
// now.
void ProductForm::setErrors(std::vector<std::pair<QString, QString>> errors) {
    const bool hadErrors = hasErrors();
    m_errors = std::move(errors);
    for (auto* f : m_fields) {
        QString text;
        for (const auto& [key, message] : m_errors) {
            if (key == f->key())
                text = message;
        }
        f->setErrorText(text);
    }
    if (hadErrors || hasErrors())
        emit errorsChanged();
}

// Runs on each change of a field's text and removes just that field's error; the others stay until
// they are edited or checked again. A field without an error returns early, so ordinary typing
// emits nothing.
void ProductForm::clearError(const QString& key) {
    const auto it =
        std::find_if(m_errors.begin(), m_errors.end(), [&key](const auto& e) { return e.first == key; });
    if (it == m_errors.end())
        return;
    m_errors.erase(it);
    if (auto* f = field(key))
        f->setErrorText({});
    emit errorsChanged();
}

// Builds the request from the current texts. Numbers travel as decimal strings, not as JSON
// numbers, and empty text fields are sent as empty strings, so clearing a field reaches the
// backend too.
Json ProductForm::body() const {
    Json body = Json::object();
    for (const char* key : textKeys)
        body[key] = trimmed(QString::fromLatin1(key)).toStdString();
    for (const char* key : numberKeys) {
        const QString text = numberText(QString::fromLatin1(key));
        body[key] = text.isEmpty() ? std::string("0") : text.toStdString();
    }
    for (const char* key : rateKeys) {
        const QString text = numberText(QString::fromLatin1(key));
        // Null keeps a rate that was not filled in apart from a typed 0, which is a real zero
        // rate.
        body[key] = text.isEmpty() ? Json() : Json(text.toStdString());
    }
    body["in_test"] = m_inTest;
    return body;
}

// --- activation -------------------------------------------------------------------------------------

ProductActivationForm::ProductActivationForm(bool active, QObject* parent)
    : DialogForm(QStringLiteral("ProductActivationDialog"), parent) {
    // The argument is the product's present state, so the texts describe the opposite: an active
    // product is asked about deactivation.
    if (active) {
        setTitle(QStringLiteral("Desativar produto?"));
        m_text = QStringLiteral("O produto continuará no estoque, histórico e relatórios, mas não poderá ser "
                                "usado em novas OS nem em telas de venda.");
        m_confirmText = QStringLiteral("Desativar");
    } else {
        setTitle(QStringLiteral("Ativar produto?"));
        m_text = QStringLiteral("O produto voltará a aparecer para uso em novas OS e telas de venda.");
        m_confirmText = QStringLiteral("Ativar");
    }
}

// --- movement ---------------------------------------------------------------------------------------

namespace {
// Runs parallel to kindLabels(): index 0 is shown as "Entrada" and sent as "entrada", and index 2
// is shown as "Definir saldo" and sent as "ajuste". Both lists must be changed together.
constexpr const char* kindCodes[] = {"entrada", "saida", "ajuste"};
}

MovementForm::MovementForm(const Json& product, QObject* parent)
    : DialogForm(QStringLiteral("MovementDialog"), parent),
      m_quantity(
          new FormField(QStringLiteral("Quantidade"), {}, {.keyboard = QStringLiteral("number")}, this)) {
    const Json& name = kd::field(product, "name");
    setTitle(QStringLiteral("Movimentar ") + (name.is_null() ? QString() : textForm(name)));
    // Any edit of the quantity takes away the message about the previous one.
    connect(m_quantity, &FormField::textChanged, this, [this] { setErrorText({}); });
}

void MovementForm::setErrorText(const QString& text) {
    if (text == m_errorText)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

// The meaning of the number depends on the kind. "ajuste" sets the balance itself, so 0 is
// allowed; the other two move an amount whose direction lies in the kind, so it must be above
// zero. Quantities are parsed with three places, as body() does.
void MovementForm::submit() {
    const TypedNumber typed = parseTypedNumber(m_quantity->text(), 3);
    if (!typed.ok())
        setErrorText(typed.problem);
    else if (kind() == u"ajuste" && typed.value < 0)
        setErrorText(QStringLiteral("O saldo não pode ser negativo."));
    else if (kind() != u"ajuste" && !(typed.value > 0))
        setErrorText(QStringLiteral("Informe uma quantidade maior que zero."));
    else
        accept();
}

QStringList MovementForm::kindLabels() {
    return {QStringLiteral("Entrada"), QStringLiteral("Saída"), QStringLiteral("Definir saldo")};
}

void MovementForm::setKindIndex(int index) {
    // Indexes outside 0 to 2, such as the -1 of a list with no selection, are ignored, because
    // kind() uses the stored index on kindCodes without checking it.
    if (index < 0 || index >= static_cast<int>(std::size(kindCodes)) || index == m_kind)
        return;
    m_kind = index;
    emit kindChanged();
}

QString MovementForm::kind() const {
    return QString::fromLatin1(kindCodes[m_kind]);
}

Json MovementForm::body(const Json& productId) const {
    const TypedNumber typed = parseTypedNumber(m_quantity->text(), 3);
    // Text that does not parse is sent trimmed but otherwise as typed, instead of being turned
    // into some other number.
    const QString quantity = typed.ok() ? wireDecimal(typed.value, 3) : m_quantity->text().trimmed();
    Json body = Json::object();
    body["product_id"] = productId;
    body["kind"] = kind().toStdString();
    body["quantity"] = quantity.toStdString();
    body["note"] = "Movimento manual";
    return body;
}

// --- company settings -------------------------------------------------------------------------------

bool settingOn(const Json& settings, const char* key) {
    // Anything but a literal false means on, including null. The form's starting values and the
    // answer to a save are read through here, so both treat a missing setting alike.
    return kd::field(settings, key) != Json(false);
}

CompanySettingsForm::CompanySettingsForm(const Json& settings, QObject* parent)
    : DialogForm(QStringLiteral("CompanySettingsDialog"), parent),
      m_requirePrice(settingOn(settings, "require_product_price")),
      m_requireFiscalData(settingOn(settings, "require_product_fiscal_data")) {
    setTitle(QStringLiteral("Configurações da empresa"));
}

void CompanySettingsForm::setRequirePrice(bool on) {
    if (m_requirePrice == on)
        return;
    m_requirePrice = on;
    emit changed();
}

void CompanySettingsForm::setRequireFiscalData(bool on) {
    if (m_requireFiscalData == on)
        return;
    m_requireFiscalData = on;
    emit changed();
}

// Both settings are sent as booleans, whether or not the user changed them.
Json CompanySettingsForm::body() const {
    Json body = Json::object();
    body["require_product_price"] = m_requirePrice;
    body["require_product_fiscal_data"] = m_requireFiscalData;
    return body;
}

} // namespace kd
