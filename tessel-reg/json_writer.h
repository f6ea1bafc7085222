// A small writer of compact JSON: objects, arrays, strings (escaped as JSON requires, non-ASCII
// kept as UTF-8) and unsigned numbers, in the order the caller writes them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessel_reg {

class JsonWriter {
  public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // The name of the next member of the enclosing object.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& Number(uint64_t value);

    // Key and value in one.
    JsonWriter& Member(std::string_view name, std::string_view utf8) {
        return Key(name).String(utf8);
    }
    JsonWriter& Member(std::string_view name, uint64_t value) { return Key(name).Number(value); }

    const std::string& text() const { return out_; }

  private:
    void BeforeValue();

    std::string out_;
    std::vector<bool> empty_;  // per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

// A JSON string literal, quotes included: \" \\ \n \t, other control characters as \u00xx.
std::string JsonQuoted(std::string_view utf8);

}  // namespace tessel_reg
