/*
 * Turns shown values, key names and counts into text lines, and adds a value's members to a
 * caller's JSON writer; nothing here prints. The indented and the full-path value lines share one
 * helper for type and data, so they differ in separators and prefix but not in how data is
 * rendered.
 */
#include "output.h"

namespace tessel_reg {
namespace {

std::string Indent(size_t depth) {
    return std::string(4 * depth, ' ');
}

}  // namespace

std::string Counted(size_t count, std::string_view one, std::string_view many) {
    // Zero takes the plural, so a count of 0 keys gives "0 keys".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string NameOrDefault(std::string_view name) {
    return name.empty() ? "(default)" : std::string(name);
}

namespace {

std::string TypeAndDataApart(const ShownValue& value, std::string_view separator) {
    std::string text = TypeLabel(value);
    text += separator;
    // The kind decides which field holds the data. WriteJsonType makes the same choice, so a
    // change to the kinds must reach both.
    text += value.kind == ShownValue::Kind::Number ? std::to_string(value.number) : value.text;
    return text;
}

}  // namespace

std::string TypeAndData(const ShownValue& value) {
    return TypeAndDataApart(value, SEPARATOR);
}

std::string ValueLine(size_t depth, const ShownValue& value) {
    return Indent(depth) + NameOrDefault(value.name) + std::string(SEPARATOR) + TypeAndData(value) +
           "\n";
}

std::string FullPathValueLine(std::string_view keyPath, const ShownValue& value) {
    return std::string(keyPath) + "\t" + NameOrDefault(value.name) + "\t" +
           TypeAndDataApart(value, "\t") + "\n";
}

std::string KeyLine(size_t depth, std::string_view name) {
    return Indent(depth) + std::string(name) + "\\\n";
}

std::string CountsLine(size_t values, size_t keys) {
    return Counted(values, "value", "values") + ", " + Counted(keys, "key", "keys") + "\n";
}

void WriteJsonType(JsonWriter& json, const ShownValue& value, bool withSize) {
    json.Member("type", TypeLabel(value));
    if (!value.other) {
        json.Member("typeId", uint64_t{value.typeId});
    }
    if (withSize) {
        json.Member("size", uint64_t{value.size});
    }
    // The key must be followed by one value, which either branch below supplies.
    json.Key("data");
    if (value.kind == ShownValue::Kind::Number) {
        json.Number(value.number);
    } else {
        json.String(value.text);
    }
}

}  // namespace tessel_reg
