#include "json_writer.h"

#include "json_text.h"

namespace tessel_reg {

JsonWriter::JsonWriter() = default;
JsonWriter::~JsonWriter() = default;
JsonWriter::JsonWriter(JsonWriter&&) noexcept = default;
JsonWriter& JsonWriter::operator=(JsonWriter&&) noexcept = default;

JsonWriter& JsonWriter::BeginObject() {
    Place(nlohmann::ordered_json::object());
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::BeginArray() {
    Place(nlohmann::ordered_json::array());
    return *this;
}

JsonWriter& JsonWriter::EndArray() {
    open_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
    key_ = std::string(name);
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view utf8) {
    Place(std::string(utf8));
    return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
    Place(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    Place(value);
    return *this;
}

const std::string& JsonWriter::text() const {
    out_ = DumpJson(*document_);
    return out_;
}

// A value goes into the open object under the key just given, into the open array at its
// end, or, with nothing open, becomes the document; objects and arrays stay open until ended.
void JsonWriter::Place(nlohmann::ordered_json value) {
    nlohmann::ordered_json* placed = nullptr;
    if (open_.empty()) {
        document_ = std::make_unique<nlohmann::ordered_json>(std::move(value));
        placed = document_.get();
    } else if (open_.back()->is_object()) {
        placed = &((*open_.back())[key_] = std::move(value));
    } else {
        open_.back()->push_back(std::move(value));
        placed = &open_.back()->back();
    }
    if (placed->is_structured()) {
        open_.push_back(placed);
    }
}

std::string JsonQuoted(std::string_view utf8) {
    return DumpJson(nlohmann::ordered_json(std::string(utf8)));
}

}  // namespace tessel_reg
