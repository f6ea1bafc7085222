// nlohmann/json for the program's JSON, and its compact printing in the program's form.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tessel_reg {

// Compact, non-ASCII kept as UTF-8 (a byte that is no UTF-8 comes out as U+FFFD). Control
// characters other than \n and \t are written as \u00xx, \b, \f and \r too.
std::string DumpJson(const nlohmann::ordered_json& document);

}  // namespace tessel_reg
