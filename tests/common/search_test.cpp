/*
 * Pins down the search rule and the key it runs on. A record's values are joined into a
 * lower-cased haystack and a compact form holding just its letters and numbers. A query matches
 * when each of its terms occurs in the haystack, or when its own compact form is not empty and
 * occurs in the compact one. The rule is checked through kd::matches on plain values and through a
 * SearchQuery on a prepared SearchKey, which must agree. Later tests compare the UTF-8 key with
 * Qt's own lower-casing and feed it invalid bytes.
 */
#include "common/search.h"

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Values = std::vector<kd::Json>;

struct MatchCase {
    const char* what;
    QString query;
    Values values;
    bool expected;
};

// Its haystack is "ana souza (11) 98765-4321" and its compact form "anasouza11987654321", which
// the phone rows below search.
const Values phoneRecord{kd::Json("Ana Souza"), kd::Json("(11) 98765-4321")};

// The rows separate the two paths. "11 9876" splits into 11 and 9876, both found directly;
// "119876" is not in the haystack but is in the compact form. Terms may come in any order and from
// different values. A query of punctuation alone has an empty compact form, so it can match only
// directly: "---" finds "ref---01" but not "a-b".
TEST(Matches, SearchRule) {
    const MatchCase cases[] = {
        {"words in the other order across a comma", u"silva maria"_s, {kd::Json("Maria, Silva")}, true},
        {"words inside other words", u"ari ilv"_s, {kd::Json("Maria Silva")}, true},
        {"terms spread over values", u"ana 4321"_s, phoneRecord, true},
        {"one term missing", u"maria costa"_s, {kd::Json("Maria Silva")}, false},
        {"area code and phone start", u"11 9876"_s, phoneRecord, true},
        {"phone digits typed together", u"119876"_s, phoneRecord, true},
        {"phone digits with other punctuation", u"11-98765.43"_s, phoneRecord, true},
        {"phone digits not present", u"119875"_s, phoneRecord, false},
        {"hyphens present in value", u"---"_s, {kd::Json("ref---01")}, true},
        {"hyphens absent: compact query empty", u"---"_s, {kd::Json("a-b")}, false},
        {"punctuation terms are plain substrings", u"( )"_s, phoneRecord, true},
        {"absent punctuation never reaches the compact path", u"[ ]"_s, phoneRecord, false},
        {"empty query", u""_s, {kd::Json("anything")}, true},
        {"empty query and no values", u""_s, {}, true},
        {"blank query", u"   \t "_s, {kd::Json("anything")}, true},
        {"null value is skipped", u"null"_s, {kd::Json(), kd::Json("Ana")}, false},
        {"only null values", u"a"_s, {kd::Json(), kd::Json()}, false},
        {"text null is still text", u"null"_s, {kd::Json("null")}, true},
        {"number by all digits", u"12"_s, {kd::Json(12)}, true},
        {"number by one digit", u"1"_s, {kd::Json(12)}, true},
        {"number by other digits", u"3"_s, {kd::Json(12)}, false},
        {"decimal through its text form", u"12.0"_s, {kd::Json(12.0)}, true},
        {"boolean through its text form", u"true"_s, {kd::Json(true)}, true},
        {"accents not folded", u"acao"_s, {kd::Json("ação")}, false},
        {"accents typed", u"ação"_s, {kd::Json("Ação")}, true},
        {"unicode lower-casing of the value", u"édson"_s, {kd::Json("ÉDSON")}, true},
        {"unicode lower-casing of the query", u"ÉDSON"_s, {kd::Json("édson")}, true},
        {"CPF digits", u"12345678909"_s, {kd::Json("123.456.789-09")}, true},
        {"CPF formatted", u"123.456.789-09"_s, {kd::Json("12345678909")}, true},
        {"CNPJ partially formatted", u"12.345678/0001"_s, {kd::Json("12.345.678/0001-95")}, true},
        {"compact does not join across values when digits differ",
         u"2143"_s,
         {kd::Json(21), kd::Json(44)},
         false},
        {"compact joins adjacent values", u"2144"_s, {kd::Json(21), kd::Json(44)}, true},
        {"null does not sit between values", u"ab"_s, {kd::Json("a"), kd::Json(), kd::Json("b")}, true},
        {"terms split at tabs and no-break spaces",
         u"maria\tsilva\u00a0rua"_s,
         {kd::Json("Rua das Flores"), kd::Json("Silva, Maria")},
         true},
        {"nested values searched through their text form",
         u"tela"_s,
         {kd::Json::parse(R"({"part": "Tela", "qty": 1})")},
         true},
        {"letters outside the basic plane kept", u"𝒜1"_s, {kd::Json("x-𝒜-1")}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row states one answer for both entry points, so a change to the rule in one of them
        // alone fails here.
        EXPECT_EQ(kd::matches(c.query, c.values), c.expected);
        // The prepared query over a prebuilt key is the same rule.
        EXPECT_EQ(kd::SearchQuery(c.query).matches(kd::makeSearchKey(c.values)), c.expected);
    }
}

// A query is empty when splitting at white space, no-break space included, leaves no term; such a
// query matches every record. "---" is one term although its compact form is empty, so it must not
// be taken for a blank query.
TEST(SearchQuery, EmptinessFollowsTheTerms) {
    EXPECT_TRUE(kd::SearchQuery(u""_s).isEmpty());
    EXPECT_TRUE(kd::SearchQuery(u" \t\n\u00a0"_s).isEmpty());
    EXPECT_FALSE(kd::SearchQuery(u"---"_s).isEmpty());
    EXPECT_FALSE(kd::SearchQuery(u" a "_s).isEmpty());
}

// Each row slides a text through a filler that does not itself contain the query. hit differs from
// query where the match has to come from the compact forms.
struct PositionCase {
    QString filler;
    QString query;
    QString hit;                     // what the record holds where the query is found
    std::optional<QString> nearMiss; // the same ends with another middle, which is not found
};

// Long record texts, with the term at every offset: the substring search works on blocks of the
// haystack, so a hit or near miss must be found at any alignment, including the last positions.
TEST(SearchQuery, FindsTermsAtEveryPositionOfLongTexts) {
    // The accented capitals take two bytes each in UTF-8, so near the end the byte offset of the
    // term runs ahead of its character offset.
    const QString names = u"0123456789 abcdefghijklmnopqrstuvwxyz ÁÉÍ"_s;
    const QString contacts = u"(11) 3333-4444, Rua A, 100; "_s;
    // The first row has no near miss because a two-letter term has no middle to change. In the
    // others the first and last characters stay right, which catches a search that compares just
    // the ends of a term.
    const PositionCase cases[] = {
        {names, u"ma"_s, u"ma"_s, std::nullopt},
        {names, u"mar"_s, u"mar"_s, u"m#r"_s},
        {names, u"maria"_s, u"maria"_s, u"ma#ia"_s},
        {names, u"maria das dores"_s, u"maria das dores"_s, u"maria d#s dores"_s},
        // The hyphen keeps the term from matching directly: found through the compact forms.
        {contacts, u"987-65"_s, u"98.765"_s, u"98.755"_s},
    };
    for (const auto& c : cases) {
        const kd::SearchQuery query(c.query);
        // The bound is inclusive so that the last round puts the term after the whole filler,
        // ending exactly at the end of the haystack.
        for (qsizetype at = 0; at <= c.filler.size(); ++at) {
            SCOPED_TRACE(c.query.toStdString() + " at " + std::to_string(at));
            const QString with = c.filler.first(at) + c.hit + c.filler.sliced(at);
            EXPECT_TRUE(query.matches(kd::makeSearchKey({kd::Json(with.toStdString())})));
            if (c.nearMiss) {
                const QString without = c.filler.first(at) + *c.nearMiss + c.filler.sliced(at);
                // The near miss must fail on both paths: 98.755 lacks the term 987-65, and its
                // compact 98755 is not 98765.
                EXPECT_FALSE(query.matches(kd::makeSearchKey({kd::Json(without.toStdString())})));
            }
        }
    }
}

struct KeyCase {
    const char* what;
    Values values;
    QString haystack;
    QString compact;
};

// Values are joined by one space, and a null adds neither text nor a space, so 12, null and
// "Maria, SILVA" begin "12 maria, silva". The compact form then drops spaces and punctuation, the
// decimal point too: 1.5 becomes 15.
TEST(MakeSearchKey, JoinsLowerCasedTextForms) {
    const KeyCase cases[] = {
        {"no values", {}, u""_s, u""_s},
        {"nulls only", {kd::Json(), kd::Json()}, u""_s, u""_s},
        {"mixed values",
         {kd::Json(12), kd::Json(), kd::Json("Maria, SILVA"), kd::Json(1.5), kd::Json(false)},
         u"12 maria, silva 1.5 false"_s,
         u"12mariasilva15false"_s},
        {"phone", {kd::Json("(11) 98765-4321")}, u"(11) 98765-4321"_s, u"11987654321"_s},
        {"accented capitals", {kd::Json("ÉDSON Ação")}, u"édson ação"_s, u"édsonação"_s},
        {"list value", {kd::Json::parse(R"(["A", 2])")}, u"[a, 2]"_s, u"a2"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kd::SearchKey key = kd::makeSearchKey(c.values);
        EXPECT_EQ(key.haystack, c.haystack);
        EXPECT_EQ(key.compact, c.compact);
    }
}

struct CompactCase {
    QString text;
    QString expected;
};

// Characters are kept or dropped as they stand, without decomposition: ½ stays ½, and № is a
// symbol that goes entirely rather than turning into letters. For the same reason a precomposed é
// is kept whole while e with a combining accent loses the accent, so the two spellings give
// different compact forms.
TEST(CompactForm, KeepsLowerCasedLettersAndNumbers) {
    const CompactCase cases[] = {
        {u""_s, u""_s},
        {u"---"_s, u""_s},
        {u"(11) 98765-4321"_s, u"11987654321"_s},
        {u"123.456.789-09"_s, u"12345678909"_s},
        {u"Ação Élvis"_s, u"açãoélvis"_s},
        {u"Straße №5"_s, u"straße5"_s},
        {u"½ ² ٣"_s, u"½²٣"_s},                  // other numbers and Arabic-Indic digits are \p{N}
        {u"日本語 テスト"_s, u"日本語テスト"_s}, // letters without case
        {u"x\U0001D49Cy"_s, u"x\U0001D49Cy"_s},  // a letter written as a surrogate pair
        {u"a\U0001F600b"_s, u"ab"_s},            // an emoji is neither
        {u"e\u0301"_s, u"e"_s},                  // a combining mark is neither
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(kd::compactForm(c.text), c.expected);
    }
}

} // namespace

namespace {

// Letters whose lower case is longer or shorter in UTF-8 than the capital: the key is bytes, so a
// length change must not shift a match.
TEST(Matches, LettersWhoseLowerCaseChangesByteLength) {
    const MatchCase cases[] = {
        {"Kelvin sign found by k", u"k"_s, {kd::Json("\u212A")}, true},
        {"Kelvin sign inside a word", u"okay"_s, {kd::Json("O\u212AAY")}, true},
        {"Ohm sign found by omega", u"\u03C9"_s, {kd::Json("10 \u2126")}, true},
        {"capital sharp s found by sharp s", u"stra\u00DFe"_s, {kd::Json("STRA\u1E9EE")}, true},
        {"dotted capital I lowers to i and a combining dot",
         u"i\u0307stanbul"_s,
         {kd::Json("\u0130STANBUL")},
         true},
        {"dotted capital I typed", u"\u0130stanbul"_s, {kd::Json("\u0130stanbul")}, true},
        {"dotted capital I through the compact form", u"\u0130-z"_s, {kd::Json("\u0130Z")}, true},
        {"dotted capital I found without its dot through the compact form",
         u"iz"_s,
         {kd::Json("\u0130Z")},
         true},
        {"Deseret capital outside the basic plane", u"\U00010428x"_s, {kd::Json("\U00010400X")}, true},
        {"Greek capitals",
         u"\u03C3\u03BF\u03C6\u03AF\u03B1"_s,
         {kd::Json("\u03A3\u039F\u03A6\u038A\u0391")},
         true},
        {"Greek capitals with the accent typed",
         u"\u03C3\u03BF\u03C6\u03AF\u03B1"_s,
         {kd::Json("\u03A3\u039F\u03A6\u0399\u0301\u0391")},
         false},
        {"Cyrillic capitals", u"\u0438\u0432\u0430\u043D"_s, {kd::Json("\u0418\u0412\u0410\u041D")}, true},
        {"accented capital", u"\u00E9"_s, {kd::Json("\u00C9")}, true},
        {"a letter sharing only its last byte is no match", u"\u00A9"_s, {kd::Json("\u00E9")}, false},
        {"byte-order mark at the start of a value",
         u"abc"_s,
         {kd::Json("\xEF\xBB\xBF"
                   "ABC")},
         true},
        {"byte-order mark between words",
         u"ab"_s,
         {kd::Json("a\xEF\xBB\xBF"
                   "b")},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Today's rule on the UTF-16 text decides what the UTF-8 key must answer.
        QString utf16Haystack;
        // Values are added without the joining space, which is enough here because each row holds
        // a single value.
        for (const auto& value : c.values)
            utf16Haystack += kd::textForm(value).toLower();
        const QString compactQuery = kd::compactForm(c.query);
        // The query is looked up whole rather than term by term, which holds only while no row's
        // query has inner white space. The emptiness check matters because every string contains
        // the empty one: without it, ©, whose compact form is empty, would match any record.
        const bool byUtf16Terms =
            utf16Haystack.contains(c.query.toLower().trimmed()) ||
            (!compactQuery.isEmpty() && kd::compactForm(utf16Haystack).contains(compactQuery));
        // This checks the expected column itself against Qt, so a wrong row shows up here and not
        // as a fault of the key.
        EXPECT_EQ(byUtf16Terms, c.expected);
        EXPECT_EQ(kd::matches(c.query, c.values), c.expected);
        EXPECT_EQ(kd::SearchQuery(c.query).matches(kd::makeSearchKey(c.values)), c.expected);
    }
}

// The byte-wise lower case agrees with QString::toLower for every code point, whatever the change
// of length, and within text around it.
TEST(AppendLowerUtf8, AgreesWithQtForEveryCodePoint) {
    // Mismatches are counted over the whole range but only the first five are printed, so a broad
    // failure does not flood the log.
    int differences = 0;
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        // Surrogates are halves of UTF-16 pairs, not characters, and have no valid UTF-8 form to
        // compare.
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        // The letters around it show whether lower-casing resumes at the right byte: for the
        // Kelvin sign the result must be "abkz". The explicit length of 1 lets U+0000 through as a
        // character.
        const QString text = u"Ab"_s + QString::fromUcs4(&cp, 1) + u"Z"_s;
        // A fresh string for each code point, since the function adds to what it is given.
        std::string lowered;
        kd::appendLowerUtf8(lowered, text.toStdString());
        const std::string expected = text.toLower().toStdString();
        // The order of the conditions matters: the counter goes up only on a mismatch.
        if (lowered != expected && ++differences <= 5)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(cp) << ": " << lowered << " vs "
                          << expected;
    }
    EXPECT_EQ(differences, 0);
}

// The input is a std::string because some rows hold bytes that are not valid UTF-8, which a
// QString could not carry unchanged.
struct Utf8KeyCase {
    const char* what;
    std::string text; // the bytes of a value
    QByteArray haystack;
    QByteArray compact;
};

TEST(MakeSearchKey, KeepsTextAsLowerCasedUtf8) {
    // Literals are split after an escape because \x takes every hex digit that follows: "\x89DSON"
    // would read the D as part of the number. Invalid bytes are replaced, not dropped, so \xC0\xAF
    // gives two U+FFFD, one for each byte. The replacement is no letter or number and so vanishes
    // from the compact form.
    const Utf8KeyCase cases[] = {
        {"ASCII", "Maria SILVA, 12", "maria silva, 12", "mariasilva12"},
        {"accented capitals",
         "\xC3\x89"
         "DSON",
         "\xC3\xA9"
         "dson",
         "\xC3\xA9"
         "dson"},
        {"Kelvin sign shrinks to one byte",
         "\xE2\x84\xAA"
         "g",
         "kg", "kg"},
        {"dotted capital I grows",
         "\xC4\xB0"
         "Z",
         "i\xCC\x87"
         "z",
         "iz"},
        {"emoji kept in the haystack, dropped from the compact form",
         "a\xF0\x9F\x98\x80"
         "B",
         "a\xF0\x9F\x98\x80"
         "b",
         "ab"},
        {"bytes that are not UTF-8 become U+FFFD",
         "a\xFF"
         "B",
         "a\xEF\xBF\xBD"
         "b",
         "ab"},
        {"a cut sequence becomes U+FFFD", "A\xC3", "a\xEF\xBF\xBD", "a"},
        {"an overlong slash is not a slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const kd::SearchKey key = kd::makeSearchKey({kd::Json(c.text)});
        EXPECT_EQ(key.haystack, c.haystack);
        EXPECT_EQ(key.compact, c.compact);
    }
}

} // namespace
