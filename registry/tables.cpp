/*
 * Lays out the lifecycle handlers, methods and properties of the interface as constant tables.
 * Handlers and methods are identified by their position alone, whereas each property row carries
 * its own id. A property row either describes data, as a constant or as a place within
 * RegistryState, or names accessor functions; its flags tell which.
 */
#include "registry/tables.h"

#include <cstddef>

#include "registry/interface.h"
#include "registry/methods.h"

namespace win32_reg {

namespace {

using tessel::ToAnyFn;
namespace flags = tessel::property_flags;

uint64_t Address(const void* bytes) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bytes));
}

// The second member of a row changes meaning with the flags: here it is the value itself, in Field
// an offset into RegistryState, and for the interface comment an address.
constexpr tessel::PropertyRow Constant(uint32_t id, uint64_t value) {
    return {id, value, 4, flags::TableValue, nullptr, nullptr};
}

constexpr tessel::PropertyRow Field(uint32_t id, size_t offset, uint64_t bytes, uint64_t kind) {
    return {id, offset, bytes, kind, nullptr, nullptr};
}

}  // namespace

// OnCreate must stay at index 2, OnReady at 3 and OnClose at 6; the null entries hold the other
// positions.
const tessel::LifecycleFn lifecycleTable[tessel::lifecycle_pos::Count] = {
    nullptr, nullptr, OnCreate, OnReady, nullptr, nullptr,
    OnClose, nullptr, nullptr,  nullptr, nullptr, nullptr,
};

// The order is the contract: OpenKey is 0, SetRootStr 21 and ReservedNoOp 22. ToAnyFn gives all
// entries one type, so swapping two of them still compiles but makes callers reach the wrong
// method.
const tessel::AnyFn methodTable[method_pos::Count] = {
    ToAnyFn(OpenKey),       ToAnyFn(OpenKeyByIndex),     ToAnyFn(OpenKeyReserved),
    ToAnyFn(CloseKey),      ToAnyFn(GetKeyName),         ToAnyFn(GetKeyNameByIndex),
    ToAnyFn(GetValue),      ToAnyFn(GetValueByIndex),    ToAnyFn(GetValueNameByIndex),
    ToAnyFn(SetValue),      ToAnyFn(SetValueByIndex),    ToAnyFn(GetKeyCount),
    ToAnyFn(GetValueCount), ToAnyFn(DeleteKey),          ToAnyFn(DeleteKeyByIndex),
    ToAnyFn(DeleteValue),   ToAnyFn(DeleteValueByIndex), ToAnyFn(Clean),
    ToAnyFn(CopyKey),       ToAnyFn(CopyKeyByName),      ToAnyFn(SetRootKey),
    ToAnyFn(SetRootStr),    ToAnyFn(ReservedNoOp),
};

// Offsets come from offsetof and follow a moved field, but the byte counts are written by hand and
// must match the field's type, such as 8 for the rootKey handle.
const tessel::PropertyRow propertyTable[PROPERTY_COUNT] = {
    Constant(PROP_INTERFACE_VERSION, INTERFACE_VERSION),
    {PROP_INTERFACE_COMMENT, Address(INTERFACE_COMMENT), sizeof(INTERFACE_COMMENT),
     flags::ConstantBytes, nullptr, nullptr},
    Field(PROP_READ_ONLY, offsetof(RegistryState, readOnly), 4, flags::FieldReadWrite),
    Constant(PROP_MAX_NAME_LEN, MAX_NAME_LEN),
    Field(PROP_CLEAN, offsetof(RegistryState, clean), 4, flags::FieldReadWrite),
    Constant(PROP_CONSTANT_TRUE, 1),
    {PROP_ROOT_POINT, 0, 0, flags::Accessors, GetRootPoint, SetRootPoint},
    Field(PROP_ROOT_HANDLE, offsetof(RegistryState, rootKey), 8, flags::FieldReadOnly),
    {PROP_MAX_VALUE_SIZE, 0, 0, flags::GetterOnly, GetMaxValueSize, nullptr},
    Field(PROP_LAST_WIN_ERROR, offsetof(RegistryState, lastWinError), 4, flags::FieldReadOnly),
    Field(PROP_FLAG_2001, offsetof(RegistryState, flag2001), 4, flags::FieldReadWrite),
    Field(PROP_WOW64_64KEY, offsetof(RegistryState, wow64Key64), 4, flags::FieldReadWrite),
    Field(PROP_WOW64_32KEY, offsetof(RegistryState, wow64Key32), 4, flags::FieldReadWrite),
    Field(PROP_EMPTY_NAME_ANY_TYPE, offsetof(RegistryState, emptyNameAnyType), 4,
          flags::FieldReadWrite),
};

}  // namespace win32_reg
