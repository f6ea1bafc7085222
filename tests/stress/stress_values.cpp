// Values of the thread's own areas: written in every type family of the host and read back in
// every form, each checked against what the model says the registry holds.
#include <cstring>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "stress/stress_worker.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"

namespace win32_reg::test::stress {

namespace {

using tessel::BufferObject;
using tessel::HostObject;
using tessel::Object;
using tessel::Status;

// What a raw read delivers for a stored value: text in its ANSI form with its zero.
struct RawForm {
    Bytes bytes;
    uint32_t type;
};

// Turns a value as the model keeps it into what an untyped read should give. Text is converted to
// ANSI, so its size differs from the stored wide size, a DWORD keeps its four bytes, and any other
// registry type counts as plain bytes.
RawForm RawOf(const StoredValue& value) {
    switch (value.type) {
        case REG_SZ: {
            Bytes bytes = AnsiBytes(AnsiFromWide(TextOf(value)));
            return {std::move(bytes), value_type::AnsiText};
        }
        case REG_DWORD:
            return {value.bytes, value_type::U32};
        default:
            return {value.bytes, value_type::Bytes};
    }
}

// Copies unit by unit, which keeps surrogate pairs whole because wchar_t is 16 bits wide on
// Windows.
std::u16string U16(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}

// Spends one draw per byte and keeps its low eight bits, so the size decides how far the random
// sequence moves on. Size zero gives an empty vector and draws nothing.
Bytes RandomBytes(Random& random, size_t size) {
    Bytes bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random.Next());
    }
    return bytes;
}

// The longest result, 0xffffffff, takes ten characters and the zero, so 16 is enough.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The position of a form is the number printed in notes and failure texts: form 4 is WideShort,
// for example. Inserting a form in the middle shifts the numbers after it.
enum class Form { Raw, RawShort, SizeQuery, Wide, WideShort, Record, String, Serialized, Buffer };

}  // namespace

