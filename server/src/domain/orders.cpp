/*
 * Builds the text line of an order's equipment and decides whether an order can be claimed, from
 * the arguments alone.
 */
#include "domain/orders.h"

namespace kovra::server {

void setEquipmentLine(std::string& out, std::string_view kind, std::string_view brand,
                      std::string_view model) {
    out.clear();
    const char* ws = " \t\r\n\f\v";
    for (std::string_view part : {kind, brand, model}) {
        const size_t b = part.find_first_not_of(ws);
        if (b == std::string_view::npos)
            continue;
        const size_t e = part.find_last_not_of(ws);
        // The space goes before a part, and only when something is already written: a blank kind,
        // " Dell " and "X1" give "Dell X1".
        if (!out.empty())
            out += ' ';
        out.append(part.substr(b, e - b + 1));
    }
}

std::string equipmentLine(std::string_view kind, std::string_view brand, std::string_view model) {
    std::string out;
    setEquipmentLine(out, kind, brand, model);
    return out;
}

bool canBeClaimed(std::string_view status, bool hasTechnician) {
    return !hasTechnician && status != "Cancelada";
}

} // namespace kovra::server
