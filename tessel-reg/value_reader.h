// A value as a listing shows it.
#pragma once

#include <optional>
#include <string>

#include "registry_session.h"
#include "shown_value.h"

namespace tessel_reg {

// Read raw, and text again as wide text so that it comes exactly. name: ANSI.
// emptyNameAnyType: the object's PROP_EMPTY_NAME_ANY_TYPE; without it the default value is
// read through the text id, which the module allows for the empty name.
struct ReadShown {
    std::optional<Error> failure;
    ShownValue value;
};
ReadShown ReadForListing(const tessel::reg::Key& key, const std::string& name,
                         bool emptyNameAnyType);

}  // namespace tessel_reg
