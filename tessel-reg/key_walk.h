// Names of a key's values and sub-keys, read by index through a Registry object.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "registry_session.h"
#include "tessel/client/registry_object.h"

namespace tessel_reg {

// The names (ANSI) of a key's values or sub-keys in index order; key null is the root key.
// Sub-keys are named in one ascending pass over one handle, which the module's enumeration
// cache serves with one registry call per name.
struct Names {
    std::optional<Failure> failure;
    std::vector<std::string> names;
};
Names ValueNames(const tessel::RegistryObject& registry, HKEY key);
Names SubKeyNames(const tessel::RegistryObject& registry, HKEY key);

}  // namespace tessel_reg
