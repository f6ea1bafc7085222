// What the module's rules make of one read or write of a value, worked out from the value
// the model holds: the status, the size and type reported and the bytes a caller receives,
// or the value stored.
#pragma once

#include <cstdint>
#include <optional>

#include "frame/status.h"
#include "support/value_bytes.h"

namespace win32_reg::test::model {

using win32_reg::Status;

// The Windows code of a name or text without an exact ANSI form.
constexpr uint32_t NO_UNICODE_TRANSLATION = 1113;

enum class NameForm { Null, Empty, Named };

struct ReadExpectation {
    Status status = 0;
    uint32_t size = 0;
    // The id written back; with `typeLeft`, the requested one stays.
    uint32_t type = 0;
    Bytes bytes;                     // what the target holds from its start
    bool checkBytes = false;         // else only the bytes past the capacity must stay untouched
    bool zeroed = false;             // the first `bytes.size()` bytes hold zeros (a refused text)
    uint32_t winError = UINT32_MAX;  // PROP_LAST_WIN_ERROR, where the rules fix it
    bool lenient = false;            // a corner the rules leave open: any status but a crash
    // Id 57 of a non-empty binary: the host's deserializer decides; the status above holds
    // when the bytes are a serialized object of the target's kind.
    bool deserializes = false;
};

// GetValue of `value` (null: there is none) by a name of that form, with requested id `id`
// (1: a null type pointer), into a target of `capacity` bytes or none.
ReadExpectation ExpectRead(const StoredValue* value, NameForm name, uint32_t id, bool nullTarget,
                           uint32_t capacity, bool emptyNameAnyType);

// The status of an index past the end: the enumerators compare an index with the count only
// above 10.
Status IndexMiss(uint32_t index);

struct WriteExpectation {
    Status status = 0;
    std::optional<StoredValue> stored;  // on success
};

// SetValue with type id `id` of `size` bytes of `data` (for id 57 the serialized bytes, for
// id 58 the buffer object's bytes in use); the caller's buffer holds two zero
// bytes after the data, which the registry may count as a text's terminating zero.
WriteExpectation ExpectWrite(uint32_t id, const Bytes& data, uint32_t size);

// The value a copy stores from a source value: raw, with the copy's type conversions, or the
// status that ends the copy there.
WriteExpectation ExpectCopiedValue(const StoredValue& value);

}  // namespace win32_reg::test::model
