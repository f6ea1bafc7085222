// Properties of registered interfaces, served from the interface's property table by the
// kind of each row.
#include <cstring>

#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "tessel/host.h"
#include "host_lock.h"

namespace tessel {
namespace {

using win32_reg::ERR_ACCESS_DENIED;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::ERR_UNEXPECTED;

// The first row with the id wins if the table repeats it. Objects without an interface have no
// properties.
const PropertyRow* FindRow(const ObjectRecord* object, uint32_t id) {
    if (object->iface == nullptr) {
        return nullptr;
    }
    for (const PropertyRow& row : object->iface->properties) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

// The bytes a stored row reads from, or null when the row does not fit its source.
const void* StoredSource(const ObjectRecord* object, const PropertyRow& row) {
    switch (row.flags) {
        case property_flags::TableValue:
            // The value field itself holds the data: on little-endian Windows a 4-byte row with
            // value 7 reads as 07 00 00 00.
            return row.bytes <= sizeof row.value ? &row.value : nullptr;
        case property_flags::ConstantBytes:
            // Here the value is an address in the module. Its extent cannot be checked, and an
            // address of 0 comes out as the null that means failure.
            return reinterpret_cast<const void*>(static_cast<uintptr_t>(row.value));
        case property_flags::FieldReadOnly:
        case property_flags::FieldReadWrite:
            // The value is an offset into the record. With a record of 24 bytes, offset 16 and 8
            // bytes end at 24 and fit; 12 bytes would end at 28 and give null.
            return row.value + row.bytes <= object->iface->recordSize
                       ? object->record.get() + row.value
                       : nullptr;
        default:
            return nullptr;
    }
}

// Calls an accessor with a count of our own, so that a null count of the caller is safe; the
// caller's count starts as the accessor's.
Status CallAccessor(PropertyAccessor accessor, Object o, uint32_t id, void* buffer, uint32_t size,
                    uint32_t* count) {
    uint32_t local = count != nullptr ? *count : 0;
    Status status = accessor(o, &local, id, buffer, size);
    // Written back whatever the status, so a failing accessor can still tell the caller a count.
    if (count != nullptr) {
        *count = local;
    }
    return status;
}

}  // namespace

// Rows with a getter are answered by module code; the other known kinds are copied from the place
// StoredSource finds.
Status Host::GetProperty(Object o, uint32_t id, void* buffer, uint32_t size, uint32_t* count) {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return ERR_BAD_PARAMETER;
    }
    const PropertyRow* row = FindRow(object, id);
    if (row == nullptr) {
        return ERR_NOT_IMPLEMENTED;
    }
    // Buffer, size and count go to the getter unchecked, so it applies its own rules to a null or
    // short buffer.
    if (row->flags == property_flags::Accessors || row->flags == property_flags::GetterOnly) {
        if (row->getter == nullptr) {
            return ERR_NOT_IMPLEMENTED;
        }
        return CallAccessor(row->getter, o, id, buffer, size, count);
    }
    // Sorts out unknown kinds first. StoredSource returns null for those as well, and they would
    // otherwise be reported as ERR_UNEXPECTED.
    if (row->flags != property_flags::TableValue && row->flags != property_flags::ConstantBytes &&
        row->flags != property_flags::FieldReadOnly &&
        row->flags != property_flags::FieldReadWrite) {
        return ERR_NOT_IMPLEMENTED;
    }
    const void* source = StoredSource(object, *row);
    if (source == nullptr) {
        return ERR_UNEXPECTED;  // a row that does not fit its source
    }
    uint32_t bytes = static_cast<uint32_t>(row->bytes);
    // Set before the buffer is looked at, so a caller can ask for the size. For a 12-byte row a
    // null buffer gives 0 and count 12, size 8 gives ERR_BUFFER_TOO_SMALL and count 12, and size
    // 16 copies 12.
    if (count != nullptr) {
        *count = bytes;
    }
    if (buffer == nullptr) {
        return 0;
    }
    if (size < bytes) {
        return ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, source, bytes);
    return 0;
}

// Only rows with a setter and writable fields accept a value; the row's kind decides before the
// buffer is examined.
Status Host::SetProperty(Object o, uint32_t id, const void* buffer, uint32_t size,
                         uint32_t* count) {
    const HostLock lock;
    ObjectRecord* object = FindObject(o);
    if (object == nullptr || object->host != state_.get()) {
        return ERR_BAD_PARAMETER;
    }
    const PropertyRow* row = FindRow(object, id);
    if (row == nullptr) {
        return ERR_NOT_IMPLEMENTED;
    }
    switch (row->flags) {
        case property_flags::Accessors:
            // A missing setter counts as read-only, whereas GetProperty answers a missing getter
            // with ERR_NOT_IMPLEMENTED.
            if (row->setter == nullptr) {
                return ERR_ACCESS_DENIED;
            }
            // Getters and setters share one signature, with a writable buffer.
            return CallAccessor(row->setter, o, id, const_cast<void*>(buffer), size, count);
        case property_flags::FieldReadWrite: {
            // The size must match exactly, unlike reading, where a larger buffer is accepted: a
            // 4-byte field refuses both 2 and 8 bytes.
            if (buffer == nullptr || size != row->bytes) {
                return ERR_BAD_PARAMETER;
            }
            // The same bound as in StoredSource, tested before the write so that it cannot run
            // past the end of the record.
            if (row->value + row->bytes > object->iface->recordSize) {
                return ERR_UNEXPECTED;
            }
            std::memcpy(object->record.get() + row->value, buffer, size);
            if (count != nullptr) {
                *count = size;
            }
            return 0;
        }
        // Known kinds that cannot be written are denied; a kind unknown to the host falls to the
        // default and counts as not implemented.
        case property_flags::TableValue:
        case property_flags::ConstantBytes:
        case property_flags::FieldReadOnly:
        case property_flags::GetterOnly:
            return ERR_ACCESS_DENIED;
        default:
            return ERR_NOT_IMPLEMENTED;
    }
}

}  // namespace tessel
