// Reading one value through a Registry object into a buffer of the program's: a size query,
// then the read, read again when the value grew in between.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registry_session.h"
#include "shown_value.h"
#include "tessel/client/registry_object.h"

namespace tessel_reg {

struct ReadBytes {
    std::optional<Failure> failure;
    uint32_t typeId = 0;  // reported
    uint32_t size = 0;    // reported
    std::vector<std::byte> bytes;
};

// GetValue with a caller buffer: the raw path (any requested id but 10, 55, 56, 57 and 58) or
// the wide text path (10).
ReadBytes ReadValueBytes(const tessel::RegistryObject& registry, HKEY key, const char* name,
                         uint32_t requestedId);

// A value as a listing shows it: read raw, and text again as wide text so that it comes
// exactly. name: ANSI. emptyNameAnyType: the object's PROP_EMPTY_NAME_ANY_TYPE; without it the
// default value is read through the text id, which the module allows for the empty name.
struct ReadShown {
    std::optional<Failure> failure;
    ShownValue value;
};
ReadShown ReadForListing(const tessel::RegistryObject& registry, HKEY key, const std::string& name,
                         bool emptyNameAnyType);

}  // namespace tessel_reg
