// libFuzzer entry for the NF-e reader: any bytes are read or refused with NfeError.
#include "nfe/nfe_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        kovra::server::readNfe(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const kovra::server::NfeError&) {
    }
    return 0;
}
