// What one run of the random test does, made from its seed alone: the trees it starts from,
// the two objects' settings and the calls. A call names its key by a handle slot and its
// entries by ANSI name or index, never by anything that only a run can know, so that any
// part of the calls can be replayed on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/model_tree.h"
#include "support/value_bytes.h"

namespace win32_reg::test::model {

enum class Op : uint8_t {
    OpenKey,
    OpenKeyByIndex,
    CloseKey,
    GetKeyName,
    GetKeyNameByIndex,
    GetValueNameByIndex,
    GetKeyCount,
    GetValueCount,
    GetValue,
    GetValueByIndex,
    SetValue,
    SetValueByIndex,
    DeleteKey,
    DeleteKeyByIndex,
    DeleteValue,
    DeleteValueByIndex,
    Clean,
    CopyKey,
    CopyKeyByName,
    SetReadOnly,
    SetEmptyNameAnyType,
    SetView,
    SetRootStr,
    SetRootKey,
    ReadProperties,
    Reserved,
    // DeleteKey of a path below HKEY_LOCAL_MACHINE\Software that the run makes in both views
    // just before, with the view bits in `flag`, which the object keeps.
    DeleteInView,
    // DeleteKey of a name with a leading backslash on a hive (`flag`: the classes hive, the
    // current user's, the local machine's, the classes hive's number without its sign
    // extension).
    DeleteBackslash,
    // A root path of a hive and backslashes alone, through PROP_ROOT_POINT (`flag` 0) or
    // SetRootStr (`flag` 1).
    SetRootBackslashes,
    // A third object, writable when `index` is odd, bound to a hive by SetRootKey (`flag`
    // picks it): Clean, DeleteKey of the root and Ready with PROP_CLEAN are refused.
    HiveRoot,
    // Ready once more, on the recorded root path.
    ReadyAgain,
};

// Handle slots per object; ROOT_SLOT is the null key, which stands for the object's root key.
constexpr int SLOTS = 4;
constexpr int ROOT_SLOT = -1;

struct Call {
    Op op = Op::GetKeyCount;
    int object = 0;        // 0 or 1; a copy goes from this object to the other
    int slot = ROOT_SLOT;  // the key argument
    int target = 0;        // OpenKey's out slot; the destination key's slot of a copy
    std::string name;      // ANSI; for SetRootStr a path below the test's top key
    bool nullName = false;
    uint32_t index = 0;
    uint32_t id = 0;  // value type id written or requested (1 with a null type pointer)
    Bytes data;       // SetValue's data: bytes, ANSI or UTF-16 text
    uint32_t capacity = 0;
    bool nullTarget = false;    // a size query
    bool stringObject = false;  // id 56 through a host string object, not a TextRecord
    uint32_t flag = 0;          // create, close-parent, close-previous or the property's value
};

std::string Describe(const Call& call);

struct InitialKey {
    KeyPath path;  // below the top; the first name is "A" or "B", the objects' areas
    std::vector<std::pair<std::wstring, StoredValue>> values;
};

struct ObjectSetup {
    bool writable = true;
    bool cleanOnReady = false;
    bool emptyNameAnyType = false;
};

struct Scenario {
    uint64_t seed = 0;
    std::vector<InitialKey> keys;
    ObjectSetup objects[2];
    // The host's token names no user: both user hives fall back to the predefined ones.
    bool emptyTokenName = false;
    std::vector<Call> calls;
};

// Trees of up to three levels below each area, names of 1 to 255 characters (spaces, dots,
// punctuation, letters of code page 1252 and beyond it, pairs whose best fits collide),
// values of every type and of 0 bytes to 64 KiB, default values; `calls` calls.
Scenario Generate(uint64_t seed, size_t calls);

// The area names of the two objects.
inline const wchar_t* AreaName(int object) {
    return object == 0 ? L"A" : L"B";
}

}  // namespace win32_reg::test::model
