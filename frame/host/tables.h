// The tables a plug-in hands to the host: lifecycle, methods, properties, imports.
#pragma once

#include "frame/host/object.h"

namespace tessel {

// Lifecycle table: each position takes the object and returns a status, or is null.
using LifecycleFn = Status (*)(Object object);
namespace lifecycle_pos {
constexpr int OnCreate = 2;
constexpr int OnReady = 3;
constexpr int OnClose = 6;
constexpr int Count = 12;
}  // namespace lifecycle_pos

// Property getter or setter: (object, out byte count, property id, buffer, buffer size).
// A getter called with a null buffer reports the byte count it needs.
using PropertyAccessor = Status (*)(Object object, uint32_t* outCount, uint32_t propertyId,
                                    void* buffer, uint32_t bufferSize);

// Kinds of property rows, read by the host from the flag word.
namespace property_flags {
constexpr uint64_t TableValue = 0x4;       // the value itself is held in the row
constexpr uint64_t ConstantBytes = 0xc;    // the row points at constant bytes
constexpr uint64_t FieldReadOnly = 0x1;    // a record field that clients only read
constexpr uint64_t FieldReadWrite = 0x23;  // a record field that clients read and write
constexpr uint64_t Accessors = 0x20;       // served by a getter and a setter
constexpr uint64_t GetterOnly = 0x0;       // served by a getter alone
}  // namespace property_flags

// One property: six 64-bit words.
struct PropertyRow {
    uint64_t id;
    uint64_t value;  // the value, the address of constant bytes, or the field's byte offset
    uint64_t bytes;
    uint64_t flags;
    PropertyAccessor getter;
    PropertyAccessor setter;
};
static_assert(sizeof(PropertyRow) == 48);

// Bits 20 to 27 of a property id carry its value type.
constexpr uint32_t PropertyType(uint32_t propertyId) {
    return (propertyId >> 20) & 0xffu;
}

// One import: the address of the destination pointer, the exporter id, the function id.
// A row of three zeros ends the table.
struct ImportRow {
    uint64_t destination;
    uint64_t exporter;
    uint64_t function;
};
static_assert(sizeof(ImportRow) == 24);

}  // namespace tessel
