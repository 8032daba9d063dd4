// The decoding of a backend answer (charset, UTF-8, JSON) and the text forms the screens and searches
// build from what it gives. Input: one byte choosing the Content-Type, then the body.
#include "api/api_client.h"
#include "common/answers.h"
#include "common/errors.h"
#include "common/json.h"
#include "common/json_reader.h"
#include "common/record_list.h"
#include "fuzz_check.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace {

const char* const contentTypes[] = {
    "application/json",
    "application/json; charset=utf-8",
    "application/json; charset=\"UTF-8\"",
    "application/json; charset=us-ascii",
    "application/json; charset=iso-8859-1",
    "text/plain",
    "",
};

// Checks every value of the tree; containers by their brackets, leaves by their own rules.
void checkTextForms(const kd::Json& value) {
    const QString text = kd::textForm(value);
    FUZZ_CHECK(!kd::displayValue(value).isEmpty());
    FUZZ_CHECK(std::isfinite(kd::reportNumber(value)));
    switch (value.type()) {
    case kd::Json::value_t::array:
        FUZZ_CHECK(text.startsWith(u'[') && text.endsWith(u']'));
        for (const auto& element : value)
            checkTextForms(element);
        break;
    case kd::Json::value_t::object:
        FUZZ_CHECK(text.startsWith(u'{') && text.endsWith(u'}'));
        FUZZ_CHECK(!kd::notObject(value, QStringLiteral("o valor")));
        for (const auto& [key, member] : value.items())
            checkTextForms(member);
        break;
    case kd::Json::value_t::number_float: {
        // The shortest form reads back as the same number, as typed into a form.
        const auto back = kd::parseDecimalInput(text);
        FUZZ_CHECK(back && *back == value.get<double>());
        FUZZ_CHECK(kd::reportNumber(value) == value.get<double>());
        break;
    }
    case kd::Json::value_t::number_integer:
    case kd::Json::value_t::number_unsigned: {
        const auto integer = kd::intValue(value);
        if (integer) {
            FUZZ_CHECK(text == QString::number(*integer));
            FUZZ_CHECK(kd::withoutIntegerId(kd::Json{{"id", value}}, QStringLiteral("a OS")) == std::nullopt);
        } else {
            FUZZ_CHECK(value.is_number_unsigned());
            FUZZ_CHECK(kd::withoutIntegerId(kd::Json{{"id", value}}, QStringLiteral("a OS")).has_value());
        }
        break;
    }
    case kd::Json::value_t::string: {
        const auto& bytes = value.get_ref<const std::string&>();
        FUZZ_CHECK(text.toUtf8() == QByteArray::fromStdString(bytes));
        break;
    }
    default:
        break;
    }
}

// Whether the bytes are UTF-8 by Qt's own decoder: they survive decoding and encoding unchanged (Qt
// drops a leading byte-order mark, which the JSON reader skips too).
bool qtReadsAsUtf8(const QByteArray& bytes) {
    QByteArray again = QString::fromUtf8(bytes).toUtf8();
    if (bytes.startsWith("\xEF\xBB\xBF") && !again.startsWith("\xEF\xBB\xBF"))
        again.prepend("\xEF\xBB\xBF");
    return again == bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray contentType(contentTypes[data[0] % std::size(contentTypes)]);
    const QByteArray body(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const bool utf8 = data[0] % std::size(contentTypes) <= 2;

    // The list reader of the load, on the same bytes: whatever it gives, nlohmann's reading must give
    // too, down to number kinds and key order.
    std::optional<kd::RecordList> list;
    if (utf8) {
        std::string padded = kd::paddedString(body.size());
        padded.assign(body.constData(), body.size());
        list = kd::readPaddedRecordList(padded);
    }

    kd::Json value;
    try {
        value = kd::parseAnswer(body, contentType);
    } catch (const kd::Error& error) {
        FUZZ_CHECK(!list);
        FUZZ_CHECK(error.text().startsWith(QStringLiteral("Exception: Resposta inválida da API: ")));
        if (error.text().contains(QStringLiteral("aninhamento")))
            FUZZ_CHECK(body.count('[') + body.count('{') > kd::maxAnswerDepth);
        // Refused as UTF-8 only when the bytes really are not UTF-8.
        if (error.text().contains(QStringLiteral("UTF-8")))
            FUZZ_CHECK(utf8 && !qtReadsAsUtf8(body));
        return 0;
    }
    if (utf8)
        FUZZ_CHECK(qtReadsAsUtf8(body));
    if (list) {
        FUZZ_CHECK(value.is_array());
        FUZZ_CHECK(kd::Json(list->toVector()).dump() == value.dump());
    }
    if (body.isEmpty())
        FUZZ_CHECK(value.is_null());

    // What was read is written and read again unchanged (key order and number kinds included).
    const std::string written = value.dump();
    const kd::Json again = kd::parseAnswer(QByteArray::fromStdString(written), "application/json");
    FUZZ_CHECK(again == value);
    FUZZ_CHECK(again.dump() == written);

    checkTextForms(value);
    return 0;
}
