// A value as a listing shows it.
#pragma once

#include <optional>
#include <string>

#include "registry_session.h"
#include "shown_value.h"

namespace tessel_reg {

// Read raw, and text again as wide text so that it comes exactly; a type the module does not
// name is shown as "other". name: ANSI.
// emptyNameAnyType: the object's PROP_EMPTY_NAME_ANY_TYPE; without it the default value is
// read through the text id, which the module allows for the empty name.
// exactBytes: every byte of a text as the registry holds it (compare, export). Without it a
// text read raw in the UTF-8 code page, which the module hands out only in its exact form, is
// taken as it came when it is one text and its zero: what a listing shows of it is the same.
struct ReadShown {
    std::optional<Error> failure;
    ShownValue value;
};
ReadShown ReadForListing(const tessel::reg::Key& key, const std::string& name,
                         bool emptyNameAnyType, bool exactBytes = true);

// Whether the value is of a registry type the module has no host id for: a read that reported
// the requested id back may have found one (the module leaves the requested id for them).
tessel::reg::Result<bool> IsOtherType(const tessel::reg::Key& key, const std::string& name,
                                      bool emptyNameAnyType);

}  // namespace tessel_reg
