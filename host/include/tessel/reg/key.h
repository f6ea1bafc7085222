// Key: one key of a Registry object: its root key, or a key the client opened below it, which
// the Key closes through its object. Names and paths are ANSI text in the process's code page;
// a name or text with a zero character in it is refused (ERR_BAD_PARAMETER) before the module
// is called. The empty name is the key's default value, which the module reads as text only
// unless the object has Options::emptyNameAnyType.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/reg/names.h"
#include "tessel/reg/result.h"
#include "tessel/reg/value.h"

namespace tessel {
class RegistryObject;
}

namespace tessel::reg {

// The longest key path, in UTF-16 units, that the module's ANSI registry calls open in one
// call, as a root path below its hive or a path below a key (Wine converts it into a buffer of
// 261 units).
constexpr size_t LONGEST_ROOT_KEY_PATH = 260;

// Must not outlive its Registry.
class Key {
  public:
    Key() = default;  // no key: every call fails with ERR_BAD_PARAMETER
    ~Key();
    Key(Key&& other) noexcept;
    Key& operator=(Key&& other) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    explicit operator bool() const { return object_ != nullptr; }
    bool IsRoot() const { return object_ != nullptr && key_ == nullptr; }
    // The handle the module gave out; null for the root key of an object bound to a path, the
    // hive's for one of Registry::OpenHive.
    HKEY handle() const { return key_; }

    // Sub-keys. A path may name several levels ("a\\b"); Create makes what is missing (a
    // read-only object refuses). A path longer than LONGEST_ROOT_KEY_PATH UTF-16 units is
    // opened a part at a time, cut at backslashes; one with a name too long for any cut is
    // refused (ERR_BAD_PARAMETER).
    Result<Key> Open(std::string_view path) const;
    Result<Key> Create(std::string_view path) const;
    Result<Key> OpenAt(uint32_t index) const;
    // The key's own name (the last component of its path).
    Result<std::string> Name() const;
    Result<uint32_t> SubKeyCount() const;
    Result<uint32_t> ValueCount() const;
    NameRange SubKeyNames() const;
    NameRange ValueNames() const;

    // Typed reads. Each fails with ERR_TYPE_MISMATCH (Windows error 0) when the value is not
    // of the type: ReadU32 and ReadBool take REG_DWORD (a bool is any non-zero number);
    // ReadU64 takes REG_QWORD and the 8-byte REG_BINARY that WriteU64 stores; ReadString and
    // ReadWString take REG_SZ and REG_EXPAND_SZ (as stored, up to the first zero character);
    // ReadBytes takes REG_BINARY.
    Result<uint32_t> ReadU32(std::string_view name) const;
    Result<uint64_t> ReadU64(std::string_view name) const;
    Result<bool> ReadBool(std::string_view name) const;
    Result<std::string> ReadString(std::string_view name) const;  // ANSI
    Result<std::wstring> ReadWString(std::string_view name) const;
    Result<std::vector<std::byte>> ReadBytes(std::string_view name) const;
    // Any value, in the form the requested id selects: raw bytes for every id but 10 (wide
    // text), and the reported id. Ids 55 to 58, which read into objects, are refused
    // (ERR_BAD_PARAMETER). A value that grows while it is read is read again.
    Result<Value> Read(std::string_view name, uint32_t requestedId = 1) const;

    // Typed writes: REG_DWORD for U32 and Bool (0 or 1); WriteU64 stores the 8 bytes as
    // REG_BINARY (the module writes no REG_QWORD); REG_SZ for both texts, with the terminating
    // zero; REG_BINARY for bytes.
    Result<void> WriteU32(std::string_view name, uint32_t value) const;
    Result<void> WriteU64(std::string_view name, uint64_t value) const;
    Result<void> WriteBool(std::string_view name, bool value) const;
    Result<void> WriteString(std::string_view name, std::string_view text) const;  // ANSI
    Result<void> WriteWString(std::string_view name, std::wstring_view text) const;
    Result<void> WriteBytes(std::string_view name, std::span<const std::byte> bytes) const;
    // The bytes as the host type id's data (numbers, texts, raw blocks; the module's table of
    // ids decides the registry type and refuses the size where it must). Ids 56 to 58, whose
    // data are objects, are refused (ERR_BAD_PARAMETER).
    Result<void> Write(std::string_view name, uint32_t typeId,
                       std::span<const std::byte> data) const;

    // Values as host objects. ReadStringObject reads into a host string object (id 56) and
    // gives its text as UTF-16LE bytes (without the zero); ReadSample deserializes into a host
    // sample object (id 57) and gives the payload it then holds; ReadBufferObject reads into a
    // buffer object (id 58), which the module grows to the value. Each Value carries the id and
    // size the module reported, the stored type's (10 for REG_SZ, 48 for REG_BINARY, ...). A value
    // that grows while it is read is read again.
    Result<Value> ReadStringObject(std::string_view name) const;
    Result<Value> ReadSample(std::string_view name) const;
    Result<Value> ReadBufferObject(std::string_view name) const;
    // Writes through a host object made for the call and closed after it: a string object of
    // the text as it is (id 56, the module stores it as REG_SZ), a sample of the payload, which the
    // host serializes (57), a buffer object of the bytes (58).
    Result<void> WriteStringObject(std::string_view name, std::u16string_view text) const;
    Result<void> WriteSample(std::string_view name, std::span<const std::byte> payload) const;
    Result<void> WriteBufferObject(std::string_view name, std::span<const std::byte> bytes) const;

    // A new value under a name the module makes for it (the value count and a GUID), and that
    // name: the one the key's names lacked before the write. data: as Write takes them, or for
    // ids 56 to 58 what the object writes above take (56: the text's UTF-16LE bytes).
    Result<std::string> WriteNew(uint32_t typeId, std::span<const std::byte> data) const;

    // Deletion. DeleteKey removes the sub-key with everything below it; the empty name
    // removes this key itself (refused for a hive).
    Result<void> DeleteValue(std::string_view name) const;
    Result<void> DeleteKey(std::string_view name) const;

    // This key's values and sub-keys, depth first, into destination, a key of another
    // Registry object (writable). A failure carries the Windows code of the side whose
    // registry call failed.
    Result<void> CopyTo(const Key& destination) const;

  private:
    friend class Registry;
    Key(const RegistryObject& object, HKEY key) : object_(&object), key_(key) {}
    Result<Key> OpenPath(std::string_view path, bool create) const;
    Result<void> WriteHeld(std::string_view name, uint32_t typeId,
                           std::span<const std::byte> data) const;
    void Close();

    const RegistryObject* object_ = nullptr;
    HKEY key_ = nullptr;
};

}  // namespace tessel::reg