// Writes a random value in one randomly drawn way and returns what the registry should now hold,
// for later comparison. An empty result means that the write or its preparation failed. That
// failure is already recorded by then, and there is no new value to expect.
std::optional<StoredValue> Worker::WriteRandom(const RegistryObject& object, HKEY key,
                                               const Name& name) {
    const char* valueName = name.ansi.c_str();
    // Drawn before the family is known, even for families without text, so this step costs every
    // call the same draw.
    const std::wstring& text = random_.Pick(std::span(TextSet()));
    // Below(13) gives 0 to 12. Families 0 to 11 have a case of their own and 12 falls to the
    // default branch.
    const uint32_t family = random_.Below(13);
    // Noted ahead of the write, so that a failure further down already names the family in its
    // text.
    Note("family " + std::to_string(family));
    Status status = 0;
    StoredValue stored;
    switch (family) {
        case 0: {
            const auto value = static_cast<uint32_t>(random_.Next());
            status = object.SetValue(key, valueName, 4, &value, 4);
            stored = DwordValue(value);
            break;
        }
        // A single unsigned byte must be widened with zeros: 0xF0 is stored as the DWORD
        // 0x000000F0.
        case 1: {
            const auto byte = static_cast<uint8_t>(random_.Next());
            status = object.SetValue(key, valueName, 2, &byte, 1);
            stored = DwordValue(byte);
            break;
        }
        case 2: {
            const auto byte = static_cast<uint8_t>(random_.Next());
            status = object.SetValue(key, valueName, 7, &byte, 1);
            // The chain of casts extends the sign before the value becomes unsigned again: 0xF0 is
            // -16 as int8_t and is expected as 0xFFFFFFF0, where family 1 expects 0x000000F0.
            stored =
                DwordValue(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte))));
            break;
        }
        case 3: {
            // Draws 0, 1 or 2. The 2 is there to see that any non-zero byte is stored as 1 rather
            // than copied.
            const auto byte = static_cast<uint8_t>(random_.Below(3));
            status = object.SetValue(key, valueName, 6, &byte, 1);
            stored = DwordValue(byte != 0 ? 1 : 0);
            break;
        }
        case 4: {
            const uint64_t value = random_.Next();
            status = object.SetValue(key, valueName, 12, &value, 8);
            // Eight bytes go in but a DWORD is expected, holding the low half: 0x1122334455667788
            // becomes 0x55667788.
            stored = DwordValue(static_cast<uint32_t>(value));
            break;
        }
        case 5: {
            // The length runs from 0 to 300, so an empty value, for which data() may be null, is
            // among those written.
            const Bytes bytes = RandomBytes(random_, random_.Below(301));
            status = object.SetValue(key, valueName, value_type::Bytes, bytes.data(),
                                     static_cast<uint32_t>(bytes.size()));
            stored = BinaryValue(bytes);
            break;
        }
        case 6: {
            // 8 to 40 bytes go in under a type named for eight. All of them are expected back as
            // binary, with nothing cut off after the first eight.
            const Bytes bytes = RandomBytes(random_, 8 + random_.Below(33));
            status = object.SetValue(key, valueName, value_type::U64, bytes.data(),
                                     static_cast<uint32_t>(bytes.size()));
            stored = BinaryValue(bytes);
            break;
        }
        case 7: {
            const std::string ansi = AnsiFromWide(text);
            // Half the writes pass 0 and half the exact size with the zero; both must store the
            // same text. The expected value is the original wide text, so every entry of TextSet
            // has to survive the conversion to ANSI and back.
            const uint32_t size = random_.Percent(50) ? 0 : static_cast<uint32_t>(ansi.size() + 1);
            status = object.SetValue(key, valueName, value_type::AnsiText, ansi.c_str(), size);
            stored = WideValue(U16(text));
            break;
        }
        case 8: {
            const uint32_t size = random_.Percent(50)
                                      ? 0
                                      : static_cast<uint32_t>((text.size() + 1) * sizeof(wchar_t));
            status = object.SetValue(key, valueName, value_type::WideText, text.c_str(), size);
            stored = WideValue(U16(text));
            break;
        }
        case 9: {
            HostObject string(run_.host, run_.host.CreateString(U16(text)));
            // The call gets the address of this variable, not the handle itself, so both the
            // variable and the string object must live until SetValue returns.
            const Object handle = string.get();
            status = object.SetValue(key, valueName, value_type::StringObject, &handle, 0);
            stored = WideValue(U16(text));
            break;
        }
        case 10: {
            // A record as a read fills it: the bytes with the zero, bounded by the block.
            std::u16string block = U16(text);
            block.push_back(u'\0');
            const auto bytes = static_cast<uint32_t>(block.size() * 2);
            // Both counts are in bytes: "abc" with its zero makes four units, so used and capacity
            // are 8. The type passed is the same as for a string object in family 9; what differs
            // is the record behind the pointer.
            TextRecord record{block.data(), bytes, bytes};
            status = object.SetValue(key, valueName, value_type::StringObject, &record, 0);
            stored = WideValue(U16(text));
            break;
        }
        case 11: {
            const Bytes payload = RandomBytes(random_, random_.Below(65));
            HostObject sample(run_.host, run_.host.CreateSample(HostBytes(payload)));
            status = object.SetValue(key, valueName, value_type::Serialized, sample.get(), 0);
            stored = BinaryValue(SerializedForm(run_.host, sample.get()));
            // Remembers which payload produced these stored bytes. ReadChecked looks the bytes up
            // here to decide whether a value can be read back into a sample and what payload it
            // must then hold.
            serialized_[stored.bytes] = payload;
            break;
        }
        default: {
            const auto kind = static_cast<BufferObject::Kind>(random_.Below(3));
            BufferObject buffer(object.get(), kind);
            const Bytes bytes = RandomBytes(random_, random_.Below(700));
            // Asks for eight bytes more than the payload, so the storage is never of size zero and
            // is larger than what should be stored. A write that went by the storage instead of
            // the size would show up as extra bytes.
            uint8_t* data = buffer.EnsureSize(static_cast<uint32_t>(bytes.size()) + 8);
            if (!Expect(data != nullptr, "a buffer object's storage")) {
                return std::nullopt;
            }
            std::memcpy(data, bytes.data(), bytes.size());
            // Copying into the storage does not tell the object how much of it is in use, so the
            // size is set by hand before the write.
            buffer->size = static_cast<uint32_t>(bytes.size());
            status = object.SetValue(key, valueName, value_type::Buffer, buffer.get(), 0);
            stored = BinaryValue(bytes);
            break;
        }
    }
    // One check serves all families. A refused write returns nothing, so its intended value cannot
    // be mistaken for a stored one.
    if (!ExpectStatus(status, 0, "SetValue of family " + std::to_string(family))) {
        return std::nullopt;
    }
    return stored;
}

