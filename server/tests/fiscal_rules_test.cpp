// The table of fiscal rules that the product routes and the NF-e import share: every code with values
// of its form and values just outside it, and the GTIN check digit.
#include "fiscal/fiscal_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace kovra::server;

namespace {

TEST(FiscalRules, EveryCodeHasOneRuleKeyedAsTheProduct) {
    std::set<FiscalCode> codes;
    std::set<std::string> keys;
    for (const auto& rule : fiscalRules()) {
        codes.insert(rule.code);
        keys.insert(rule.key);
        // Comparing addresses requires the lookup to return the table's own entry, not an equal
        // copy. It also catches a code listed twice, since one lookup cannot return both entries.
        EXPECT_EQ(&fiscalRule(rule.code), &rule);
    }
    // A set drops repeats, so this counts distinct codes. A new code needs this number and the key
    // list below changed together.
    EXPECT_EQ(codes.size(), 9u);
    EXPECT_EQ(keys, (std::set<std::string>{"ean", "ncm", "cest", "cfop", "origin", "icms_cst", "pis_cst",
                                           "cofins_cst", "ipi_cst"}));
}

// A GTIN's check digit brings the weighted sum to a multiple of ten, with weights 3, 1, 3 and so
// on counted from the digit before it, going left. For 7891000100103 the first twelve digits sum
// to 47, so the digit is 3 and the same code ending in 4 is refused. Counting from the right is
// why a leading zero changes nothing.
TEST(FiscalRules, ValuesOfEachForm) {
    struct Case {
        FiscalCode code;
        const char* value;
        // The text is the end of a sentence: the routes put the field's label in front, as in "O
        // campo “NCM” deve ter 8 dígitos."
        const char* refusal; // nullptr: passes
    };
    const char* gtinLength = "deve ter 8, 12, 13 ou 14 dígitos.";
    // This refusal is for values that already have a valid length and only digits. 789100010010
    // has twelve digits but would need to end in 9, so it gets this text, while 789100010010X gets
    // the length one.
    const char* gtinDigit = "tem o dígito verificador errado; confira o código de barras.";
    const char* twoDigits = "deve ter 2 dígitos.";
    // An empty GTIN is refused here, although products may be saved without a bar code: whether a
    // field may stay empty is settled outside this rule.
    const Case cases[] = {
        // GTIN-8, GTIN-12 (UPC-A), GTIN-13 (EAN) and GTIN-14, each with its check digit.
        {FiscalCode::Gtin, "78900011", nullptr},
        {FiscalCode::Gtin, "123456789012", nullptr},
        {FiscalCode::Gtin, "7891000100103", nullptr},
        {FiscalCode::Gtin, "07891000100103", nullptr},
        {FiscalCode::Gtin, "17890000000014", nullptr},
        {FiscalCode::Gtin, "7891000100104", gtinDigit},
        {FiscalCode::Gtin, "78900012", gtinDigit},
        {FiscalCode::Gtin, "17891000100107", gtinDigit},
        {FiscalCode::Gtin, "ABC123", gtinLength},
        {FiscalCode::Gtin, "789100010010", gtinDigit},
        {FiscalCode::Gtin, "789123456", gtinLength},
        {FiscalCode::Gtin, "78912345678", gtinLength},
        {FiscalCode::Gtin, "789100010010311", gtinLength},
        {FiscalCode::Gtin, "789100010010X", gtinLength},
        {FiscalCode::Gtin, " 7891000100103", gtinLength},
        {FiscalCode::Gtin, "", gtinLength},
        {FiscalCode::Ncm, "84713012", nullptr},
        {FiscalCode::Ncm, "8471", "deve ter 8 dígitos."},
        {FiscalCode::Ncm, "8471.30.12", "deve ter 8 dígitos."},
        {FiscalCode::Ncm, "847130120", "deve ter 8 dígitos."},
        {FiscalCode::Cest, "0123456", nullptr},
        {FiscalCode::Cest, "0123456789", "deve ter 7 dígitos ou ficar vazio."},
        {FiscalCode::Cest, "012345", "deve ter 7 dígitos ou ficar vazio."},
        {FiscalCode::Cest, "01.234.56", "deve ter 7 dígitos ou ficar vazio."},
        {FiscalCode::Cfop, "5102", nullptr},
        {FiscalCode::Cfop, "510", "deve ter 4 dígitos."},
        {FiscalCode::Cfop, "5.102", "deve ter 4 dígitos."},
        {FiscalCode::Origin, "0", nullptr},
        {FiscalCode::Origin, "8", nullptr},
        {FiscalCode::Origin, "9", "deve ser um número de 0 a 8."},
        {FiscalCode::Origin, "08", "deve ser um número de 0 a 8."},
        {FiscalCode::Origin, "-", "deve ser um número de 0 a 8."},
        {FiscalCode::IcmsCst, "00", nullptr},
        {FiscalCode::IcmsCst, "102", nullptr},
        {FiscalCode::IcmsCst, "0", "deve ter 2 dígitos (CST) ou 3 (CSOSN)."},
        {FiscalCode::IcmsCst, "1020", "deve ter 2 dígitos (CST) ou 3 (CSOSN)."},
        {FiscalCode::PisCst, "49", nullptr},
        {FiscalCode::PisCst, "049", twoDigits},
        {FiscalCode::CofinsCst, "01", nullptr},
        {FiscalCode::CofinsCst, "1", twoDigits},
        {FiscalCode::IpiCst, "99", nullptr},
        {FiscalCode::IpiCst, "9A", twoDigits},
        {FiscalCode::IpiCst, "999", twoDigits},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(fiscalRule(c.code).key) + " = \"" + c.value + "\"");
        const auto refusal = fiscalCodeRefusal(c.code, c.value);
        // Wrapping the expected text in an optional compares the words themselves and also fails
        // when the value passed without a refusal.
        if (c.refusal)
            EXPECT_EQ(refusal, std::optional<std::string>(c.refusal));
        else
            EXPECT_EQ(refusal, std::nullopt);
    }
}

// Rates are whole hundredths of a percent, so 100 * 100 is 100.00 % and one more is 100.01 %, the
// first value too high. Both ends of the range are valid.
TEST(FiscalRules, RatesFromZeroToOneHundred) {
    EXPECT_TRUE(fiscalRateValid(0));
    EXPECT_TRUE(fiscalRateValid(100 * 100));
    EXPECT_FALSE(fiscalRateValid(100 * 100 + 1));
    EXPECT_FALSE(fiscalRateValid(-1));
}

} // namespace
