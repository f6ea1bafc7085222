// A small writer of compact JSON: objects, arrays, strings (escaped as JSON requires, non-ASCII
// kept as UTF-8) and unsigned numbers, in the order the caller writes them. The document is
// built and printed with nlohmann/json.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tessel_reg {

class JsonWriter {
  public:
    JsonWriter();
    ~JsonWriter();
    JsonWriter(JsonWriter&&) noexcept;
    JsonWriter& operator=(JsonWriter&&) noexcept;

    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the enclosing object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(uint64_t value);
    JsonWriter& Bool(bool value);

    // Key and value in one.
    JsonWriter& Member(std::string_view name, std::string_view utf8) {
        return Key(name).String(utf8);
    }
    JsonWriter& Member(std::string_view name, uint64_t value) { return Key(name).Number(value); }

    // The document, compact; objects and arrays not ended yet print as if ended.
    const std::string& text() const;

  private:
    void Place(nlohmann::ordered_json value);

    std::unique_ptr<nlohmann::ordered_json> document_;
    std::vector<nlohmann::ordered_json*> open_;  // the objects and arrays not ended yet
    std::string key_;                            // the name of the next member
    mutable std::string out_;
};

// A JSON string literal, quotes included: \" \\ \n \t, other control characters as \u00xx.
std::string JsonQuoted(std::string_view utf8);

}  // namespace tessel_reg
