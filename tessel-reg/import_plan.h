// What import writes and deletes, read from a .reg file or a query --recursive --json listing
// and checked whole before anything is written: every key path, every value name's ANSI form,
// every value's data, and the values the module has no way to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace tessel_reg {

struct PlannedValue {
    enum class Kind { Text, Dword, Binary, Delete };
    Kind kind = Kind::Text;
    std::string name;  // ANSI; "" is the default value
    std::wstring nameGiven;
    std::wstring text;             // Text
    uint32_t number = 0;           // Dword
    std::vector<std::byte> bytes;  // Binary
};

// A key in the order the file names it: its values written, or the key deleted with its tree.
struct PlannedKey {
    PathArgument path;
    bool remove = false;
    std::vector<PlannedValue> values;
    std::string place;  // where the file names the key, as UnsupportedValue::place
};

// A value of a type the module cannot write, and where the file has it (UTF-8).
struct UnsupportedValue {
    std::string place;  // "FILE:LINE", or "FILE" and the place in the JSON document
    std::string key;
    std::string name;
    std::string type;  // as the file names it, with the registry type: "hex(b) (REG_QWORD)"
};

struct ImportPlan {
    std::vector<PlannedKey> keys;
    std::vector<UnsupportedValue> unsupported;
};

// The code page regedit writes REGEDIT4 files in: the system locale's ANSI code page, which
// the program's manifest does not change.
unsigned SystemAnsiCodePage();

// The plan, or what is wrong with the file: one line (UTF-8) that begins with its place.
struct PlanResult {
    std::optional<ImportPlan> plan;
    std::string error;
};

// The file's bytes: UTF-16LE after its byte order mark, UTF-8 with or without one, otherwise
// text of the system's ANSI code page. A .reg file, or a listing when it begins with "{".
// into: where the file's top key goes (a .reg file's first key, or the listing's path).
PlanResult PlanImport(std::span<const std::byte> bytes, const std::string& file,
                      const std::optional<PathArgument>& into);

// Parts of the readers.
PlanResult PlanRegFile(std::wstring_view text, const std::string& file,
                       const std::optional<PathArgument>& into);
PlanResult PlanJsonListing(const std::string& utf8, const std::string& file,
                           const std::optional<PathArgument>& into);
// A key path of the file as the module takes it; nullopt with error set when it is none.
std::optional<PathArgument> PlannedPath(std::wstring_view given, std::string& error);
// The value's name in ANSI; false with error set when it has no form there or is longer than
// the registry holds.
bool TakeValueName(std::wstring_view name, PlannedValue& value, std::string& error);
// False with error set for a text the module cannot write whole (a zero character in it).
bool CheckText(std::wstring_view text, std::string_view shownName, std::string& error);

}  // namespace tessel_reg
