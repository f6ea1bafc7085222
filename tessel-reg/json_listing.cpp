// The listing that query --recursive --json prints, read back: {"path":..., "values":[...],
// "keys":[{"name":..., "values":[...], "keys":[...]}, ...]}, each value {"name":...,
// "typeId":..., "data":...}. The module writes dword (4, a number), text and wtext (9, 10,
// a string) and binary (48, hex digits); a qword (5) or any other type it cannot write.
#include <algorithm>

#include "encoding.h"
#include "import_plan.h"
#include "json_text.h"
#include "root_path.h"
#include "value_types.h"

namespace tessel_reg {
namespace {

using nlohmann::json;

// Walks the parsed document depth first and gathers the plan as it goes, stopping at the first
// failure. It serves one document: Read moves plan_ out at the end. file_ is a reference, so the
// caller's string must outlive the reader.
class ListingReader {
  public:
    explicit ListingReader(const std::string& file) : file_(file) {}

    PlanResult Read(const json& document, const std::optional<PathArgument>& into);

  private:
    // Returns false so that callers can return it directly, and keeps the first message if called
    // again. With at "/keys/0/values/2" the line reads "FILE: /keys/0/values/2: message"; the
    // document itself, whose at is empty, shows as "/".
    bool Fail(const std::string& at, const std::string& message) {
        if (error_.empty()) {
            error_ = file_ + ": " + (at.empty() ? "/" : at) + ": " + message;
        }
        return false;
    }
    bool ReadKey(const json& key, const std::wstring& path, const std::string& at);
    bool ReadValue(const json& value, PlannedKey& key, const std::string& at);

