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

const Values phoneRecord{kd::Json("Ana Souza"), kd::Json("(11) 98765-4321")};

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
        EXPECT_EQ(kd::matches(c.query, c.values), c.expected);
        // The prepared query over a prebuilt key is the same rule.
        EXPECT_EQ(kd::SearchQuery(c.query).matches(kd::makeSearchKey(c.values)), c.expected);
    }
}

TEST(SearchQuery, EmptinessFollowsTheTerms) {
    EXPECT_TRUE(kd::SearchQuery(u""_s).isEmpty());
    EXPECT_TRUE(kd::SearchQuery(u" \t\n\u00a0"_s).isEmpty());
    EXPECT_FALSE(kd::SearchQuery(u"---"_s).isEmpty());
    EXPECT_FALSE(kd::SearchQuery(u" a "_s).isEmpty());
}

struct PositionCase {
    QString filler;
    QString query;
    QString hit;                     // what the record holds where the query is found
    std::optional<QString> nearMiss; // the same ends with another middle, which is not found
};

// Long record texts, with the term at every offset: the substring search works on blocks of the
// haystack, so a hit or near miss must be found at any alignment, including the last positions.
TEST(SearchQuery, FindsTermsAtEveryPositionOfLongTexts) {
    const QString names = u"0123456789 abcdefghijklmnopqrstuvwxyz ÁÉÍ"_s;
    const QString contacts = u"(11) 3333-4444, Rua A, 100; "_s;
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
        for (qsizetype at = 0; at <= c.filler.size(); ++at) {
            SCOPED_TRACE(c.query.toStdString() + " at " + std::to_string(at));
            const QString with = c.filler.first(at) + c.hit + c.filler.sliced(at);
            EXPECT_TRUE(query.matches(kd::makeSearchKey({kd::Json(with.toStdString())})));
            if (c.nearMiss) {
                const QString without = c.filler.first(at) + *c.nearMiss + c.filler.sliced(at);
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
