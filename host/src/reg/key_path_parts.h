// Key paths longer than the module's ANSI registry calls open at once, cut at backslashes into
// parts that each open from the last. Paths are cut in their UTF-16 form, where a backslash is
// always one character: in a double-byte code page its byte may be a character's second.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel::reg {

// The UTF-16 form of ANSI text, and the exact ANSI form of UTF-16 text (nullopt when a
// character has none), converted as the module converts.
std::wstring WideOfAnsi(std::string_view ansi);
std::optional<std::string> AnsiOfWide(std::wstring_view wide);

// A key path of more than LONGEST_ROOT_KEY_PATH units in parts of at most that many, cut at
// the last backslash that keeps a part within it. Empty for a path short enough, and for one
// that no cut makes fit (a name that is longer).
std::optional<std::vector<std::wstring>> CutKeyPath(std::wstring_view path);

}  // namespace tessel::reg
