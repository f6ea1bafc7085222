// A listing as a .reg file of version 5.00, as reg export writes one: UTF-16 text with CRLF line
// ends, each key a [PATH] section with its hive's long name, each value "NAME"=DATA or @=DATA.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "key_walk.h"

namespace tessel_reg {

// A value the file leaves out, and why (UTF-8).
struct LeftOutValue {
    std::string path;  // the key's path and the value's name, "(default)" for the empty one
    std::string reason;
};

struct RegFileText {
    std::wstring text;  // without its byte order mark
    size_t keys = 0;    // the key sections, the top key's included
    size_t values = 0;
    std::vector<LeftOutValue> leftOut;
};

// top: the listed key's path as .reg files name it (LongHivePath). Text values come out as
// "text" when their bytes are one text and its terminating zero, and as hex(1): otherwise (a
// zero inside), so that no byte is lost; the module tells REG_SZ from
// REG_EXPAND_SZ by neither. Values of a type the module does not name, and values the listing
// could not read, are left out. A key the listing could not open has no section.
RegFileText RegFileOf(std::wstring_view top, const Listing& listing);

}  // namespace tessel_reg
