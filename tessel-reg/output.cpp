#include "output.h"

namespace tessel_reg {
namespace {

std::string Indent(size_t depth) {
    return std::string(4 * depth, ' ');
}

}  // namespace

std::string Counted(size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string NameOrDefault(std::string_view name) {
    return name.empty() ? "(default)" : std::string(name);
}

std::string TypeAndData(const ShownValue& value) {
    std::string text = TypeLabel(value);
    text += kSeparator;
    text += value.kind == ShownValue::Kind::Number ? std::to_string(value.number) : value.text;
    return text;
}

std::string ValueLine(size_t depth, const ShownValue& value) {
    std::string line = Indent(depth);
    line += NameOrDefault(value.name);
    line += kSeparator;
    line += TypeAndData(value);
    line += '\n';
    return line;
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
    json.Key("data");
    if (value.kind == ShownValue::Kind::Number) {
        json.Number(value.number);
    } else {
        json.String(value.text);
    }
}

}  // namespace tessel_reg
