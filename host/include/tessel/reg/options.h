// Options: how a Registry object is set up before it binds to its root path.
#pragma once

#include <optional>

namespace tessel::reg {

// The registry view the object's keys are opened in.
enum class View {
    Default,  // the process's own
    Bits32,   // KEY_WOW64_32KEY (PROP_WOW64_32KEY)
    Bits64,   // KEY_WOW64_64KEY (PROP_WOW64_64KEY)
};

struct Options {
    // PROP_READ_ONLY. A read-only object opens an existing root key only; a writable one
    // creates it when it is missing. Unset: read-only. A program that takes options from its
    // user leaves it unset where the user said nothing and settles it with ReadOnlyOr.
    std::optional<bool> readOnly;
    View view = View::Default;
    // PROP_EMPTY_NAME_ANY_TYPE: the default value (the empty name) may be read as any type and
    // copied; otherwise it is read as text only.
    bool emptyNameAnyType = false;
    // PROP_CLEAN: the root key is emptied (sub-keys and values) when the object binds to it;
    // needs a writable object.
    bool clean = false;

    // readOnly, or byDefault where it is unset.
    bool ReadOnlyOr(bool byDefault) const { return readOnly.value_or(byDefault); }
};

}  // namespace tessel::reg
