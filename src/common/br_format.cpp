/*
 * Converts between the backend's number and date forms and the Brazilian ones. Record values pass
 * through shownText, which settles what counts as missing, then through wireNumber or
 * shownDateTime; a value those cannot read is shown as its trimmed text. Numbers that are read end
 * in brazilianNumber, which does the rounding, grouping and sign. Typed text takes the opposite
 * path through parseTypedNumber, and wireDecimal writes a number back in wire form. The functions
 * share no mutable state.
 */
#include "common/br_format.h"

#include "common/dates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Qt::StringLiterals;

namespace kd {

namespace {

// ASCII digits only: QChar::isDigit would also accept the digits of other scripts.
bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Run on text that is already rounded, to decide whether a minus sign still has a meaning.
bool hasNonZeroDigit(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= u'1' && c.unicode() <= u'9')
            return true;
    return false;
}

// True for empty text, which lets wireText accept "5." and ".5"; it tests for both sides being
// empty itself.
bool allDigits(QStringView text) {
    for (const QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

// A value's trimmed text, or "" when it is null or blank.
QString shownText(const Json& value) {
    return value.is_null() ? QString() : textForm(value).trimmed();
}

// The integer digits with a point every three from the right.
QString groupThousands(QStringView digits) {
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    // The first group takes the one or two digits left over, or a full three when the length
    // divides evenly: "1234567" gives "1.234.567", and "123456" gives "123.456" with no point in
    // front.
    const qsizetype lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits.left(lead));
    for (qsizetype i = lead; i < digits.size(); i += 3) {
        out.append(u'.');
        out.append(digits.mid(i, 3));
    }
    return out;
}

// A parsed wire text: sign, digits, one optional point with digits on at least one side.
std::optional<double> wireText(QStringView text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    const qsizetype point = text.indexOf(u'.', i);
    const QStringView whole = point < 0 ? text.mid(i) : text.mid(i, point - i);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    if ((whole.isEmpty() && fraction.isEmpty()) || !allDigits(whole) || !allDigits(fraction))
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The offset a shown date-time keeps: as written for a non-zero offset, local time for UTC.
std::optional<QDateTime> shownDateTime(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    const auto written = parseWrittenDateTime(textForm(value).trimmed());
    if (!written)
        return std::nullopt;
    // With local time three hours behind UTC, "2021-12-15T01:00:00Z" shows as 14/12/2021 22:00, so
    // the day can change as well as the hour.
    if (written->offsetSeconds && *written->offsetSeconds == 0)
        return QDateTime(written->date, written->time, Qt::UTC).toLocalTime();
    // The written wall clock, kept apart from any zone: no daylight-saving gap can move it.
    return QDateTime(written->date, written->time, Qt::UTC);
}

QString paddedTwo(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

QString typedProblem(const QString& typed, const QString& why) {
    return u"Não entendi “"_s + typed + u"” como número: "_s + why;
}

} // namespace

// JSON numbers skip the text rules and need only be finite; strings are trimmed and must fit
// wireText.
std::optional<double> wireNumber(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    if (!value.is_string())
        return std::nullopt;
    const QString text = textForm(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return wireText(text);
}

// Works on the rounded decimal text instead of the double. 1234.5 with (0, 3) becomes "1234.500",
// loses its trailing zeros and comes out as "1.234,5"; with (2, 2) the zero stays, giving
// "1.234,50".
QString brazilianNumber(double value, int minDecimals, int maxDecimals) {
    if (!std::isfinite(value))
        return missingValueMark();
    // The upper bound is settled first because std::clamp is undefined when its low bound exceeds
    // its high one.
    maxDecimals = std::max(maxDecimals, 0);
    minDecimals = std::clamp(minDecimals, 0, maxDecimals);
    // The absolute value keeps a minus out of the digits, where groupThousands would count it as
    // one.
    QString digits = QString::number(std::fabs(value), 'f', maxDecimals);
    const qsizetype point = digits.indexOf(u'.');
    QString whole = point < 0 ? digits : digits.left(point);
    QString fraction = point < 0 ? QString() : digits.mid(point + 1);
    while (fraction.size() > minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // The sign is decided after rounding: -0.004 at two decimals is "0,00", not "-0,00".
    const bool zero = !hasNonZeroDigit(whole) && !hasNonZeroDigit(fraction);
    QString out = (value < 0 && !zero) ? u"-"_s : QString();
    out += groupThousands(whole);
    if (!fraction.isEmpty())
        out += u',' + fraction;
    return out;
}

// Two decimals are the floor even when maxDecimals is smaller. With ten allowed, 2.5 reads "R$
// 2,50" and 1.23456 reads "R$ 1,23456".
QString formatMoney(double amount, int maxDecimals) {
    const QString digits = brazilianNumber(amount, 2, std::max(maxDecimals, 2));
    // Moves the minus in front of the currency mark: "-3,00" becomes "-R$ 3,00".
    if (digits.startsWith(u'-'))
        return u"-R$ "_s + digits.mid(1);
    return u"R$ "_s + digits;
}

QString formatMoney(const Json& value, int maxDecimals) {
    const QString text = shownText(value);
    if (text.isEmpty())
        return missingValueMark();
    const auto number = wireNumber(value);
    return number ? formatMoney(*number, maxDecimals) : text;
}

QString formatQuantity(double quantity) {
    return brazilianNumber(quantity, 0, 4);
}

QString formatQuantity(const Json& value, const QString& unit) {
    const QString text = shownText(value);
    if (text.isEmpty())
        return missingValueMark();
    const auto number = wireNumber(value);
    if (!number)
        return text;
    const QString shownUnit = unit.trimmed();
    return shownUnit.isEmpty() ? formatQuantity(*number) : formatQuantity(*number) + u' ' + shownUnit;
}

QString formatRate(const Json& value) {
    const QString text = shownText(value);
    if (text.isEmpty())
        return missingValueMark();
    const auto number = wireNumber(value);
    return number ? brazilianNumber(*number, 0, 4) + u'%' : text;
}

// Rewrites the run of non-space characters after each "disponível ". A run that wireText refuses,
// such as one ending in a comma, is left as it stands.
QString brazilianRefusal(const QString& text) {
    static const QString lead = u"disponível "_s;
    QString out = text;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = out.indexOf(lead, from);
        if (at < 0)
            break;
        const qsizetype start = at + lead.size();
        qsizetype end = start;
        while (end < out.size() && !out[end].isSpace())
            ++end;
        // This view points into out, so its characters must not be read after the replace below,
        // which may move the buffer. The number is parsed before that.
        QStringView number = QStringView(out).mid(start, end - start);
        // A balance at the end of the sentence carries its full stop.
        if (end == out.size() && number.endsWith(u'.'))
            number.chop(1);
        const auto value = number.isEmpty() ? std::nullopt : wireText(number);
        if (value) {
            const QString shown = formatQuantity(*value);
            out.replace(start, number.size(), shown);
            // Searching resumes after the new text, so a balance already written as "1.234,5" is
            // not read again as a wire number.
            from = start + shown.size();
        } else {
            from = start;
        }
    }
    return out;
}

// Shares shownDateTime with formatDateValue, so both name the same day, including for UTC texts
// that cross midnight in local time.
std::optional<QDate> shownDate(const Json& value) {
    const auto shown = shownDateTime(value);
    return shown ? std::optional<QDate>(shown->date()) : std::nullopt;
}

QString formatDateValue(const Json& value) {
    const QString text = shownText(value);
    if (text.isEmpty())
        return missingValueMark();
    const auto shown = shownDateTime(value);
    return shown ? formatDate(shown->date()) : text;
}

// A text with only a date parses as midnight and shows "00:00". Seconds are dropped, not rounded:
// 09:43:49 reads "09:43".
QString formatDateTimeValue(const Json& value) {
    const QString text = shownText(value);
    if (text.isEmpty())
        return missingValueMark();
    const auto shown = shownDateTime(value);
    if (!shown)
        return text;
    return formatDate(shown->date()) + u' ' + paddedTwo(shown->time().hour()) + u':' +
           paddedTwo(shown->time().minute());
}

// Narrows the text step by step: currency mark, sign, allowed characters, then the split into
// whole and fraction. Each refusal returns at once with problem set, leaving value and decimals at
// 0.
TypedNumber parseTypedNumber(const QString& text, int maxDecimals) {
    const QString typed = text.trimmed();
    TypedNumber out;
    if (typed.isEmpty()) {
        out.problem = u"Nenhum número foi informado."_s;
        return out;
    }
    QStringView rest(typed);
    if (rest.startsWith(u"R$"))
        rest = rest.mid(2).trimmed();
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'-' || rest.front() == u'+')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    // Past this loop only digits, points and commas remain, so the later steps need to judge only
    // where the separators stand. A second sign or an inner space is refused here.
    for (const QChar c : rest) {
        if (!isDigit(c) && c != u'.' && c != u',') {
            out.problem = typedProblem(typed, u"use só algarismos, com vírgula antes dos centavos ou "
                                              u"decimais (ex.: 1.234,50)."_s);
            return out;
        }
    }
    if (rest.count(u',') > 1) {
        out.problem = typedProblem(typed, u"use uma só vírgula, antes dos decimais (ex.: 1.234,50)."_s);
        return out;
    }

    QStringView whole;
    QStringView fraction;
    const qsizetype comma = rest.indexOf(u',');
    // A comma settles the question: any point must stand before it and is checked as a thousands
    // separator further down.
    if (comma >= 0) {
        whole = rest.left(comma);
        fraction = rest.mid(comma + 1);
        if (fraction.contains(u'.')) {
            out.problem = typedProblem(typed, u"o ponto separa os milhares e vem antes da vírgula "
                                              u"(ex.: 1.234,50)."_s);
            return out;
        }
    } else {
        const auto groups = rest.split(u'.');
        // Points that can only group thousands: a first group of one to three digits that does not
        // start with 0, then groups of exactly three. "1.234" is one thousand two hundred thirty-four;
        // "0.125", "2.5", "150.00", "1234.567" have a decimal point.
        bool thousands = groups.size() > 1 && !groups.front().isEmpty() && groups.front().size() <= 3 &&
                         groups.front().front() != u'0';
        for (qsizetype i = 1; thousands && i < groups.size(); ++i)
            thousands = groups[i].size() == 3;
        // "1.234" goes on whole and loses its points below. "0.125" splits into "0" and "125",
        // while "1.23.456" fits neither reading and is refused.
        if (thousands || groups.size() == 1) {
            whole = rest;
        } else if (groups.size() == 2) {
            whole = groups[0];
            fraction = groups[1];
        } else {
            out.problem = typedProblem(typed, u"o ponto separa os milhares, de três em três algarismos; "
                                              u"os decimais vêm depois da vírgula (ex.: 1.234,50)."_s);
            return out;
        }
    }

    // The whole part: plain digits, or groups of three after a first group of one to three.
    QString digits;
    // Checks the groups again because text with a comma arrives unchecked: "1.234,5" joins to
    // "1234", but "12.34,5" is refused.
    if (whole.contains(u'.')) {
        const auto groups = whole.split(u'.');
        bool grouped = !groups.front().isEmpty() && groups.front().size() <= 3;
        for (qsizetype i = 1; grouped && i < groups.size(); ++i)
            grouped = groups[i].size() == 3;
        if (!grouped) {
            out.problem = typedProblem(typed, u"o ponto separa os milhares, de três em três algarismos "
                                              u"(ex.: 1.234,50)."_s);
            return out;
        }
        for (const auto& group : groups)
            digits += group;
    } else {
        digits = whole.toString();
    }
    // Catches input made only of marks, such as "R$", "-" or ",". One empty side is fine: ",5"
    // reads as 0.5.
    if (digits.isEmpty() && fraction.isEmpty()) {
        out.problem = typedProblem(typed, u"faltam os algarismos (ex.: 1.234,50)."_s);
        return out;
    }
    // Counts places as typed, zeros included, so "1,500" is refused when two are allowed.
    if (maxDecimals >= 0 && fraction.size() > maxDecimals) {
        out.problem = u"“"_s + typed + u"” tem casas decimais demais: use no máximo "_s +
                      QString::number(maxDecimals) + (maxDecimals == 1 ? u" casa."_s : u" casas."_s);
        return out;
    }
    const QString literal = (negative ? u"-"_s : QString()) + (digits.isEmpty() ? u"0"_s : digits) +
                            (fraction.isEmpty() ? QString() : u'.' + fraction.toString());
    bool ok = false;
    const double value = literal.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        out.problem = typedProblem(typed, u"o valor é grande demais."_s);
        return out;
    }
    out.value = value + 0.0; // "-0" reads as 0
    out.decimals = static_cast<int>(fraction.size());
    return out;
}

// Pads or rounds to the exact number of places: 2 with three decimals is "2.000". A negative count
// is taken as 0.
QString wireDecimal(double value, int decimals) {
    const QString text = QString::number(value, 'f', std::max(decimals, 0));
    // A value that rounds to zero is written without its sign.
    return !hasNonZeroDigit(text) && text.startsWith(u'-') ? text.mid(1) : text;
}

} // namespace kd
