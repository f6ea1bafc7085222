// RegistryObject: a typed client of one Registry object. Properties by name, one function
// per method with the method's own argument order (raw pointers and sizes, so that callers
// can pass bad input), and a generic Call for anything else.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/host/object.h"
#include "registry/interface.h"
#include "tessel/client/host_object.h"
#include "tessel/client/result.h"
#include "tessel/host.h"

namespace tessel {

class RegistryObject : public HostObject {
  public:
    RegistryObject() = default;
    RegistryObject(Host& host, Object object) : HostObject(host, object) {}

    // Host::CreateObject(IID_REGISTRY); the value is empty when the status is a failure.
    static Result<RegistryObject> Create(Host& host);

    Status Ready() const;

    // Properties. Booleans read as true for any non-zero word and are written as 0 or 1.
    Result<bool> ReadOnly() const;
    Status SetReadOnly(bool value) const;
    Result<uint32_t> CleanFlag() const;  // PROP_CLEAN (Clean() is the method)
    Status SetClean(uint32_t value) const;
    Result<HKEY> RootHandle() const;
    Result<uint32_t> MaxNameLen() const;
    Result<bool> ConstantTrue() const;
    Result<uint32_t> InterfaceVersion() const;
    Result<std::string> InterfaceComment() const;
    Result<uint32_t> MaxValueSize() const;
    Result<uint32_t> LastWinError() const;
    Result<bool> Flag2001() const;
    Status SetFlag2001(bool value) const;
    Result<bool> Wow64Key64() const;
    Status SetWow64Key64(bool value) const;
    Result<bool> Wow64Key32() const;
    Status SetWow64Key32(bool value) const;
    Result<bool> EmptyNameAnyType() const;
    Status SetEmptyNameAnyType(bool value) const;
    // Asks for the size, then reads the text.
    Result<std::string> RootPoint() const;
    // Passes the text with its terminating zero; the buffer size counts the zero.
    Status SetRootPoint(std::string_view path) const;

    Status GetProperty(uint32_t id, void* buffer, uint32_t size, uint32_t* count) const;
    Status SetProperty(uint32_t id, const void* buffer, uint32_t size, uint32_t* count) const;
    Result<uint32_t> GetU32(uint32_t id) const;
    Status SetU32(uint32_t id, uint32_t value) const;

    // Methods, by position in the method table.
    Status OpenKey(HKEY* out, HKEY parent, const char* name, uint32_t create) const;
    Status OpenKeyByIndex(HKEY* out, HKEY parent, uint32_t index, uint32_t closeParent) const;
    Status OpenKeyReserved(HKEY* out) const;
    Status CloseKey(HKEY key) const;
    Status GetKeyName(uint32_t* size, HKEY key, char* buffer, uint32_t bufferSize,
                      uint32_t reserved = 0) const;
    Status GetKeyNameByIndex(uint32_t* size, HKEY key, uint32_t index, char* buffer,
                             uint32_t bufferSize, uint32_t reserved = 0) const;
    Status GetValue(uint32_t* size, HKEY key, const char* name, uint32_t* valueType, void* target,
                    uint32_t capacity) const;
    Status GetValueByIndex(uint32_t* size, HKEY key, uint32_t index, uint32_t* valueType,
                           void* target, uint32_t capacity) const;
    Status GetValueNameByIndex(uint32_t* size, HKEY key, uint32_t index, char* buffer,
                               uint32_t bufferSize) const;
    Status SetValue(HKEY key, const char* name, uint32_t valueType, const void* data,
                    uint32_t size) const;
    Status SetValueByIndex(HKEY key, uint32_t index, uint32_t valueType, const void* data,
                           uint32_t size, uint32_t create) const;
    Status GetKeyCount(uint32_t* count, HKEY key) const;
    Status GetValueCount(uint32_t* count, HKEY key) const;
    Status DeleteKey(HKEY key, const char* name) const;
    Status DeleteKeyByIndex(HKEY key, uint32_t index) const;
    Status DeleteValue(HKEY key, const char* name) const;
    Status DeleteValueByIndex(HKEY key, uint32_t index) const;
    Status Clean() const;
    Status CopyKey(HKEY key, Object destination, HKEY destinationKey) const;
    Status CopyKeyByName(const char* name, Object destination) const;
    Status SetRootKey(HKEY key, uint32_t closePrevious) const;
    Status SetRootStr(const char* path, uint32_t closePrevious) const;
    Status ReservedNoOp() const;

    // ERR_BAD_PARAMETER on an empty RegistryObject.
    template <class Fn, class... A>
    Status Call(int position, A... args) const {
        if (host_ == nullptr) {
            return win32_reg::ERR_BAD_PARAMETER;
        }
        return host_->Call<Fn>(object_, position, args...);
    }

  private:
    Result<bool> GetBool(uint32_t id) const;
    Status SetBool(uint32_t id, bool value) const;
    Result<std::string> GetText(uint32_t id) const;
};

}  // namespace tessel
