// libFuzzer entry for the NF-e reader: any bytes are read or refused with NfeError, and what is read
// keeps the reader's promises (a 44-digit key, 1 to 990 lines, decimals that read as fixed point).
#include "nfe/nfe_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace {

using namespace kovra::server;

bool digitsOnly(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A decimal of the invoice: its short form names the same fixed-point value at every scale.
void checkDecimal(const std::string& text) {
    FUZZ_CHECK(isNfeDecimal(text));
    const std::string shortForm = nfeShortDecimal(text);
    FUZZ_CHECK(isNfeDecimal(shortForm));
    FUZZ_CHECK(shortForm.find('.') == std::string::npos || shortForm.back() != '0');
    for (int scale = 0; scale <= 6; ++scale)
        FUZZ_CHECK(nfeFixedPoint(shortForm, scale, INT64_MAX / 100) ==
                   nfeFixedPoint(text, scale, INT64_MAX / 100));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NfeInvoice invoice;
    try {
        invoice = readNfe(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const NfeError& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    FUZZ_CHECK(invoice.accessKey.size() == 44 && digitsOnly(invoice.accessKey));
    FUZZ_CHECK(!invoice.items.empty() && invoice.items.size() <= static_cast<size_t>(kMaxNfeItems));
    checkDecimal(invoice.total);
    for (const auto& item : invoice.items) {
        FUZZ_CHECK(item.itemNumber >= 1 && item.itemNumber <= kMaxNfeItems);
        FUZZ_CHECK(!item.name.empty());
        checkDecimal(item.quantity);
        checkDecimal(item.unitPrice);
        checkDecimal(item.total);
        FUZZ_CHECK(item.lookupEan() == (item.ean.empty() ? item.eanTributary : item.ean));
    }
    return 0;
}
