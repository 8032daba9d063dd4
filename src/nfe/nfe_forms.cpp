/*
 * Builds the forms for reviewing an NF-e before import and for reading an imported one. The review
 * form turns each preview line into a card; lines that need a new product get editable fields,
 * kept per item number. Confirming checks those fields, then either stores the items for the
 * request or spreads the messages over the fields, where typing clears them one at a time. The
 * detail forms only format their JSON into display text and signal the controller, which opens a
 * line or runs the recovery. Errors, edits and optional names share the item number as key.
 */
#include "nfe/nfe_forms.h"

#include "common/br_format.h"
#include "common/json.h"

#include "nfe/nfe_text.h"

#include <QSet>
#include <QVariantMap>

#include <array>
#include <set>

namespace kd {

namespace {

// One input of a new product. The position in the table matters too: the fields of a line are
// created in this order and later found by index.
struct FieldInfo {
    const char* name;
    // A trailing " *" marks a required field; it is cut off when the preview lists the name as
    // optional.
    const char16_t* label;
    // Chooses the keyboard hint of the field. It enforces nothing: what may be typed is decided by
    // name in check().
    NfeField::Kind kind;
};

using enum NfeField::Kind;

// The inputs of a new product, row by row, left then right; the last row holds one.
constexpr std::array<FieldInfo, 19> fieldTable{{
    {"name", u"Descrição *", Text},
    {"code", u"Código interno", Text},
    {"ean", u"EAN/GTIN *", Digits},
    {"unit", u"Unidade *", Text},
    {"brand", u"Marca", Text},
    {"category", u"Categoria", Text},
    {"price", u"Preço de venda *", Decimal},
    {"ncm", u"NCM *", Digits},
    {"cest", u"CEST (se aplicável)", Digits},
    {"cfop", u"CFOP *", Digits},
    {"origin", u"Origem (0 a 8) *", Digits},
    {"icms_cst", u"CST/CSOSN ICMS *", Digits},
    {"pis_cst", u"CST PIS *", Digits},
    {"cofins_cst", u"CST COFINS *", Digits},
    {"ipi_cst", u"CST IPI *", Digits},
    {"icms_rate", u"ICMS % *", Decimal},
    {"pis_rate", u"PIS % *", Decimal},
    {"cofins_rate", u"COFINS % *", Decimal},
    {"ipi_rate", u"IPI % *", Decimal},
}};

// The keys of an import item after "item_number", in the request's order, and which of them are sent
// normalized (commas as points) rather than only trimmed.
constexpr std::pair<const char*, bool> itemKeys[] = {
    {"name", false},     {"code", false},    {"ean", false},        {"unit", false},      {"brand", false},
    {"category", false}, {"price", true},    {"ncm", true},         {"cest", true},       {"cfop", true},
    {"origin", true},    {"icms_cst", true}, {"pis_cst", true},     {"cofins_cst", true}, {"ipi_cst", true},
    {"icms_rate", true}, {"pis_rate", true}, {"cofins_rate", true}, {"ipi_rate", true}};

// Fields whose starting text is read from the preview line under the same key. A name missing here
// and not handled separately in startingText() starts empty.
const char* const fiscalKeys[] = {"ncm",       "cest",     "cfop",        "origin",
                                  "icms_cst",  "pis_cst",  "cofins_cst",  "ipi_cst",
                                  "icms_rate", "pis_rate", "cofins_rate", "ipi_rate"};

// The text of a value, "" when it is absent.
QString textOrEmpty(const Json& record, const char* key) {
    const Json& value = field(record, key);
    return value.is_null() ? QString() : textForm(value);
}

// Picks what a field shows before the user types. Names with special sources or defaults are
// handled first, then the fiscal keys.
QString startingText(const Json& line, const QString& name) {
    if (name == u"name" || name == u"code")
        return textOrEmpty(line, name.toLatin1().constData());
    if (name == u"ean") {
        // The first non-empty code wins, in this order. With "lookup_ean" empty and
        // "ean_tributary" filled, the latter is shown even if "ean" differs.
        for (const char* key : {"lookup_ean", "ean_tributary"}) {
            const QString text = textOrEmpty(line, key);
            if (!text.isEmpty())
                return text;
        }
        return textOrEmpty(line, "ean");
    }
    if (name == u"unit") {
        const QString text = textOrEmpty(line, "unit");
        return text.isEmpty() ? QStringLiteral("UN") : text;
    }
    for (const char* key : fiscalKeys) {
        if (name != QLatin1String(key))
            continue;
        // A rate is shown as the user types it ("1,65" for "1.6500"), so it reads back the same.
        if (name.endsWith(u"_rate"))
            if (const auto rate = wireNumber(kd::field(line, key)))
                return brazilianNumber(*rate, 0, 4);
        // Also reached by a rate that wireNumber() cannot read: its text is shown as received, so
        // the user sees it instead of an empty field.
        return textOrEmpty(line, key);
    }
    return {}; // brand, category, price
}

// Only the ASCII digits 0 to 9, between `least` and `most` of them.
bool digits(const QString& text, qsizetype least, qsizetype most) {
    // With `least` above zero an empty text fails here, which is how the required codes in check()
    // refuse an empty field.
    if (text.size() < least || text.size() > most)
        return false;
    for (const QChar c : text) {
        // QChar::isDigit would also accept the digits of other scripts, so the range is compared
        // directly.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

// A GTIN of 8, 12, 13 or 14 digits whose last digit is the check digit of the others.
bool validGtin(const QString& text) {
    // Two ranges are needed because lengths 9, 10 and 11 are not GTINs. This test also guarantees
    // the digits and the last character used below.
    if (!digits(text, 8, 8) && !digits(text, 12, 14))
        return false;
    int sum = 0;
    int weight = 3;
    // Weights alternate 3, 1, 3 from the digit beside the check digit leftwards, so one loop
    // serves every length. For 12345670 the sum is 7*3 + 6 + 5*3 + 4 + 3*3 + 2 + 1*3 = 60.
    for (qsizetype i = text.size() - 2; i >= 0; --i) {
        sum += (text[i].unicode() - u'0') * weight;
        weight = 4 - weight;
    }
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten: 60 gives (10 - 0) %
    // 10 = 0, which matches the last digit of 12345670.
    return (10 - sum % 10) % 10 == text.back().unicode() - u'0';
}

// The fields the preview says the invoice line does not carry ("optional_fields"): they may stay empty.
QSet<QString> nfeOptionalFields(const Json& line) {
    QSet<QString> out;
    const Json& names = field(line, "optional_fields");
    // Without a list nothing becomes optional, so the required fields all stay required.
    if (!names.is_array())
        return out;
    for (const Json& name : names) {
        if (name.is_string())
            out.insert(QString::fromStdString(name.get<std::string>()));
    }
    return out;
}

// A label without the mark of a required field.
QString withoutRequiredMark(const QString& label) {
    // "NCM *" becomes "NCM"; a label without the mark is returned unchanged.
    return label.endsWith(QStringLiteral(" *")) ? label.chopped(2) : label;
}

// The typed fields read as numbers in Brazilian form, sent with two decimals.
bool isNumberField(const QString& name) {
    return name == u"price" || name.endsWith(u"_rate");
}

} // namespace

// --- field ------------------------------------------------------------------------------------------

NfeField::NfeField(QString name, QString label, Kind kind, QString text, QObject* parent)
    : QObject(parent), m_name(std::move(name)), m_label(std::move(label)), m_text(std::move(text)),
      m_keyboard(kind == Kind::Decimal  ? QStringLiteral("number")
                 : kind == Kind::Digits ? QStringLiteral("digits")
                                        : QString()) {}

// Setting the same text again emits nothing. In the review this matters because textChanged also
// removes the field's error message.
void NfeField::setText(const QString& text) {
    if (m_text == text)
        return;
    m_text = text;
    emit textChanged();
}

// The review form sets this on every field at each validation; the comparison keeps unchanged
// messages from emitting.
void NfeField::setErrorText(const QString& text) {
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

// --- card -------------------------------------------------------------------------------------------

NfeLineCard::NfeLineCard(Kind kind, QString lineKey, QString title, QString subtitle, QList<NfeField*> fields,
                         QObject* parent)
    : QObject(parent), m_kind(kind), m_lineKey(std::move(lineKey)), m_title(std::move(title)),
      m_subtitle(std::move(subtitle)), m_fields(std::move(fields)) {}

// The pointers are upcast to QObject* so that QML can read the properties of the fields from the
// list. The fields remain owned by their QObject parent.
QVariantList NfeLineCard::fieldObjects() const {
    QVariantList out;
    for (auto* f : m_fields)
        out << QVariant::fromValue(static_cast<QObject*>(f));
    return out;
}

// --- review -----------------------------------------------------------------------------------------

const QStringList& NfeReviewForm::fieldNames() {
    // Built once, on first use, in table order. NfeReviewForm::field() relies on that order
    // matching the field list of each line.
    static const QStringList names = [] {
        QStringList out;
        for (const auto& info : fieldTable)
            out << QString::fromLatin1(info.name);
        return out;
    }();
    return names;
}

// Sorts each line into one of three cases, tested in this order: it matches an existing product,
// it repeats another item of the invoice, or it needs a new product. Only the last gets fields and
// takes part in the request.
NfeReviewForm::NfeReviewForm(const Json& preview, QObject* parent)
    : DialogForm(QStringLiteral("NfeReviewDialog"), parent) {
    setTitle(QStringLiteral("Entrada da NF-e — conferir produtos"));
    m_header = QStringLiteral("NF-e ") + plain(preview, "invoice_number") + QStringLiteral(" • ") +
               plain(preview, "issuer_name");
    const Json& items = kd::field(preview, "items");
    if (!items.is_array())
        return;
    int n = 0;
    for (const Json& line : items) {
        // Counted before the cases split, so the numbers on the cards follow the invoice lines
        // whatever their kind. The number is for display; edits and errors go by item_number.
        ++n;
        const QString key = plain(line, "item_number");
        const QString number = QString::number(n);
        const Json& product = kd::field(line, "existing_product");
        const Json& sameItem = kd::field(line, "same_invoice_item");
        // A line without a bar code meets its product, or an earlier line, by the supplier's code.
        const bool byCode = textOrEmpty(line, "lookup_ean").isEmpty();
        if (product.is_object()) {
            // The false flag makes validateAndConfirm() skip the line, so no item is built from
            // it.
            m_lines.push_back({key, line, false});
            m_cards << new NfeLineCard(NfeLineCard::Matched, key,
                                       number + QStringLiteral(". ") + plain(line, "name") +
                                           QStringLiteral(" → ") + plain(product, "name"),
                                       (byCode ? QStringLiteral("Código do fornecedor ") + plain(line, "code")
                                               : QStringLiteral("EAN ") + plain(line, "lookup_ean")) +
                                           QStringLiteral(" • Estoque atual ") +
                                           formatQuantity(kd::field(product, "stock"), plain(product, "unit")) +
                                           QStringLiteral(" • Entrada ") +
                                           formatQuantity(kd::field(line, "quantity"), plain(line, "unit")) +
                                           QStringLiteral(" • Somente o estoque será alterado."),
                                       {}, this);
            continue;
        }
        // Tested after the existing product, so a line with both is shown as matched. The value
        // itself is the item number quoted in the card.
        if (!sameItem.is_null()) {
            m_lines.push_back({key, line, false});
            m_cards << new NfeLineCard(NfeLineCard::Repeated, key,
                                       number + QStringLiteral(". ") + plain(line, "name"),
                                       (byCode ? QStringLiteral("Mesmo código do fornecedor do item ")
                                               : QStringLiteral("Mesmo EAN do item ")) +
                                           textForm(sameItem) +
                                           QStringLiteral("; o produto será cadastrado uma vez e as duas "
                                                          "quantidades serão somadas."),
                                       {}, this);
            continue;
        }
        // A second line with the same key shares the edits of the first: one product, validated and
        // sent once.
        auto edits = m_edits.find(key);
        if (edits == m_edits.end()) {
            const QSet<QString> optional = nfeOptionalFields(line);
            // Stored together with the fields, from the first line with this key, so that check()
            // later applies the same exemptions as the labels show.
            m_optional.emplace(key, optional);
            QList<NfeField*> fields;
            for (const auto& info : fieldTable) {
                const QString name = QString::fromLatin1(info.name);
                const QString label = QString::fromUtf16(info.label);
                auto* f = new NfeField(name, optional.contains(name) ? withoutRequiredMark(label) : label,
                                       info.kind, startingText(line, name), this);
                // The key and the name are captured by value because the loop variables are gone
                // when the user types. An edit clears the message of this field alone; the other
                // messages stay until the next validation.
                connect(f, &NfeField::textChanged, this, [this, key, name] { clearError(key, name); });
                fields << f;
            }
            edits = m_edits.emplace(key, fields).first;
        }
        // A repeated key is flagged as well; validateAndConfirm() keeps it from being sent twice.
        m_lines.push_back({key, line, true});
        // The card gets the list of shared field pointers, so two cards with one key show the same
        // text and the same errors.
        m_cards << new NfeLineCard(
            NfeLineCard::NewProduct, key, number + QStringLiteral(". Produto novo: ") + plain(line, "name"),
            QStringLiteral("Quantidade ") + formatQuantity(kd::field(line, "quantity"), plain(line, "unit")) +
                QStringLiteral(" • Custo da NF-e ") + formatMoney(kd::field(line, "unit_price"), 10),
            edits->second, this);
    }
}

QVariantList NfeReviewForm::cardObjects() const {
    QVariantList out;
    for (auto* card : m_cards)
        out << QVariant::fromValue(static_cast<QObject*>(card));
    return out;
}

// Finds the field by its position in the table: "ean" is third, so it is element 2 of the line's
// list. An unknown line or name gives null, which callers must test.
NfeField* NfeReviewForm::field(const QString& lineKey, const QString& fieldName) const {
    const auto edits = m_edits.find(lineKey);
    const auto i = fieldNames().indexOf(fieldName);
    if (edits == m_edits.end() || i < 0)
        return nullptr;
    return edits->second[i];
}

// Validation and the request both read through here, so surrounding spaces neither count towards a
// length nor get sent.
QString NfeReviewForm::val(const QString& lineKey, const QString& fieldName) const {
    const NfeField* f = field(lineKey, fieldName);
    return f ? trimmedText(f->text()) : QString();
}

// Gives the form a value has in the request. A price or rate goes through the same two-decimal
// parsing as in check(); if it cannot be read, the typed text is returned. Other fields only have
// commas turned into points.
QString NfeReviewForm::normalized(const QString& lineKey, const QString& fieldName) const {
    QString text = val(lineKey, fieldName);
    if (isNumberField(fieldName)) {
        const TypedNumber typed = parseTypedNumber(text, 2);
        return typed.ok() ? wireDecimal(typed.value, 2) : text;
    }
    text.replace(u',', u'.');
    return text;
}

// Gives the index of the first card in display order that has an error, or -1. The kind is tested
// too, since a card without fields could carry the same item number as one with errors.
int NfeReviewForm::firstErrorCard() const {
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        if (m_errors.contains(m_cards[i]->lineKey()) && m_cards[i]->kind() == NfeLineCard::NewProduct)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns one message per refused field, keyed by field name; an empty map means the line can be
// sent. It changes nothing in the form, so the caller decides when messages appear.
std::map<QString, QString> NfeReviewForm::check(const QString& key) const {
    std::map<QString, QString> errors;
    const auto refuse = [&errors](const char* name, const QString& message) {
        errors.emplace(QString::fromLatin1(name), message);
    };
    const auto v = [&](const char* name) { return val(key, QString::fromLatin1(name)); };
    // What the invoice does not carry may stay empty; anything typed there is checked all the same.
    const auto optional = m_optional.find(key);
    // True only when the preview lists the field as optional and its trimmed text is empty. An
    // optional NCM of "1234" is therefore still refused for its length.
    const auto leftEmpty = [&](const char* name) {
        return optional != m_optional.end() && optional->second.contains(QString::fromLatin1(name)) &&
               v(name).isEmpty();
    };

    // The name, the unit and the price do not consult the optional list, so the preview cannot
    // waive them.
    if (v("name").size() < 2)
        refuse("name", QStringLiteral("Informe o nome do produto."));
    if (v("unit").isEmpty())
        refuse("unit", QStringLiteral("Informe a unidade."));
    if (!leftEmpty("ean") && !validGtin(v("ean")))
        refuse("ean", QStringLiteral("Informe um GTIN/EAN válido (8, 12, 13 ou 14 dígitos)."));
    // Text that cannot be read as a number gets the parser's own message; a readable price such as
    // "0" falls through to the message about being greater than zero.
    if (const TypedNumber price = parseTypedNumber(v("price"), 2); !v("price").isEmpty() && !price.ok())
        refuse("price", price.problem);
    else if (!(price.value > 0))
        refuse("price", QStringLiteral("Informe um preço de venda maior que zero."));
    if (!leftEmpty("ncm") && !digits(v("ncm"), 8, 8))
        refuse("ncm", QStringLiteral("Informe o NCM com 8 dígitos."));
    // CEST may be empty on any line, whether or not the preview lists it as optional.
    if (const QString cest = v("cest"); !cest.isEmpty() && !digits(cest, 7, 7))
        refuse("cest", QStringLiteral("Use 7 dígitos ou deixe vazio."));
    if (!leftEmpty("cfop") && !digits(v("cfop"), 4, 4))
        refuse("cfop", QStringLiteral("Informe o CFOP com 4 dígitos."));
    // The length is tested before the first character is read, which keeps an empty text from
    // being indexed.
    if (const QString origin = v("origin");
        !leftEmpty("origin") && !(origin.size() == 1 && origin[0] >= u'0' && origin[0] <= u'8'))
        refuse("origin", QStringLiteral("Use um número de 0 a 8."));
    // Two or three digits pass, so both "00" and "102" are accepted.
    if (!leftEmpty("icms_cst") && !digits(v("icms_cst"), 2, 3))
        refuse("icms_cst", QStringLiteral("Informe o CST/CSOSN correto."));
    for (const char* name : {"pis_cst", "cofins_cst", "ipi_cst"}) {
        if (!leftEmpty(name) && !digits(v(name), 2, 2))
            refuse(name, QStringLiteral("Informe o CST/CSOSN correto."));
    }
    for (const char* name : {"icms_rate", "pis_rate", "cofins_rate", "ipi_rate"}) {
        if (leftEmpty(name))
            continue;
        const TypedNumber rate = parseTypedNumber(v(name), 2);
        // An empty rate skips the parser's message and is refused below with the hint to type 0.
        // Both limits are included: "0" and "100" pass, "100,01" does not.
        if (!v(name).isEmpty() && !rate.ok())
            refuse(name, rate.problem);
        else if (v(name).isEmpty() || rate.value < 0 || rate.value > 100)
            refuse(name, QStringLiteral("Informe entre 0 e 100; use 0 quando não houver alíquota."));
    }
    return errors;
}

// Expects a line that check() has passed. Every key is written even when its field is empty, so
// the request has the same shape for each item.
Json NfeReviewForm::importItem(const QString& key) const {
    Json item = Json::object();
    item["item_number"] = key.toStdString();
    for (const auto& [name, normalize] : itemKeys) {
        const QString fieldName = QString::fromLatin1(name);
        item[name] = (normalize ? normalized(key, fieldName) : val(key, fieldName)).toStdString();
    }
    return item;
}

// Checks every new product before deciding, so the user sees all the errors at once. Returns true
// only when the form was accepted; with any error the items built so far are dropped and the form
// stays open.
bool NfeReviewForm::validateAndConfirm() {
    if (!isOpen())
        return false;
    FieldErrors errors;
    Json items = Json::array();
    std::set<QString> seen;
    for (const Line& line : m_lines) {
        // The flag is tested first, so a line without edits never enters `seen` and cannot hide a
        // new product with the same key. Later lines sharing a key are skipped here.
        if (!line.hasEdits || !seen.insert(line.key).second)
            continue;
        auto failed = check(line.key);
        if (failed.empty())
            items.push_back(importItem(line.key));
        else
            errors.emplace(line.key, std::move(failed));
    }
    if (errors.empty()) {
        setErrors({});
        // Stored before accept(), so whatever the acceptance sets off finds the items ready.
        m_result = std::move(items);
        accept();
        return true;
    }
    // The messages are in place before the signal, so a receiver that asks for firstErrorCard()
    // gets the current answer.
    setErrors(std::move(errors));
    emit validationFailed();
    return false;
}

// Replaces all messages at once and copies them to the fields.
void NfeReviewForm::setErrors(FieldErrors errors) {
    // Must be read before the old errors are overwritten: going from some errors to none has to be
    // announced, while none to none is not.
    const bool changed = hasErrors() || !errors.empty();
    m_errors = std::move(errors);
    for (const auto& [key, fields] : m_edits) {
        const auto messages = m_errors.find(key);
        for (auto* f : fields) {
            // Stays empty for a field without a message, which wipes what an earlier validation
            // left there.
            QString text;
            if (messages != m_errors.end()) {
                if (const auto m = messages->second.find(f->name()); m != messages->second.end())
                    text = m->second;
            }
            f->setErrorText(text);
        }
    }
    if (changed)
        emit errorsChanged();
}

// Runs on every text change of a review field, so it returns at once when that field has no
// message.
void NfeReviewForm::clearError(const QString& lineKey, const QString& fieldName) {
    const auto line = m_errors.find(lineKey);
    if (line == m_errors.end() || line->second.erase(fieldName) == 0)
        return;
    // A line left without messages must go entirely, because firstErrorCard() looks only at
    // whether the key is present.
    if (line->second.empty())
        m_errors.erase(line);
    if (auto* f = field(lineKey, fieldName))
        f->setErrorText({});
    emit errorsChanged();
}

// --- import detail ----------------------------------------------------------------------------------

InvoiceForm::InvoiceForm(const Json& detail, QObject* parent)
    : DialogForm(QStringLiteral("InvoiceDialog"), parent), m_detail(detail) {
    setTitle(invoiceTitle(detail));
    m_supplierLine = QStringLiteral("Fornecedor: ") + displayValue(field(detail, "issuer_name")) +
                     QStringLiteral(" • Doc.: ") + displayValue(field(detail, "issuer_document"));
    m_issueLine = QStringLiteral("Série ") + displayValue(field(detail, "series")) +
                  QStringLiteral(" • Emissão: ") + formatDateTimeValue(kd::field(detail, "issued_at")) +
                  QStringLiteral(" • Total: ") + formatMoney(kd::field(detail, "invoice_total"));
    m_accessKeyLine = QStringLiteral("Chave de acesso: ") + displayValue(field(detail, "access_key"));
    const Json& items = field(detail, "items");
    // An import may come without items; the form then has its heading lines but no rows.
    if (!items.is_array())
        return;
    for (const Json& line : items) {
        // Lines and rows grow together, so a row number from the table also finds the full JSON of
        // that line.
        m_lines.push_back(line);
        m_rows << QVariant::fromValue(InvoiceLineRow{
            textOrEmpty(line, "description"),
            displayValue(field(line, "product_code")) + QStringLiteral(" / ") + displayValue(field(line, "ncm")),
            formatQuantity(kd::field(line, "quantity"), plain(line, "unit")),
            formatMoney(kd::field(line, "unit_price"), 10), formatMoney(kd::field(line, "total"))});
    }
}

// The controller uses the row as an index into the lines, so one outside the table is dropped
// here. The sign is tested before the cast to an unsigned type.
void InvoiceForm::showLine(int row) {
    if (row >= 0 && static_cast<size_t>(row) < m_lines.size())
        emit lineRequested(row);
}

// Offered only for an import without lines. The recovering flag, which the controller sets while
// it works, makes further presses do nothing until the attempt ends.
void InvoiceForm::recover() {
    if (hasLines() || m_recovering || !isOpen())
        return;
    emit recoverRequested();
}

void InvoiceForm::setRecovering(bool recovering) {
    if (m_recovering == recovering)
        return;
    m_recovering = recovering;
    emit recoveringChanged();
}

// Called after a successful recovery. If the user closed the dialog meanwhile, no reopening is
// requested and it stays closed.
void InvoiceForm::closeForReopening() {
    if (!isOpen())
        return;
    // Set before accept(), since the controller reads the request once the dialog ends and then
    // fetches the detail again.
    m_reopen = true;
    accept();
}

// --- import line ------------------------------------------------------------------------------------

InvoiceLineForm::InvoiceLineForm(const Json& line, QObject* parent)
    : DialogForm(QStringLiteral("InvoiceLineDialog"), parent) {
    // Trimmed only to decide whether there is a description: one of blanks alone gets the generic
    // title, any other is shown as received.
    const QString description = trimmedText(textOrEmpty(line, "description"));
    setTitle(description.isEmpty() ? QStringLiteral("Item da NF-e") : textOrEmpty(line, "description"));
    m_codesLine = QStringLiteral("Código: ") + displayValue(field(line, "product_code")) +
                  QStringLiteral(" • EAN: ") + displayValue(field(line, "ean"));
    m_fiscalCodesLine = QStringLiteral("NCM: ") + displayValue(field(line, "ncm")) +
                        QStringLiteral(" • CEST: ") + displayValue(field(line, "cest")) +
                        QStringLiteral(" • CFOP: ") + displayValue(field(line, "cfop"));
    m_quantityLine = QStringLiteral("Quantidade: ") + formatQuantity(kd::field(line, "quantity"), plain(line, "unit")) +
                     QStringLiteral(" • Unitário: ") + formatMoney(kd::field(line, "unit_price"), 10) +
                     QStringLiteral(" • Total: ") + formatMoney(kd::field(line, "total"));
    m_productData = indentedJson(field(line, "product_data"));
    m_taxData = indentedJson(field(line, "tax_data"));
}

// Both sections open and close independently but share one change signal, emitted only when a
// state really changes.
void InvoiceLineForm::setProductDataOpen(bool open) {
    if (m_productDataOpen == open)
        return;
    m_productDataOpen = open;
    emit sectionsChanged();
}

void InvoiceLineForm::setTaxDataOpen(bool open) {
    if (m_taxDataOpen == open)
        return;
    m_taxDataOpen = open;
    emit sectionsChanged();
}

} // namespace kd
