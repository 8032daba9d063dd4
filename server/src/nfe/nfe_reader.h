#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra::server {

// The largest NF-e XML the reader takes.
inline constexpr size_t kMaxNfeXmlBytes = 4u << 20;
// An NF-e holds at most 990 lines.
inline constexpr int kMaxNfeItems = 990;

// An XML that is not a readable NF-e; the text is the refusal the user reads.
struct NfeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Element names and texts of one XML group, in document order (leaf elements only).
using NfeFields = std::vector<std::pair<std::string, std::string>>;

// One tax group of a line (ICMS00, ICMSSN101, IPITrib, PISOutr ...); `group` is empty when the line
// has none. `fields` holds the group's own leaves; for IPI also the leaves beside the group (cEnq).
struct NfeTax {
    std::string group;
    std::string cst; // CST, or CSOSN for the Simples Nacional ICMS groups
    std::optional<std::string> rate;
    NfeFields fields;
};

// One `det`. Decimals are the XML's texts (validated: digits with an optional point and decimals).
struct NfeItem {
    int itemNumber = 0;
    std::string code, name;
    std::string ean, eanTributary; // "" when the invoice has none ("SEM GTIN" or empty)
    std::string ncm, cest, cfop, unit;
    std::string quantity, unitPrice, total;
    std::string origin;
    NfeTax icms, ipi, pis, cofins;
    NfeFields product; // every leaf of `prod`

    // cEAN, else cEANTrib: the code a product is looked up by ("" when none).
    const std::string& lookupEan() const { return ean.empty() ? eanTributary : ean; }
};

struct NfeInvoice {
    std::string accessKey; // 44 digits
    std::string layout;    // infNFe/@versao, "" when absent
    std::string invoiceNumber, series;
    std::string issuedAt; // dhEmi as written; dEmi (layout 2.00) as that day at 00:00 Brasília time
    std::string issuerDocument, issuerName;
    std::string total; // ICMSTot/vNF
    std::vector<NfeItem> items;
};

// Reads an NF-e (`nfeProc` or a bare `NFe`, layouts 2.00 to 4.00) from its XML text. Pure: no I/O and
// no state, so it may be called on any input. A DOCTYPE or an entity declaration is refused before
// parsing, and entities are never expanded. Throws NfeError with a Portuguese text.
NfeInvoice readNfe(std::string_view xml);

// A bar code of the invoice: none for an empty text and for "SEM GTIN".
std::string nfeBarCode(std::string_view text);

// Whether `text` is an unsigned decimal with a point: "12", "0.5", "18216.0000000000".
bool isNfeDecimal(std::string_view text);

// A decimal of the invoice in fixed point with `scale` decimals, rounded half up; none when it does
// not read or passes `max`.
std::optional<int64_t> nfeFixedPoint(std::string_view text, int scale, int64_t max);

// The decimal without its trailing zeros after the point: "12.0000" → "12", "1.6500" → "1.65".
std::string nfeShortDecimal(std::string_view text);

} // namespace kovra::server