    const std::string& file_;
    std::string error_;
    ImportPlan plan_;
};

// The into path wins over the document's own "path". Sub-keys carry just their names, so changing
// the top moves the whole tree with it.
PlanResult ListingReader::Read(const json& document, const std::optional<PathArgument>& into) {
    std::wstring top;
    if (into) {
        top = std::wstring(WithoutTrailingBackslash(into->given));
    } else if (document.is_object() && document.contains("path") && document["path"].is_string()) {
        top = WideFromUtf8(document["path"].get<std::string>());
    } else {
        Fail("", "no \"path\" string, and no --into PATH");
        return {std::nullopt, error_};
    }
    if (!ReadKey(document, top, "")) {
        return {std::nullopt, error_};
    }
    return {std::move(plan_), {}};
}

bool ListingReader::ReadKey(const json& key, const std::wstring& path, const std::string& at) {
    if (!key.is_object() || !key.contains("values") || !key["values"].is_array() ||
        !key.contains("keys") || !key["keys"].is_array()) {
        return Fail(at,
                    "not a key of a listing with \"values\" and \"keys\" arrays (made with "
                    "query --recursive --json)");
    }
    std::string error;
    std::optional<PathArgument> planned = PlannedPath(path, error);
    if (!planned) {
        return Fail(at, error);
    }
    plan_.keys.push_back(
        PlannedKey{std::move(*planned), false, {}, file_ + ": " + (at.empty() ? "/" : at)});
    const size_t index = plan_.keys.size() - 1;
    const json& values = key["values"];
    for (size_t i = 0; i < values.size(); ++i) {
        if (!ReadValue(values[i], plan_.keys[index], at + "/values/" + std::to_string(i))) {
            return false;
        }
    }
    const json& keys = key["keys"];
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string place = at + "/keys/" + std::to_string(i);
        const json& sub = keys[i];
        if (!sub.is_object() || !sub.contains("name") || !sub["name"].is_string()) {
            return Fail(place, "a key without a \"name\" string");
        }
        const std::wstring name = WideFromUtf8(sub["name"].get<std::string>());
        if (name.empty() || name.find(L'\\') != std::wstring::npos) {
            return Fail(place, "a key name that is empty or holds a backslash");
        }
        if (!ReadKey(sub, path + L"\\" + name, place)) {
            return false;
        }
    }
    return true;
}

bool ListingReader::ReadValue(const json& value, PlannedKey& key, const std::string& at) {
    // A value of a type the module does not name is listed without a type id: one it cannot
    // write, skipped with --skip-unsupported like the others.
    if (value.is_object() && value.contains("name") && value["name"].is_string() &&
        !value.contains("typeId") && value.contains("type") && value["type"] == "other" &&
        value.contains("data")) {
        std::string error;
        PlannedValue named;
        if (!TakeValueName(WideFromUtf8(value["name"].get<std::string>()), named, error)) {
            return Fail(at, error);
        }
        plan_.unsupported.push_back({file_ + ": " + at, Utf8FromWide(key.path.given),
                                     value["name"].get<std::string>(),
                                     "other (a type the module does not name)"});
        return true;
    }
    if (!value.is_object() || !value.contains("name") || !value["name"].is_string() ||
        !value.contains("typeId") || !value["typeId"].is_number_unsigned() ||
        !value.contains("data")) {
        return Fail(at, "a value without \"name\", \"typeId\" and \"data\"");
    }
    const std::string nameUtf8 = value["name"].get<std::string>();
    const uint64_t typeId = value["typeId"].get<uint64_t>();
    const json& data = value["data"];
    PlannedValue planned;
    std::string error;
    if (!TakeValueName(WideFromUtf8(nameUtf8), planned, error)) {
        return Fail(at, error);
    }
    if (typeId == 4 && data.is_number_unsigned() && data.get<uint64_t>() <= 0xFFFFFFFFu) {
        planned.kind = PlannedValue::Kind::Dword;
        planned.number = static_cast<uint32_t>(data.get<uint64_t>());
    } else if ((typeId == 9 || typeId == 10) && data.is_string()) {
        planned.kind = PlannedValue::Kind::Text;
        planned.text = WideFromUtf8(data.get<std::string>());
        if (!CheckText(planned.text, "\"" + nameUtf8 + "\"", error)) {
            return Fail(at, error);
        }
    } else if (typeId == 48 && data.is_string()) {
        const std::string& hex = data.get_ref<const std::string&>();
        if (hex.size() % 2 != 0) {
            return Fail(at, "binary data of an odd number of hex digits");
        }
        std::optional<std::vector<std::byte>> bytes = BytesFromHex(hex);
        if (!bytes) {
            return Fail(at, "binary data that is not hex digits");
        }
        planned.bytes = std::move(*bytes);
        planned.kind = PlannedValue::Kind::Binary;
    } else if (typeId == 4 && data.is_string() && value.contains("type") &&
               value["type"] == "dword-bytes") {
        // The module writes a dword of 4 bytes only.
        plan_.unsupported.push_back({file_ + ": " + at, Utf8FromWide(key.path.given), nameUtf8,
                                     "dword-bytes (a REG_DWORD of " +
                                         std::to_string(data.get<std::string>().size() / 2) +
                                         " bytes)"});
        return true;
    } else if (typeId == 4 || typeId == 9 || typeId == 10 || typeId == 48) {
        return Fail(at, "data that does not fit the type id " + std::to_string(typeId));
    } else {
        const std::string type = value.contains("type") && value["type"].is_string()
                                     ? value["type"].get<std::string>()
                                     : "type " + std::to_string(typeId);
        plan_.unsupported.push_back({file_ + ": " + at, Utf8FromWide(key.path.given), nameUtf8,
                                     type + " (type id " + std::to_string(typeId) + ")"});
        return true;
    }
    key.values.push_back(std::move(planned));
    return true;
}

}  // namespace

PlanResult PlanJsonListing(const std::string& utf8, const std::string& file,
                           const std::optional<PathArgument>& into) {
    json document;
    try {
        document = json::parse(utf8);
    } catch (const json::parse_error& error) {
        const size_t at = std::min<size_t>(error.byte, utf8.size());
        const size_t line =
            1 + static_cast<size_t>(
                    std::count(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        return {std::nullopt,
                file + ":" + std::to_string(line) + ": not a JSON document (a syntax error)"};
    }
    return ListingReader(file).Read(document, into);
}

}  // namespace tessel_reg
