/*
 * Turns NF-e import records and answers into the Portuguese texts, search values and JSON dumps
 * that the screens show. The functions keep no state: title, subtitle and summary read raw fields
 * through plain, and invoiceHasLines decides which of two subtitles a record gets. The UTF-8
 * decoder stands apart and works on bytes.
 */
#include "nfe/nfe_text.h"

#include "common/br_format.h"

#include "common/dates.h"

#include <QStringDecoder>

namespace kd {

QString plain(const Json& record, const char* key) {
    return textForm(field(record, key));
}

std::vector<Json> invoiceSearchValues(const Json& record) {
    std::vector<Json> values;
    for (const char* key :
         {"invoice_number", "series", "issuer_name", "issuer_document", "issued_at", "item_names"})
        values.push_back(field(record, key));
    return values;
}

QString invoiceTitle(const Json& record) {
    return QStringLiteral("NF-e ") + plain(record, "invoice_number") + QStringLiteral(" • ") +
           plain(record, "issuer_name");
}

// Null gives false, and so do 0 and 0.0. A count that is not a number, such as the text "0", still
// means there are lines.
bool invoiceHasLines(const Json& record) {
    const Json& count = field(record, "item_count");
    if (count.is_null())
        return false;
    return !(count.is_number() && count.get<double>() == 0);
}

QString invoiceSubtitle(const Json& record) {
    if (!invoiceHasLines(record))
        return QStringLiteral(
            "Detalhes desta importação não foram salvos. Toque para completar com o XML original.");
    return QStringLiteral("Doc.: ") + displayValue(field(record, "issuer_document")) + QStringLiteral(" • ") +
           formatDateTimeValue(field(record, "issued_at")) + QStringLiteral(" • ") +
           formatMoney(field(record, "invoice_total")) + QStringLiteral(" • ") +
           plain(record, "item_count") + QStringLiteral(" itens");
}

QString indentedJson(const Json& value) {
    const Json& shown = value.is_null() ? Json::object() : value;
    // The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler
    // would throw.
    const std::string text = shown.dump(2, ' ', false, Json::error_handler_t::replace);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QString> decodeUtf8Strictly(const QByteArray& bytes) {
    // Stateless: a sequence cut short at the end is an error too, not a pending state.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError tells nothing before this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString nfeImportSummary(const Json& answer) {
    return QStringLiteral("NF-e importada: ") + plain(answer, "created_products") +
           QStringLiteral(" produtos novos; ") + plain(answer, "matched_products") +
           QStringLiteral(" produtos já cadastrados receberam somente entrada de estoque; ") +
           plain(answer, "stock_movements") + QStringLiteral(" movimentações registradas.");
}

} // namespace kd
