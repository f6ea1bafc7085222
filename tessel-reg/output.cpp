#include "output.h"

namespace tessel_reg {
namespace {

constexpr std::string_view kSeparator = "    ";

std::string Indent(size_t depth) {
    return std::string(4 * depth, ' ');
}

std::string Counted(size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string ValueLine(size_t depth, const ShownValue& value) {
    std::string line = Indent(depth);
    line += value.name.empty() ? "(default)" : value.name;
    line += kSeparator;
    line += TypeLabel(value);
    line += kSeparator;
    line += value.kind == ShownValue::Kind::Number ? std::to_string(value.number) : value.text;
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
