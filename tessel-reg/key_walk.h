// The names of a key's values or sub-keys, collected before the listing reads or descends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "registry_session.h"

namespace tessel_reg {

// The names (ANSI) in index order, or the error that stopped the walk. Sub-keys are named in
// one ascending pass, before anything else is asked of the object, which the module's
// enumeration cache serves with one registry call per name.
struct Names {
    std::optional<Error> failure;
    std::vector<std::string> names;
};
Names Collect(tessel::reg::NameRange range);

}  // namespace tessel_reg
