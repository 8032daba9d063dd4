/*
 * Checks a product's fiscal codes against a constant table with one row per code.
 * fiscalCodeRefusal finds the row, tests length and digits against it and, for a GTIN alone, goes
 * on to the check digit. The refusal is text that completes a sentence begun by the caller.
 */
#include "fiscal/fiscal_rules.h"

#include <array>

namespace kovra::server {

namespace {

// Sets bit n for each allowed count n, which must be below 32: {2, 3} gives 4 + 8 = 12.
constexpr uint32_t digitCounts(std::initializer_list<int> counts) {
    uint32_t mask = 0;
    for (int n : counts)
        mask |= 1u << n;
    return mask;
}

constexpr std::array<FiscalRule, 9> kFiscalRules{{
    {FiscalCode::Gtin, "ean", digitCounts({8, 12, 13, 14}), '9', "deve ter 8, 12, 13 ou 14 dígitos."},
    {FiscalCode::Ncm, "ncm", digitCounts({8}), '9', "deve ter 8 dígitos."},
    {FiscalCode::Cest, "cest", digitCounts({7}), '9', "deve ter 7 dígitos ou ficar vazio."},
    {FiscalCode::Cfop, "cfop", digitCounts({4}), '9', "deve ter 4 dígitos."},
    {FiscalCode::Origin, "origin", digitCounts({1}), '8', "deve ser um número de 0 a 8."},
    {FiscalCode::IcmsCst, "icms_cst", digitCounts({2, 3}), '9', "deve ter 2 dígitos (CST) ou 3 (CSOSN)."},
    {FiscalCode::PisCst, "pis_cst", digitCounts({2}), '9', "deve ter 2 dígitos."},
    {FiscalCode::CofinsCst, "cofins_cst", digitCounts({2}), '9', "deve ter 2 dígitos."},
    {FiscalCode::IpiCst, "ipi_cst", digitCounts({2}), '9', "deve ter 2 dígitos."},
}};

} // namespace

std::span<const FiscalRule> fiscalRules() {
    return kFiscalRules;
}

const FiscalRule& fiscalRule(FiscalCode code) {
    for (const auto& rule : kFiscalRules)
        if (rule.code == code)
            return rule;
    return kFiscalRules.front();
}

bool gtinCheckDigitMatches(std::string_view digits) {
    if (digits.size() < 2)
        return false;
    // From the digit left of the check digit, weights 3, 1, 3, 1 ... leftwards.
    int sum = 0;
    int weight = 3;
    for (size_t i = digits.size() - 1; i-- > 0;) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        sum += (digits[i] - '0') * weight;
        // Switches between 3 and 1. For 96385074 the weighted sum of the first seven digits is 86,
        // and 10 - 6 gives the last digit, 4.
        weight = 4 - weight;
    }
    const char last = digits.back();
    return last >= '0' && last <= '9' && (10 - sum % 10) % 10 == last - '0';
}

std::optional<std::string> fiscalCodeRefusal(FiscalCode code, std::string_view value) {
    const FiscalRule& rule = fiscalRule(code);
    // The size is limited before the shift, as shifting 32 bits or more is undefined. No row sets
    // bit 0, so an empty value is refused.
    bool form = value.size() < 32 && (rule.lengths & (1u << value.size())) != 0;
    for (char c : value)
        form = form && c >= '0' && c <= rule.highestDigit;
    if (!form)
        return std::string(rule.refusal);
    if (code == FiscalCode::Gtin && !gtinCheckDigitMatches(value))
        return std::string("tem o dígito verificador errado; confira o código de barras.");
    return std::nullopt;
}

} // namespace kovra::server
