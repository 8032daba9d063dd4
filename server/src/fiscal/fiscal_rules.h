#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kovra::server {

// The fiscal codes of a product. The product routes and the NF-e import check them with the same
// rules; each caller names the field as its own screen labels it.
enum class FiscalCode { Gtin, Ncm, Cest, Cfop, Origin, IcmsCst, PisCst, CofinsCst, IpiCst };

// The form of one code: only the digits 0 to `highestDigit`, as many as `lengths` allows (bit n set:
// n digits), and for a GTIN a check digit that matches.
struct FiscalRule {
    FiscalCode code;
    const char* key; // the key of the product record and of an NF-e import item
    uint32_t lengths;
    char highestDigit;
    const char* refusal; // completes "O campo “…” " for a value of the wrong form
};

// Every rule, in the order of the product editor's fields.
std::span<const FiscalRule> fiscalRules();
const FiscalRule& fiscalRule(FiscalCode code);

// What is wrong with a filled-in value, completing "O campo “…” "; none when it has its form. The
// caller trims the value and decides whether an empty one may pass.
std::optional<std::string> fiscalCodeRefusal(FiscalCode code, std::string_view value);

// Whether the last digit of a GTIN of 8, 12, 13 or 14 digits is the check digit of the others.
bool gtinCheckDigitMatches(std::string_view digits);

// Rates are hundredths from 0 to 100 %.
inline constexpr int64_t kMaxFiscalRate = 100 * 100;
inline constexpr const char* kFiscalRateRefusal =
    "deve estar entre 0 e 100; use 0 quando não houver alíquota.";
inline bool fiscalRateValid(int64_t hundredths) {
    return hundredths >= 0 && hundredths <= kMaxFiscalRate;
}

} // namespace kovra::server
