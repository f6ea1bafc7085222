/*
 * Predicts the result of a read, a write or a copied value from the stored value and the call's
 * arguments, keeping no state between calls. ExpectRead tests for refusals in a fixed order,
 * because a call that breaks several rules gets the status of the first. ExpectWrite turns the
 * caller's bytes into the type and bytes to be stored, and ExpectCopiedValue converts a source
 * value and then passes it through ExpectWrite.
 */
#include "model/oracle.h"

#include <cstring>
#include <string>

#include "support/wide_names.h"

namespace win32_reg::test::model {

namespace {

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

bool IsAnsiConverted(DWORD type) {
    return IsText(type) || type == REG_MULTI_SZ;
}

// An odd last byte is dropped: five bytes give two units.
std::wstring UnitsOf(const Bytes& bytes) {
    std::wstring text(bytes.size() / 2, L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// The id a read reports for a stored type; 0 when the requested id stays.
uint32_t ReportedRaw(DWORD type) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            return 9;
        case REG_BINARY:
            return 48;
        case REG_DWORD:
            return 4;
        case REG_QWORD:
            return 5;
        // REG_MULTI_SZ ends here too: it is converted as text is, but the requested id stays.
        default:
            return 0;
    }
}

ReadExpectation Refused(Status status, uint32_t requested) {
    ReadExpectation e;
    e.status = status;
    e.type = requested;
    return e;
}

StoredValue Dword(uint32_t word) {
    StoredValue value{REG_DWORD, Bytes(4)};
    std::memcpy(value.bytes.data(), &word, 4);
    return value;
}

uint32_t Read32(const Bytes& data) {
    uint32_t word = 0;
    std::memcpy(&word, data.data(), 4);
    return word;
}

// RegSetValueExA of text: the registry counts a terminating zero that follows the bytes
// given, then widens them.
StoredValue AnsiTextStored(const Bytes& data, uint32_t size) {
    // The two zeros let guarded[count] be read when the size covers all the data. "ab" with size 2
    // is followed by a zero, so three characters are stored as six bytes; with size 1 the next
    // byte is 'b', so "a" is stored without a zero.
    Bytes guarded = data;
    guarded.resize(data.size() + 2, 0);
    uint32_t count = size;
    if (count != 0 && guarded[count - 1] != 0 && guarded[count] == 0) {
        ++count;
    }
    const std::wstring wide =
        WideFromAnsi(std::string_view(reinterpret_cast<const char*>(guarded.data()), count));
    StoredValue value{REG_SZ, {}};
    value.bytes.resize(wide.size() * 2);
    std::memcpy(value.bytes.data(), wide.data(), value.bytes.size());
    return value;
}

// RegSetValueExW of text: the same rule, a unit at a time.
StoredValue WideTextStored(const Bytes& data, uint32_t size) {
    Bytes guarded = data;
    guarded.resize(data.size() + 4, 0);
    uint32_t count = size;
    const uint32_t units = count / 2;
    // Tells zero from non-zero only: the two bytes are or-ed, not put together as a code unit.
    auto unit = [&](uint32_t i) { return guarded[2 * i] | guarded[2 * i + 1]; };
    if (units != 0 && unit(units - 1) != 0 && unit(units) == 0) {
        count += 2;
    }
    return StoredValue{REG_SZ, Bytes(guarded.begin(), guarded.begin() + count)};
}

const StoredValue EMPTY_TEXT{REG_SZ, Bytes{0, 0}};

// Stops at a zero unit or at the end of the data, whichever comes first, and ignores an odd last
// byte: 61 00 62 00 00 00 gives 2.
size_t UnitsBeforeZero(const Bytes& data) {
    size_t n = 0;
    while (2 * n + 1 < data.size() && (data[2 * n] | data[2 * n + 1]) != 0) {
        ++n;
    }
    return n;
}

}  // namespace

// Meant for an index already known to be past the end. 10 still counts as a missing key; 11 is the
// first that is out of range.
Status IndexMiss(uint32_t index) {
    return index <= 10 ? ERR_KEY_NOT_FOUND : ERR_INDEX_OUT_OF_RANGE;
}

ReadExpectation ExpectRead(const StoredValue* value, NameForm name, uint32_t id, bool nullTarget,
                           uint32_t capacity, bool emptyNameAnyType) {
    // Ids 9 and 10 pass this test without a name. Other ids are refused for a null name whatever
    // the flag says, and for an empty one unless emptyNameAnyType is set; id 10 with a null name
    // is caught just below.
    const bool textId = id == 9 || id == 10;
    if ((name == NameForm::Null && !textId) ||
        (name == NameForm::Empty && !textId && !emptyNameAnyType)) {
        return Refused(ERR_BAD_PARAMETER, id);
    }
    if (id == 10 && name == NameForm::Null) {
        return Refused(ERR_BAD_PARAMETER, id);
    }
    // Comes before the look at the value, so a missing value makes no difference to this id.
    if (id == 55) {
        return Refused(ERR_NOT_IMPLEMENTED, id);
    }
    if (value == nullptr) {
        ReadExpectation e = Refused(ERR_KEY_NOT_FOUND, id);
        e.winError = ERROR_FILE_NOT_FOUND;
        return e;
    }
    ReadExpectation e;
    // An object is read from REG_BINARY alone. An empty binary succeeds with size 0 and nothing to
    // deserialize.
    if (id == 57) {
        if (value->type != REG_BINARY) {
            return Refused(ERR_BAD_PARAMETER, id);
        }
        e.type = 48;
        e.size = static_cast<uint32_t>(value->bytes.size());
        e.deserializes = !value->bytes.empty();
        return e;
    }
    // A REG_DWORD read with id 10 into two bytes is therefore too small, with size 4 and type 4;
    // into four bytes it passes here and is a type mismatch below.
    if (id == 10 && !nullTarget && capacity < value->bytes.size()) {
        // The wide read comes before the type check: what does not fit is too small, text
        // or not.
        e.status = ERR_BUFFER_TOO_SMALL;
        e.size = static_cast<uint32_t>(value->bytes.size());
        e.type = IsText(value->type)             ? 10
                 : ReportedRaw(value->type) != 0 ? ReportedRaw(value->type)
                                                 : id;
        return e;
    }
    if (id == 10 || id == 56) {
        if (!IsText(value->type)) {
            return Refused(ERR_TYPE_MISMATCH, id);
        }
        // Text stored with no bytes at all reads as a single zero unit, so the size is 2 and not
        // 0.
        const Bytes wide = value->bytes.empty() ? EMPTY_TEXT.bytes : value->bytes;
        e.type = 10;
        e.size = static_cast<uint32_t>(wide.size());
        if (id == 56) {
            // A record grows to the text; a record without a block only learns its size.
            e.bytes = wide;
            e.checkBytes = !nullTarget;
            return e;
        }
        if (value->bytes.empty() && !nullTarget && capacity < 2) {
            e.lenient = true;
            return e;
        }
        if (!nullTarget && capacity < wide.size()) {
            e.status = ERR_BUFFER_TOO_SMALL;
            return e;
        }
        e.bytes = wide;
        e.checkBytes = !nullTarget;
        return e;
    }
    // The raw path, and a buffer object's read.
    const uint32_t reported = ReportedRaw(value->type);
    e.type = reported != 0 ? reported : id;
    const bool buffer = id == 58;
    if (IsAnsiConverted(value->type)) {
        const std::wstring units = UnitsOf(value->bytes);
        const std::string bestFit = BestFitAnsi(units);
        // An empty REG_MULTI_SZ leaves this block with status 0, size 0 and no bytes to compare;
        // the single zero byte is for text only.
        if (bestFit.empty()) {
            if (IsText(value->type)) {
                // Empty text reads as one zero byte.
                e.size = 1;
                e.bytes = Bytes{0};
                e.checkBytes = !nullTarget;
                e.lenient = buffer;
                if (!buffer && !nullTarget && capacity == 0) {
                    e.status = ERR_BUFFER_TOO_SMALL;
                    e.checkBytes = false;
                }
            }
            return e;
        }
        const auto n = static_cast<uint32_t>(bestFit.size());
        // The best-fit length answers a size query or a short target before the exact conversion
        // is tried. Text without an exact ANSI form thus still reports its size to a null target
        // and fails only once the target is large enough.
        if (!buffer && (nullTarget || capacity < n)) {
            e.size = n;
            e.status = nullTarget ? 0 : ERR_BUFFER_TOO_SMALL;
            return e;
        }
        const std::optional<std::string> exact = AnsiOf(units);
        if (!exact) {
            e = Refused(ERR_UNEXPECTED, id);
            e.winError = NO_UNICODE_TRANSLATION;
            if (!buffer) {
                e.bytes.assign(n < capacity ? n : capacity, 0);
                e.zeroed = true;
            }
            return e;
        }
        e.size = static_cast<uint32_t>(exact->size());
        e.bytes.assign(exact->begin(), exact->end());
        e.checkBytes = true;
        return e;
    }
    // Other types are passed on as stored. A REG_QWORD read into four bytes is too small and
    // reports 8; a null target gets the same size with status 0.
    const auto n = static_cast<uint32_t>(value->bytes.size());
    e.size = n;
    if (!buffer && !nullTarget && capacity < n) {
        e.status = ERR_BUFFER_TOO_SMALL;
        return e;
    }
    e.bytes = value->bytes;
    e.checkBytes = buffer || !nullTarget;
    return e;
}

// `size` is what the caller states and decides whether an id has enough bytes; `data` must really
// hold that many, since the bytes are read without another check.
WriteExpectation ExpectWrite(uint32_t id, const Bytes& data, uint32_t size) {
    auto refuse = [](Status status) { return WriteExpectation{status, std::nullopt}; };
    auto needs = [&](uint32_t bytes) { return size >= bytes; };
    const auto byte = [&] { return data.empty() ? 0 : data[0]; };
    const auto word = [&] { return static_cast<uint16_t>(data[0] | (data[1] << 8)); };
    switch (id) {
        case 2:
            return needs(1) ? WriteExpectation{0, Dword(byte())} : refuse(ERR_BAD_PARAMETER);
        case 3:
            return needs(2) ? WriteExpectation{0, Dword(word())} : refuse(ERR_BAD_PARAMETER);
        // The sign is carried into the stored word: the byte 0xFF becomes 0xFFFFFFFF here, but
        // 0x000000FF with id 2.
        case 7:
            return needs(1) ? WriteExpectation{0, Dword(static_cast<uint32_t>(static_cast<int32_t>(
                                                      static_cast<int8_t>(byte()))))}
                            : refuse(ERR_BAD_PARAMETER);
        case 17:
            return needs(2) ? WriteExpectation{0, Dword(static_cast<uint32_t>(static_cast<int32_t>(
                                                      static_cast<int16_t>(word()))))}
                            : refuse(ERR_BAD_PARAMETER);
        // Id 12 needs eight bytes, yet only the first four are stored.
        case 4:
        case 12:
            return needs(id == 4 ? 4 : 8) ? WriteExpectation{0, Dword(Read32(data))}
                                          : refuse(ERR_BAD_PARAMETER);
        // A size of 4 stores the word unchanged and a size of 1 stores 0 or 1: the word 5 stays 5,
        // the byte 5 becomes 1. Other sizes are refused, larger ones included.
        case 6:
            if (size == 4) {
                return {0, Dword(Read32(data))};
            }
            if (size == 1) {
                return {0, Dword(byte() != 0 ? 1 : 0)};
            }
            return refuse(ERR_BAD_PARAMETER);
        case 5:
        case 51:
        case 48:
        case 57:
        case 58:
            // These are least sizes. All the stated bytes are stored, so twelve bytes with id 5
            // become a twelve-byte binary.
            if (!needs(id == 5 ? 8 : id == 51 ? 24 : 0)) {
                return refuse(ERR_BAD_PARAMETER);
            }
            return {0, StoredValue{REG_BINARY, Bytes(data.begin(), data.begin() + size)}};
        // Size 0 asks for the length up to the first zero. The copy into a string gives strlen an
        // end when the data has none.
        case 9: {
            uint32_t count = size;
            if (count == 0) {
                count = static_cast<uint32_t>(
                    std::strlen(std::string(data.begin(), data.end()).c_str()));
            }
            return {0, AnsiTextStored(data, count)};
        }
        case 10: {
            uint32_t count = size;
            if (count == 0) {
                count = static_cast<uint32_t>(2 * UnitsBeforeZero(data));
            }
            // A leading zero unit makes the text empty whatever the size: 00 00 61 00 with size 4
            // is stored as 00 00.
            if (count == 0 || UnitsBeforeZero(data) == 0) {
                return {0, EMPTY_TEXT};
            }
            return {0, WideTextStored(data, count)};
        }
        // The stated size plays no part: the text runs to its first zero and is stored with that
        // zero.
        case 56: {
            const size_t used = UnitsBeforeZero(data);
            if (used == 0) {
                return {0, EMPTY_TEXT};
            }
            return {0, WideTextStored(data, static_cast<uint32_t>(used * 2 + 2))};
        }
        case 55:
            return refuse(ERR_NOT_IMPLEMENTED);
        default:
            return refuse(ERR_BAD_PARAMETER);
    }
}

// The conversion is tried before the type is looked at, so a REG_MULTI_SZ without an exact ANSI
// form ends with ERR_UNEXPECTED and a convertible one with ERR_BAD_PARAMETER. Going through
// ExpectWrite changes types: REG_EXPAND_SZ arrives as REG_SZ and REG_QWORD as REG_BINARY.
WriteExpectation ExpectCopiedValue(const StoredValue& value) {
    if (IsAnsiConverted(value.type) && !value.bytes.empty() && !AnsiOf(UnitsOf(value.bytes))) {
        return {ERR_UNEXPECTED, std::nullopt};
    }
    switch (value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            if (value.bytes.empty()) {
                return {0, EMPTY_TEXT};
            }
            const std::string ansi = *AnsiOf(UnitsOf(value.bytes));
            return ExpectWrite(9, Bytes(ansi.begin(), ansi.end()),
                               static_cast<uint32_t>(ansi.size()));
        }
        case REG_BINARY:
            return ExpectWrite(48, value.bytes, static_cast<uint32_t>(value.bytes.size()));
        case REG_DWORD:
            return ExpectWrite(4, value.bytes, static_cast<uint32_t>(value.bytes.size()));
        case REG_QWORD:
            return ExpectWrite(5, value.bytes, static_cast<uint32_t>(value.bytes.size()));
        default:
            return {ERR_BAD_PARAMETER, std::nullopt};
    }
}

}  // namespace win32_reg::test::model
