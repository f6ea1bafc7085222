/*
 * Gives typed access to one registry object of the host. Properties go through the Host's
 * GetProperty and SetProperty, with small helpers for numbers, flags and text on top; the registry
 * methods go through Call, which takes a method position and the function type that belongs to it.
 * Results pair a status with a value, so the value means something only after the status has been
 * checked. Key handles pass through as bare HKEYs, and the wrapper keeps no record of them.
 */
#include "tessel/client/registry_object.h"

#include <vector>

#include "frame/status.h"

namespace tessel {
namespace {

using namespace win32_reg;

using OpenKeyFn = Status (*)(Object, HKEY*, HKEY, const char*, uint32_t);
using OpenKeyByIndexFn = Status (*)(Object, HKEY*, HKEY, uint32_t, uint32_t);
using OpenKeyReservedFn = Status (*)(Object, HKEY*);
using CloseKeyFn = Status (*)(Object, HKEY);
using GetKeyNameFn = Status (*)(Object, uint32_t*, HKEY, char*, uint32_t, uint32_t);
using GetKeyNameByIndexFn = Status (*)(Object, uint32_t*, HKEY, uint32_t, char*, uint32_t,
                                       uint32_t);
using GetValueFn = Status (*)(Object, uint32_t*, HKEY, const char*, uint32_t*, void*, uint32_t);
using GetValueByIndexFn = Status (*)(Object, uint32_t*, HKEY, uint32_t, uint32_t*, void*, uint32_t);
using GetValueNameByIndexFn = Status (*)(Object, uint32_t*, HKEY, uint32_t, char*, uint32_t);
using SetValueFn = Status (*)(Object, HKEY, const char*, uint32_t, const void*, uint32_t);
using SetValueByIndexFn = Status (*)(Object, HKEY, uint32_t, uint32_t, const void*, uint32_t,
                                     uint32_t);
using CountFn = Status (*)(Object, uint32_t*, HKEY);
using DeleteByNameFn = Status (*)(Object, HKEY, const char*);
using DeleteByIndexFn = Status (*)(Object, HKEY, uint32_t);
using CleanFn = Status (*)(Object);
using CopyKeyFn = Status (*)(Object, HKEY, Object, HKEY);
using CopyKeyByNameFn = Status (*)(Object, const char*, Object);
using SetRootKeyFn = Status (*)(Object, HKEY, uint32_t);
using SetRootStrFn = Status (*)(Object, const char*, uint32_t);
using ReservedNoOpFn = Status (*)(Object);

}  // namespace

Result<RegistryObject> RegistryObject::Create(Host& host) {
    Object object = nullptr;
    Status status = host.CreateObject(IID_REGISTRY, &object);
    // The handle is tested, not the status: whatever object the host gave out is wrapped, and with
    // none the caller gets an empty RegistryObject beside the status.
    return {status, object != nullptr ? RegistryObject(host, object) : RegistryObject()};
}

// Without a host there is nothing to call, so the answer is ERR_BAD_PARAMETER; GetProperty and
// SetProperty guard in the same way.
Status RegistryObject::Ready() const {
    return host_ != nullptr ? host_->ReadyObject(object_) : ERR_BAD_PARAMETER;
}

Status RegistryObject::GetProperty(uint32_t id, void* buffer, uint32_t size,
                                   uint32_t* count) const {
    return host_ != nullptr ? host_->GetProperty(object_, id, buffer, size, count)
                            : ERR_BAD_PARAMETER;
}

Status RegistryObject::SetProperty(uint32_t id, const void* buffer, uint32_t size,
                                   uint32_t* count) const {
    return host_ != nullptr ? host_->SetProperty(object_, id, buffer, size, count)
                            : ERR_BAD_PARAMETER;
}

// The value starts at 0, so a failed read that writes nothing looks like a stored 0 and only the
// status tells them apart.
Result<uint32_t> RegistryObject::GetU32(uint32_t id) const {
    uint32_t value = 0;
    uint32_t count = 0;
    Status status = GetProperty(id, &value, sizeof value, &count);
    return {status, value};
}

Status RegistryObject::SetU32(uint32_t id, uint32_t value) const {
    uint32_t count = 0;
    return SetProperty(id, &value, sizeof value, &count);
}

// Any non-zero number counts as true, so a stored 2 reads as true. A failed status is passed on
// unchanged.
Result<bool> RegistryObject::GetBool(uint32_t id) const {
    auto [status, value] = GetU32(id);
    return {status, value != 0};
}

// Flags travel as 32-bit numbers: true goes out as the number 1 with a size of 4, not as a
// one-byte bool.
Status RegistryObject::SetBool(uint32_t id, bool value) const {
    return SetU32(id, value ? 1u : 0u);
}

// Reads in two steps: a call with no buffer asks for the size, then a second call fetches the
// text.
Result<std::string> RegistryObject::GetText(uint32_t id) const {
    uint32_t needed = 0;
    Status status = GetProperty(id, nullptr, 0, &needed);
    if (Failed(status)) {
        return {status, {}};
    }
    // One char more than asked for, all zero, ends the text even if the property fills every byte.
    // With needed at 4 the buffer has 5 chars and the last stays zero; with needed at 0 the result
    // is the empty text.
    std::vector<char> buffer(needed + 1, '\0');
    uint32_t count = 0;
    // The call is told needed, not the buffer's full size, which keeps the extra zero out of its
    // reach.
    status = GetProperty(id, buffer.data(), needed, &count);
    if (Failed(status)) {
        return {status, {}};
    }
    return {status, std::string(buffer.data())};
}

Result<bool> RegistryObject::ReadOnly() const {
    return GetBool(PROP_READ_ONLY);
}
Status RegistryObject::SetReadOnly(bool value) const {
    return SetBool(PROP_READ_ONLY, value);
}
// Returned as the full number, not folded to a bool, to match what SetClean takes.
Result<uint32_t> RegistryObject::CleanFlag() const {
    return GetU32(PROP_CLEAN);
}
// The root key is emptied at the moment the object binds to it, so this has to be set before the
// binding, on a writable object.
Status RegistryObject::SetClean(uint32_t value) const {
    return SetU32(PROP_CLEAN, value);
}
// Does not use GetU32, because a handle is pointer-sized: 8 bytes in a 64-bit process, where
// GetU32 offers 4.
Result<HKEY> RegistryObject::RootHandle() const {
    HKEY key = nullptr;
    uint32_t count = 0;
    Status status = GetProperty(PROP_ROOT_HANDLE, &key, sizeof key, &count);
    return {status, key};
}
Result<uint32_t> RegistryObject::MaxNameLen() const {
    return GetU32(PROP_MAX_NAME_LEN);
}
Result<bool> RegistryObject::ConstantTrue() const {
    return GetBool(PROP_CONSTANT_TRUE);
}
Result<uint32_t> RegistryObject::InterfaceVersion() const {
    return GetU32(PROP_INTERFACE_VERSION);
}
Result<std::string> RegistryObject::InterfaceComment() const {
    return GetText(PROP_INTERFACE_COMMENT);
}
Result<uint32_t> RegistryObject::MaxValueSize() const {
    return GetU32(PROP_MAX_VALUE_SIZE);
}
// The code belongs to the object, not to one call, so read it before making further calls on the
// same object.
Result<uint32_t> RegistryObject::LastWinError() const {
    return GetU32(PROP_LAST_WIN_ERROR);
}
Result<bool> RegistryObject::Flag2001() const {
    return GetBool(PROP_FLAG_2001);
}
Status RegistryObject::SetFlag2001(bool value) const {
    return SetBool(PROP_FLAG_2001, value);
}
Result<bool> RegistryObject::Wow64Key64() const {
    return GetBool(PROP_WOW64_64KEY);
}
// The 64-bit and 32-bit views are two separate properties, and neither setter writes the other
// one.
Status RegistryObject::SetWow64Key64(bool value) const {
    return SetBool(PROP_WOW64_64KEY, value);
}
Result<bool> RegistryObject::Wow64Key32() const {
    return GetBool(PROP_WOW64_32KEY);
}
Status RegistryObject::SetWow64Key32(bool value) const {
    return SetBool(PROP_WOW64_32KEY, value);
}
Result<bool> RegistryObject::EmptyNameAnyType() const {
    return GetBool(PROP_EMPTY_NAME_ANY_TYPE);
}
Status RegistryObject::SetEmptyNameAnyType(bool value) const {
    return SetBool(PROP_EMPTY_NAME_ANY_TYPE, value);
}
Result<std::string> RegistryObject::RootPoint() const {
    return GetText(PROP_ROOT_POINT);
}
Status RegistryObject::SetRootPoint(std::string_view path) const {
    std::string text(path);
    uint32_t count = 0;
    // The size includes the terminating zero: "hkcu\Software" has 13 characters and is passed as
    // 14, an empty path as 1.
    return SetProperty(PROP_ROOT_POINT, text.c_str(), static_cast<uint32_t>(text.size() + 1),
                       &count);
}

// The name goes through as a bare pointer, so the caller must end it with a zero. The key written
// to out has to be closed through this same object; passing ClientKey::Out() arranges that.
Status RegistryObject::OpenKey(HKEY* out, HKEY parent, const char* name, uint32_t create) const {
    return Call<OpenKeyFn>(method_pos::OpenKey, out, parent, name, create);
}
Status RegistryObject::OpenKeyByIndex(HKEY* out, HKEY parent, uint32_t index,
                                      uint32_t closeParent) const {
    return Call<OpenKeyByIndexFn>(method_pos::OpenKeyByIndex, out, parent, index, closeParent);
}
Status RegistryObject::OpenKeyReserved(HKEY* out) const {
    return Call<OpenKeyReservedFn>(method_pos::OpenKeyReserved, out);
}
// ClientKey::reset ends up here and ignores the status; a caller who must know whether the close
// worked takes the handle out with ClientKey::release() and calls this directly.
Status RegistryObject::CloseKey(HKEY key) const {
    return Call<CloseKeyFn>(method_pos::CloseKey, key);
}
Status RegistryObject::GetKeyName(uint32_t* size, HKEY key, char* buffer, uint32_t bufferSize,
                                  uint32_t reserved) const {
    return Call<GetKeyNameFn>(method_pos::GetKeyName, size, key, buffer, bufferSize, reserved);
}
// Cheapest with rising indexes on one key, because the module resumes its enumeration; turning to
// another key in between makes it start again.
Status RegistryObject::GetKeyNameByIndex(uint32_t* size, HKEY key, uint32_t index, char* buffer,
                                         uint32_t bufferSize, uint32_t reserved) const {
    return Call<GetKeyNameByIndexFn>(method_pos::GetKeyNameByIndex, size, key, index, buffer,
                                     bufferSize, reserved);
}
// valueType works both ways: it carries the requested id in and the reported id out. Set it again
// before repeating a read, or the second call asks for what the first one reported.
Status RegistryObject::GetValue(uint32_t* size, HKEY key, const char* name, uint32_t* valueType,
                                void* target, uint32_t capacity) const {
    return Call<GetValueFn>(method_pos::GetValue, size, key, name, valueType, target, capacity);
}
Status RegistryObject::GetValueByIndex(uint32_t* size, HKEY key, uint32_t index,
                                       uint32_t* valueType, void* target, uint32_t capacity) const {
    return Call<GetValueByIndexFn>(method_pos::GetValueByIndex, size, key, index, valueType, target,
                                   capacity);
}
// The cost grows with the index, i + 1 registry calls for index i: reading the names of 4 values
// takes 1 + 2 + 3 + 4 = 10.
Status RegistryObject::GetValueNameByIndex(uint32_t* size, HKEY key, uint32_t index, char* buffer,
                                           uint32_t bufferSize) const {
    return Call<GetValueNameByIndexFn>(method_pos::GetValueNameByIndex, size, key, index, buffer,
                                       bufferSize);
}
// valueType is a host type id, not a REG_ constant; the module's table turns it into the registry
// type. The size is in bytes.
Status RegistryObject::SetValue(HKEY key, const char* name, uint32_t valueType, const void* data,
                                uint32_t size) const {
    return Call<SetValueFn>(method_pos::SetValue, key, name, valueType, data, size);
}
// index, valueType, size and create are all 32-bit numbers, so the compiler does not notice two of
// them swapped; keep the order of SetValueByIndexFn.
Status RegistryObject::SetValueByIndex(HKEY key, uint32_t index, uint32_t valueType,
                                       const void* data, uint32_t size, uint32_t create) const {
    return Call<SetValueByIndexFn>(method_pos::SetValueByIndex, key, index, valueType, data, size,
                                   create);
}
// Shares its function type with GetValueCount, so the method position alone decides what is
// counted.
Status RegistryObject::GetKeyCount(uint32_t* count, HKEY key) const {
    return Call<CountFn>(method_pos::GetKeyCount, count, key);
}
Status RegistryObject::GetValueCount(uint32_t* count, HKEY key) const {
    return Call<CountFn>(method_pos::GetValueCount, count, key);
}
// An empty name stands for the key itself, so a caller that builds names must rule it out when
// only a sub-key may go.
Status RegistryObject::DeleteKey(HKEY key, const char* name) const {
    return Call<DeleteByNameFn>(method_pos::DeleteKey, key, name);
}
// Indexes are positions, not lasting ids: of three sub-keys, deleting index 0 leaves two, at 0 and
// 1. A loop that deletes several should run from the highest index down. The same goes for
// DeleteValueByIndex.
Status RegistryObject::DeleteKeyByIndex(HKEY key, uint32_t index) const {
    return Call<DeleteByIndexFn>(method_pos::DeleteKeyByIndex, key, index);
}
Status RegistryObject::DeleteValue(HKEY key, const char* name) const {
    return Call<DeleteByNameFn>(method_pos::DeleteValue, key, name);
}
Status RegistryObject::DeleteValueByIndex(HKEY key, uint32_t index) const {
    return Call<DeleteByIndexFn>(method_pos::DeleteValueByIndex, key, index);
}
// Takes no key because it works on the object's root key, which itself stays.
Status RegistryObject::Clean() const {
    return Call<CleanFn>(method_pos::Clean);
}
// destinationKey must be a handle of destination, not of this object, as each object resolves its
// own keys.
Status RegistryObject::CopyKey(HKEY key, Object destination, HKEY destinationKey) const {
    return Call<CopyKeyFn>(method_pos::CopyKey, key, destination, destinationKey);
}
Status RegistryObject::CopyKeyByName(const char* name, Object destination) const {
    return Call<CopyKeyByNameFn>(method_pos::CopyKeyByName, name, destination);
}
// The root can also be set by path, through SetRootStr or the property behind SetRootPoint; only
// the two methods take closePrevious.
Status RegistryObject::SetRootKey(HKEY key, uint32_t closePrevious) const {
    return Call<SetRootKeyFn>(method_pos::SetRootKey, key, closePrevious);
}
Status RegistryObject::SetRootStr(const char* path, uint32_t closePrevious) const {
    return Call<SetRootStrFn>(method_pos::SetRootStr, path, closePrevious);
}
Status RegistryObject::ReservedNoOp() const {
    return Call<ReservedNoOpFn>(method_pos::ReservedNoOp);
}

}  // namespace tessel