// Reads one value in one randomly chosen form and checks status, size, type and content against
// what is expected. An empty expectation means the value must be missing. With byIndex the index
// selects the value and the name is ignored; otherwise it is the other way round.
void Worker::ReadChecked(const RegistryObject& object, HKEY key, const std::string& ansiName,
                         const std::optional<StoredValue>& expected, bool byIndex, uint32_t index,
                         std::string_view what) {
    // A missing value is reported differently by the two ways of asking: by name as a key not
    // found, by index with the status that PastTheEnd gives for that index.
    const Status missing = byIndex ? PastTheEnd(index) : ERR_KEY_NOT_FOUND;
    const bool text = expected.has_value() && expected->type == REG_SZ;
    const RawForm raw = expected.has_value() ? RawOf(*expected) : RawForm{{}, 0};
    // These forms fit every expectation, including a missing value. Wide, Record and String also
    // stay in for values that are not text, where the type mismatch is the result to check.
    std::vector<Form> forms = {Form::Raw,    Form::SizeQuery, Form::Wide,
                               Form::Record, Form::String,    Form::Buffer};
    // A buffer one byte too short needs at least one byte to fall short of. With an empty value,
    // needed - 1 would wrap round to 0xffffffff.
    if (!raw.bytes.empty()) {
        forms.push_back(Form::RawShort);
    }
    if (text) {
        forms.push_back(Form::WideShort);
    }
    // The test goes by content, not by value name: only bytes noted in serialized_ can be turned
    // back into a sample with a known payload.
    if (expected.has_value() && serialized_.contains(expected->bytes)) {
        forms.push_back(Form::Serialized);
    }
    const Form form = forms[random_.Below(static_cast<uint32_t>(forms.size()))];
    Note("form " + std::to_string(static_cast<int>(form)));
    const std::string context =
        std::string(what) + " (form " + std::to_string(static_cast<int>(form)) + ")";
    const char* name = ansiName.c_str();
    // Lets every form below run unchanged by name or by index.
    auto get = [&](uint32_t* size, uint32_t* type, void* target, uint32_t capacity) {
        return byIndex ? object.GetValueByIndex(size, key, index, type, target, capacity)
                       : object.GetValue(size, key, name, type, target, capacity);
    };

    switch (form) {
        case Form::Raw:
        case Form::RawShort:
        case Form::Wide:
        case Form::WideShort: {
            const bool wide = form == Form::Wide || form == Form::WideShort;
            // Whichever of these is requested, the value's own raw form is expected. Asking for
            // U32 on a text must still deliver ANSI text and report that type.
            static constexpr uint32_t RAW_IDS[] = {value_type::Default, 0, value_type::Bytes,
                                                   value_type::U32, value_type::AnsiText};
            const uint32_t requested =
                wide ? value_type::WideText : RAW_IDS[random_.Below(std::size(RAW_IDS))];
            // The conditional yields a copy whose life this reference extends, so the temporary
            // made by value_or does not leave it dangling.
            const Bytes& bytes = wide ? expected.value_or(StoredValue{}).bytes : raw.bytes;
            const uint32_t type = wide ? value_type::WideText : raw.type;
            const bool shortBuffer = form == Form::RawShort || form == Form::WideShort;
            const auto needed = static_cast<uint32_t>(bytes.size());
            // A short buffer lacks one unit: six wide bytes get a capacity of 4, six raw bytes a
            // capacity of 5. Otherwise the capacity is either exact or 16 bytes too large.
            const uint32_t capacity =
                shortBuffer ? needed - (wide ? 2 : 1) : needed + random_.Below(2) * 16;
            Read read;
            // The buffer is 16 bytes longer than the capacity the call is told and filled with a
            // pattern, so a write past the capacity is seen instead of damaging memory.
            read.buffer.assign(capacity + 16, FILL);
            read.type = requested;
            read.status = get(&read.size, &read.type, read.buffer.data(), capacity);
            if (!expected.has_value()) {
                // Chaining with && compares the details only after the status was right, so one
                // wrong read counts as one failure.
                ExpectStatus(read.status, missing, context) &&
                    Expect(read.size == 0 && read.type == requested && read.UntouchedFrom(0),
                           context + ": a missing value leaves the buffer and type alone");
            } else if (wide && !text) {
                ExpectStatus(read.status, ERR_TYPE_MISMATCH, context) &&
                    Expect(read.size == 0, context + ": size " + std::to_string(read.size));
            } else if (shortBuffer) {
                // The size must be the full one needed, not the part that fits, so a caller can
                // retry with it. What lies below the capacity is not checked.
                ExpectStatus(read.status, ERR_BUFFER_TOO_SMALL, context) &&
                    Expect(read.size == needed && read.type == type && read.UntouchedFrom(capacity),
                           context + ": short buffer, size " + std::to_string(read.size) +
                               " type " + std::to_string(read.type));
            } else {
                ExpectStatus(read.status, 0, context) &&
                    Expect(read.size == needed && read.type == type && read.Head(needed) == bytes &&
                               read.UntouchedFrom(needed),
                           context + ": size " + std::to_string(read.size) + " type " +
                               std::to_string(read.type) + ", bytes differ or beyond the size");
            }
            break;
        }
        case Form::SizeQuery: {
            uint32_t size = UNTOUCHED;
            uint32_t type = value_type::Default;
            // A null target with capacity 0 is a question, not a short buffer, and must succeed.
            // For text the answer is the size of the ANSI form.
            const Status status = get(&size, &type, nullptr, 0);
            if (!expected.has_value()) {
                ExpectStatus(status, missing, context);
            } else {
                ExpectStatus(status, 0, context) &&
                    Expect(size == raw.bytes.size() && type == raw.type,
                           context + ": size " + std::to_string(size) + " type " +
                               std::to_string(type));
            }
            break;
        }
        case Form::Record: {
            const Object root = run_.host.root();
            // The three capacities cover no block, a small one and one with room to spare. With 12
            // bytes needed they are 0, 4 and 20: the first read reports the size, the second must
            // grow the block to 12, and the third leaves the capacity at 20.
            const uint32_t capacities[] = {
                0, 4, static_cast<uint32_t>(expected.value_or(StoredValue{}).bytes.size() + 8)};
            const uint32_t capacity = capacities[random_.Below(3)];
            void* block = nullptr;
            // The block has to come from the host's heap, because the read may replace it with a
            // larger one.
            if (capacity != 0 && !Expect(tessel::SysMemAlloc(root, &block, capacity) == 0,
                                         "a block of the root's heap")) {
                return;
            }
            TextRecord record{block, UNTOUCHED, capacity != 0 ? capacity : UNTOUCHED};
            uint32_t size = UNTOUCHED;
            uint32_t type = value_type::StringObject;
            const Status status = get(&size, &type, &record, 0);
            if (!expected.has_value()) {
                ExpectStatus(status, missing, context);
            } else if (!text) {
                ExpectStatus(status, ERR_TYPE_MISMATCH, context);
            } else if (ExpectStatus(status, 0, context)) {
                const Bytes& bytes = expected->bytes;
                const auto needed = static_cast<uint32_t>(bytes.size());
                if (block == nullptr) {
                    // Without a block nothing may be written into the record: the text stays null
                    // and the used count keeps its mark.
                    Expect(
                        size == needed && record.text == nullptr && record.usedCount == UNTOUCHED,
                        context + ": a record without a block asks for the size");
                } else {
                    Expect(size == needed && record.usedCount == needed &&
                               record.capacity == std::max(capacity, needed) &&
                               run_.host.heap().Owns(record.text) &&
                               std::memcmp(record.text, bytes.data(), needed) == 0,
                           context + ": the record's text, used " + Hex(record.usedCount) +
                               " capacity " + Hex(record.capacity));
                }
            }
            // Frees whatever the record points to now, not the block first allocated, since a read
            // that grew the text may have changed the pointer. This runs after refused reads too.
            if (record.text != nullptr) {
                Expect(tessel::SysMemFree(root, record.text) == 0, "the record's block is freed");
            }
            break;
        }
        case Form::String: {
            // The starting text makes an unwanted change visible, as a refused read must leave it
            // in place.
            HostObject string(run_.host, run_.host.CreateString(u"old"));
            // The counts are the same as for a record without a block. What differs is the text
            // field, which holds a string object here and null there.
            TextRecord record{string.get(), UNTOUCHED, UNTOUCHED};
            uint32_t size = UNTOUCHED;
            uint32_t type = value_type::StringObject;
            const Status status = get(&size, &type, &record, 0);
            if (!expected.has_value()) {
                ExpectStatus(status, missing, context);
            } else if (!text) {
                ExpectStatus(status, ERR_TYPE_MISMATCH, context) &&
                    Expect(run_.host.StringText(string.get()) == u"old",
                           context + ": string changed");
            } else if (ExpectStatus(status, 0, context)) {
                Expect(size == expected->bytes.size() && type == value_type::WideText &&
                           run_.host.StringText(string.get()) == U16(TextOf(*expected)),
                       context + ": the string's text");
            }
            break;
        }
        case Form::Serialized: {
            // This form is chosen only for a present value found in serialized_, so there is no
            // missing case and expected can be used directly. The type must come back as Bytes,
            // not as the Serialized that was asked for.
            HostObject sample(run_.host, run_.host.CreateSample());
            uint32_t size = UNTOUCHED;
            uint32_t type = value_type::Serialized;
            const Status status = get(&size, &type, sample.get(), 0);
            if (ExpectStatus(status, 0, context)) {
                Expect(size == expected->bytes.size() && type == value_type::Bytes &&
                           BytesOf(run_.host.SamplePayload(sample.get())) ==
                               serialized_.at(expected->bytes),
                       context + ": the sample's payload");
            }
            break;
        }
        case Form::Buffer: {
            BufferObject buffer(object.get(), static_cast<BufferObject::Kind>(random_.Below(3)));
            uint32_t size = UNTOUCHED;
            uint32_t type = value_type::Buffer;
            const Status status = get(&size, &type, buffer.get(), 0);
            if (!expected.has_value()) {
                ExpectStatus(status, missing, context);
            } else if (ExpectStatus(status, 0, context)) {
                // A buffer object takes any value in its raw form, so there is no type mismatch
                // branch and text arrives as ANSI.
                Expect(size == raw.bytes.size() && type == raw.type &&
                           BytesOf(buffer.bytes()) == raw.bytes,
                       context + ": the buffer's bytes, size " + std::to_string(size));
            }
            break;
        }
    }
}

}  // namespace win32_reg::test::stress
