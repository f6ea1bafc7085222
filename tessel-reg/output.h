// The text forms of the program's output: value and key lines, the counts line, and a value's
// data in JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json_writer.h"
#include "shown_value.h"

namespace tessel_reg {

// 4 spaces per depth level, the name ("(default)" for the empty one), the type and the data,
// 4 spaces apart, and a newline.
std::string ValueLine(size_t depth, const ShownValue& value);
// A sub-key: its name and a backslash.
std::string KeyLine(size_t depth, std::string_view name);
// query --full-paths: the key's path, the name, the type and the data, a tab apart, and a
// newline. A sub-key is KeyLine(0, its path).
std::string FullPathValueLine(std::string_view keyPath, const ShownValue& value);
// "1 value, 2 keys".
std::string CountsLine(size_t values, size_t keys);

// The text between the fields of a line.
constexpr std::string_view SEPARATOR = "    ";
// "1 value", "2 values".
std::string Counted(size_t count, std::string_view one, std::string_view many);
// A value name as lines show it: "(default)" for the empty one.
std::string NameOrDefault(std::string_view name);
// The type and the data of a value line, without the name.
std::string TypeAndData(const ShownValue& value);

// The "type", "typeId" (none for "other") and (with size) "size" members, then "data": a number for
// dword and qword, a string for text, a hex string for the rest.
void WriteJsonType(JsonWriter& json, const ShownValue& value, bool withSize);

}  // namespace tessel_reg
