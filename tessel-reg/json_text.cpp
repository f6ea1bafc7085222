#include "json_text.h"

namespace tessel_reg {

std::string DumpJson(const nlohmann::ordered_json& document) {
    const std::string dumped =
        document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    // The library writes \b, \f and \r in their short forms; in its output a backslash only
    // ever begins an escape, so each escape is read whole.
    std::string out;
    out.reserve(dumped.size());
    for (size_t i = 0; i < dumped.size(); ++i) {
        if (dumped[i] != '\\' || i + 1 == dumped.size()) {
            out.push_back(dumped[i]);
            continue;
        }
        const char escaped = dumped[++i];
        switch (escaped) {
            case 'b':
                out += "\\u0008";
                break;
            case 'f':
                out += "\\u000c";
                break;
            case 'r':
                out += "\\u000d";
                break;
            default:
                out.push_back('\\');
                out.push_back(escaped);
                break;
        }
    }
    return out;
}

}  // namespace tessel_reg
