#include "model/runner.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

#include "frame/status.h"
#include "model/oracle.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/registry_shield.h"
#include "support/scratch_key.h"
#include "support/registry_tree.h"
#include "support/wide_names.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"
#include "tessel/status_name.h"

namespace win32_reg::test::model {

namespace {

using tessel::RegistryObject;

// A key handle the calls hold in a slot, and what it names.
struct Slot {
    HKEY key = nullptr;
    KeyPath path;
    bool alive = true;     // no deletion has removed its key since it was opened
    bool writable = true;  // opened with full access
};

struct ObjectState {
    RegistryObject registry;
    bool readOnly = true;
    bool emptyNameAnyType = false;
    KeyPath root;
    bool rootAlive = true;
    bool rootWritable = false;
    Slot slots[SLOTS];
    // The slot whose key SetRootKey made the root key: the caller's still, but not to close
    // while the object uses it.
    int pinned = -1;
    uint32_t views = 0;
    bool cleanFlag = false;
    std::optional<std::string> rootPoint;  // PROP_ROOT_POINT; nullopt where not fixed
    // The path below the top that Ready opens, where the root path is one below the current
    // user's hive (from the first Ready or SetRootStr); nullopt after SetRootKey.
    std::optional<KeyPath> readyPath;
    std::optional<std::string> readyText;  // that path as the root path text holds it
};

// The key argument of a call as the model sees it.
struct KeyArg {
    bool skip = false;  // the call is left out
    HKEY handle = nullptr;
    KeyPath path;
    bool alive = true;
    bool writable = true;
};

// Below HKEY_LOCAL_MACHINE\Software, in both views: where DeleteInView makes its keys.
constexpr wchar_t MACHINE_AREA[] = L"Win32RegModel";

bool KeyExistsW(HKEY parent, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// The ANSI registry functions widen a key path into a buffer of 260 characters and its zero;
// a longer one fails with ERROR_MORE_DATA.
constexpr size_t ANSI_PATH_LIMIT = 260;

std::string Shown(Status status) {
    std::ostringstream out;
    const std::string_view name = tessel::StatusName(status);
    if (name.empty()) {
        out << "0x" << std::hex << static_cast<uint32_t>(status);
    } else {
        out << name;
    }
    return out.str();
}

std::string ShownPath(const KeyPath& path) {
    return Utf8(JoinWide(path));
}

std::vector<std::wstring> Split(const std::wstring& path) {
    std::vector<std::wstring> names;
    size_t start = 0;
    while (start <= path.size() && !path.empty()) {
        const size_t end = path.find(L'\\', start);
        names.push_back(path.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos) {
            break;
        }
        start = end + 1;
    }
    return names;
}

KeyPath Joined(KeyPath path, const std::vector<std::wstring>& more) {
    path.insert(path.end(), more.begin(), more.end());
    return path;
}

class Execution {
  public:
    Execution(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& interposer,
              HKEY top, const std::string& topPath)
        : host_(host), probe_(probe), interposer_(interposer), top_(top), topPath_(topPath) {}

    Outcome Run(const Scenario& scenario, const std::vector<bool>& keep) {
        Outcome outcome;
        interposer_.ResetCounts();
        interposer_.TakeHandleErrors();
        host_.heap().ClearErrors();
        const size_t blocksBefore = host_.heap().LiveBlocks();
        Build(scenario);
        if (failure_.empty()) {
            Ready(scenario);
        }
        if (!failure_.empty()) {
            outcome.failed = true;
            outcome.message = "setting up: " + failure_;
        }
        for (size_t i = 0; i < scenario.calls.size() && !outcome.failed; ++i) {
            if (!keep.empty() && !keep[i]) {
                continue;
            }
            const size_t checksBefore = checks_;
            Execute(scenario.calls[i]);
            ++outcome.callsMade;
            outcome.callsChecked += checks_ > checksBefore ? 1 : 0;
            if (!failure_.empty()) {
                outcome.failed = true;
                outcome.call = i;
                outcome.message = Describe(scenario.calls[i]) + ": " + failure_;
            }
        }
        const size_t end = scenario.calls.size();
        Finish();
        probe_.SetTokenNameOverride(std::nullopt);
        if (!outcome.failed && !failure_.empty()) {
            outcome.failed = true;
            outcome.call = end;
            outcome.message = "at the end: " + failure_;
        }
        if (!outcome.failed) {
            CheckTree();
        }
        // Keys and blocks are accounted for after any run, so that none is left to the next.
        CheckAccounts(blocksBefore);
        if (!outcome.failed && !failure_.empty()) {
            outcome.failed = true;
            outcome.call = end;
            outcome.message = "at the end: " + failure_;
        }
        return outcome;
    }

  private:
    void Fail(const std::string& message) {
        if (failure_.empty()) {
            failure_ = message;
        }
    }

    void ExpectStatus(Status actual, Status expected, const std::string& what = {}) {
        ++checks_;
        if (actual != expected) {
            Fail((what.empty() ? "" : what + ": ") + "status " + Shown(actual) + ", expected " +
                 Shown(expected));
        }
    }

    template <class T>
    void ExpectEqual(const T& actual, const T& expected, const std::string& what) {
        if (!(actual == expected)) {
            std::ostringstream out;
            out << what << " " << actual << ", expected " << expected;
            Fail(out.str());
        }
    }

    // ---- the trees and objects a scenario starts from

    void Build(const Scenario& scenario) {
        RegDeleteTreeW(top_, nullptr);
        for (const InitialKey& key : scenario.keys) {
            HKEY created = nullptr;
            if (RegCreateKeyExW(top_, JoinWide(key.path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &created, nullptr) != ERROR_SUCCESS) {
                Fail("cannot create " + ShownPath(key.path));
                return;
            }
            ModelKey* modelKey = &model_.top();
            for (const std::wstring& name : key.path) {
                modelKey = &modelKey->CreateSubKey(name);
            }
            for (const auto& [name, value] : key.values) {
                const LONG result =
                    RegSetValueExW(created, name.c_str(), 0, value.type, value.bytes.data(),
                                   static_cast<DWORD>(value.bytes.size()));
                if (result != ERROR_SUCCESS) {
                    Fail("cannot set " + Utf8(name) + " below " + ShownPath(key.path));
                }
                modelKey->SetValue(name, value);
            }
            RegCloseKey(created);
        }
    }

    void Ready(const Scenario& scenario) {
        emptyTokenName_ = scenario.emptyTokenName;
        if (emptyTokenName_) {
            probe_.SetTokenNameOverride("");
        }
        for (int i = 0; i < 2; ++i) {
            const ObjectSetup& setup = scenario.objects[i];
            ObjectState& object = objects_[i];
            auto [status, registry] = RegistryObject::Create(host_);
            ExpectStatus(status, 0, "Create");
            object.registry = std::move(registry);
            object.readOnly = !setup.writable;
            object.emptyNameAnyType = setup.emptyNameAnyType;
            object.root = {AreaName(i)};
            object.rootWritable = setup.writable;
            ExpectStatus(object.registry.SetReadOnly(object.readOnly), 0, "PROP_READ_ONLY");
            ExpectStatus(
                object.registry.SetRootPoint("hkcu\\" + topPath_ + "\\" + BestFitAnsi(AreaName(i))),
                0, "PROP_ROOT_POINT");
            ExpectStatus(object.registry.SetClean(setup.cleanOnReady ? 1 : 0), 0, "PROP_CLEAN");
            ExpectStatus(object.registry.SetEmptyNameAnyType(setup.emptyNameAnyType), 0,
                         "PROP_EMPTY_NAME_ANY_TYPE");
            ExpectStatus(object.registry.Ready(), 0, "Ready");
            object.cleanFlag = setup.cleanOnReady;
            object.readyText = topPath_ + "\\" + BestFitAnsi(AreaName(i));
            object.rootPoint = ShownRootPoint(*object.readyText);
            object.readyPath = object.root;
            if (setup.cleanOnReady) {
                Emptied(object.root);
            }
        }
    }

    // PROP_ROOT_POINT of a path below the current user's hive: the object owns the user's
    // hive key, which has no short name, unless the token names no user and the predefined
    // hive stands in.
    std::string ShownRootPoint(const std::string& belowHive) const {
        return emptyTokenName_ ? "hkcu\\" + belowHive : belowHive;
    }

    // ---- what the calls hold

    KeyArg Arg(int objectIndex, int slot) {
        ObjectState& object = objects_[objectIndex];
        KeyArg arg;
        // An empty slot stands for the root key, as the null key does.
        if (slot == ROOT_SLOT || object.slots[slot].key == nullptr) {
            arg.path = object.root;
            arg.alive = object.rootAlive;
            arg.writable = object.rootWritable;
            return arg;
        }
        const Slot& held = object.slots[slot];
        arg.handle = held.key;
        arg.path = held.path;
        arg.alive = held.alive;
        arg.writable = held.writable;
        return arg;
    }

    ModelKey* Key(const KeyArg& arg) {
        ModelKey* key = model_.Find(arg.path);
        if (key == nullptr) {
            Fail("the model lost " + ShownPath(arg.path));
        }
        return key;
    }

    // The names in the registry's own order, read with the wide API.
    std::vector<std::wstring> RealNames(const KeyPath& path, bool values) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(top_, JoinWide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            Fail("cannot open " + ShownPath(path) + " to list it");
            return {};
        }
        std::vector<std::wstring> names = values ? WideValueNames(key) : WideSubKeyNames(key);
        RegCloseKey(key);
        return names;
    }

    // A deletion removed the key at `path` with its tree: handles on them now name nothing.
    void Deleted(const KeyPath& path) {
        for (ObjectState& object : objects_) {
            if (IsWithin(object.root, path)) {
                object.rootAlive = false;
            }
            for (Slot& slot : object.slots) {
                if (slot.key != nullptr && IsWithin(slot.path, path)) {
                    slot.alive = false;
                }
            }
        }
    }

    void Emptied(const KeyPath& path) {
        ModelKey* key = model_.Find(path);
        if (key == nullptr) {
            return;
        }
        for (const auto& sub : key->subKeys) {
            Deleted(Joined(path, {sub->name}));
        }
        key->Clear();
    }

    void CloseSlot(ObjectState& object, int slot) {
        Slot& held = object.slots[slot];
        if (held.key == nullptr) {
            return;
        }
        ExpectStatus(object.registry.CloseKey(held.key), 0, "CloseKey");
        held = Slot{};
    }

    uint32_t WinError(const ObjectState& object) { return LastWinError(object.registry); }

    void ExpectWinError(const ObjectState& object, uint32_t expected) {
        if (expected != UINT32_MAX) {
            ExpectEqual(WinError(object), expected, "PROP_LAST_WIN_ERROR");
        }
    }

    // ---- the calls

    void Execute(const Call& call) {
        ObjectState& object = objects_[call.object];
        switch (call.op) {
            case Op::OpenKey:
                return OpenKey(call, object);
            case Op::OpenKeyByIndex:
                return OpenKeyByIndex(call, object);
            case Op::CloseKey:
                if (call.slot != ROOT_SLOT && call.slot == object.pinned) {
                    // The root key is the object's to use while it is one.
                    return ExpectStatus(object.registry.CloseKey(object.slots[call.slot].key),
                                        ERR_BAD_PARAMETER);
                }
                if (call.slot == ROOT_SLOT) {
                    // The root key is the object's own; without one, the null key would reach
                    // the registry as it is.
                    if (object.rootAlive) {
                        ExpectStatus(object.registry.CloseKey(nullptr), ERR_BAD_PARAMETER);
                    }
                    return;
                }
                return CloseSlot(object, call.slot);
            case Op::GetKeyName:
                return GetKeyName(call, object);
            case Op::GetKeyNameByIndex:
            case Op::GetValueNameByIndex:
                return NameByIndex(call, object, call.op == Op::GetValueNameByIndex);
            case Op::GetKeyCount:
            case Op::GetValueCount:
                return Count(call, object, call.op == Op::GetValueCount);
            case Op::GetValue:
                return GetValue(call, object);
            case Op::GetValueByIndex:
                return GetValueByIndex(call, object);
            case Op::SetValue:
                return SetValue(call, object);
            case Op::SetValueByIndex:
                return SetValueByIndex(call, object);
            case Op::DeleteKey:
                return DeleteKey(call, object);
            case Op::DeleteKeyByIndex:
                return DeleteKeyByIndex(call, object);
            case Op::DeleteValue:
                return DeleteValue(call, object);
            case Op::DeleteValueByIndex:
                return DeleteValueByIndex(call, object);
            case Op::Clean:
                return Clean(object);
            case Op::CopyKey:
            case Op::CopyKeyByName:
                return Copy(call, object, objects_[1 - call.object]);
            case Op::SetReadOnly:
                ExpectStatus(object.registry.SetReadOnly(call.flag != 0), 0);
                object.readOnly = call.flag != 0;
                return;
            case Op::SetEmptyNameAnyType:
                ExpectStatus(object.registry.SetEmptyNameAnyType(call.flag != 0), 0);
                object.emptyNameAnyType = call.flag != 0;
                return;
            case Op::SetView:
                // The current user's hive is shared by both views: nothing changes.
                object.views = call.flag;
                ExpectStatus(object.registry.SetWow64Key64((call.flag & KEY_WOW64_64KEY) != 0), 0);
                ExpectStatus(object.registry.SetWow64Key32((call.flag & KEY_WOW64_32KEY) != 0), 0);
                return;
            case Op::SetRootStr:
                return SetRootStr(call, object);
            case Op::SetRootKey:
                return SetRootKey(call, object);
            case Op::ReadProperties:
                return ReadProperties(object);
            case Op::Reserved:
                return Reserved(object);
            case Op::DeleteInView:
                return DeleteInView(call, object);
            case Op::DeleteBackslash:
                return DeleteBackslash(call, object);
            case Op::SetRootBackslashes:
                return SetRootBackslashes(call, object);
            case Op::HiveRoot:
                return HiveRoot(call);
            case Op::ReadyAgain:
                return ReadyAgain(object);
        }
    }

    void OpenKey(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        const bool creating = call.flag != 0 && !object.readOnly;
        if (arg.skip || call.target == call.slot || call.target == object.pinned ||
            (creating && !arg.writable)) {
            return;
        }
        CloseSlot(object, call.target);
        HKEY out = reinterpret_cast<HKEY>(uintptr_t{UNTOUCHED});
        const Status status =
            object.registry.OpenKey(&out, arg.handle, call.name.c_str(), call.flag);
        Slot& slot = object.slots[call.target];
        if (!arg.alive) {
            if (status >= 0 && out != nullptr) {
                slot = Slot{out, arg.path, false, !object.readOnly};
            }
            return;
        }
        if (WideFromAnsi(call.name).size() > ANSI_PATH_LIMIT) {
            return ExpectStatus(status, ERR_BUFFER_TOO_SMALL);
        }
        const KeyPath path = Joined(arg.path, Split(WideFromAnsi(call.name)));
        const bool exists = model_.Find(path) != nullptr;
        Status expected = exists ? 0 : ERR_KEY_NOT_FOUND;
        if (!exists && creating) {
            expected = WARN_KEY_CREATED;
            ModelKey* key = &model_.top();
            for (const std::wstring& name : path) {
                key = &key->CreateSubKey(name);
            }
        }
        if (call.name.empty() && creating && status == WARN_KEY_CREATED) {
            expected = status;  // Wine's registry reports the key itself as created
        }
        ExpectStatus(status, expected);
        if (status >= 0) {
            if (out == nullptr || out == reinterpret_cast<HKEY>(uintptr_t{UNTOUCHED})) {
                return Fail("no key handed out");
            }
            slot = Slot{out, model_.Canonical(path), true, !object.readOnly};
        } else if (out != nullptr) {
            Fail("a failed open handed out a key");
        }
    }

    void OpenKeyByIndex(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        const uint32_t closeParent = call.slot != ROOT_SLOT ? call.flag : 0;
        if (arg.skip || call.target == call.slot || call.target == object.pinned ||
            (closeParent != 0 && call.slot == object.pinned)) {
            return;
        }
        CloseSlot(object, call.target);
        HKEY out = reinterpret_cast<HKEY>(uintptr_t{UNTOUCHED});
        std::vector<std::wstring> names;
        if (arg.alive) {
            names = RealNames(arg.path, false);
        }
        const Status status =
            object.registry.OpenKeyByIndex(&out, arg.handle, call.index, closeParent);
        Slot& slot = object.slots[call.target];
        const bool opened = status >= 0 && out != nullptr;
        if (opened && closeParent != 0) {
            object.slots[call.slot] = Slot{};  // the module closed it
        }
        if (!arg.alive) {
            if (opened) {
                slot = Slot{out, arg.path, false, true};
            }
            return;
        }
        if (call.index >= names.size()) {
            ExpectStatus(status, IndexMiss(call.index));
        } else if (!AnsiOf(names[call.index])) {
            ExpectStatus(status, ERR_UNEXPECTED);
            ExpectWinError(object, NO_UNICODE_TRANSLATION);
        } else {
            ExpectStatus(status, 0);
        }
        if (opened) {
            if (call.index >= names.size()) {
                return Fail("a key handed out for an index past the end");
            }
            slot = Slot{out, Joined(arg.path, {names[call.index]}), true, true};
        } else if (status < 0 && out != nullptr) {
            Fail("a failed open handed out a key");
        }
    }

    // A caller buffer of `capacity` bytes and 16 more, all FILL.
    static Bytes Filled(uint32_t capacity) { return Bytes(size_t{capacity} + 16, FILL); }

    void ExpectFilledFrom(const Bytes& buffer, size_t from, const std::string& what) {
        for (size_t i = from; i < buffer.size(); ++i) {
            if (buffer[i] != FILL) {
                return Fail(what + ": byte " + std::to_string(i) + " written past what it reports");
            }
        }
    }

    void GetKeyName(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (arg.skip) {
            return;
        }
        Bytes buffer = Filled(call.capacity);
        uint32_t size = UNTOUCHED;
        const Status status = object.registry.GetKeyName(
            &size, arg.handle, call.nullTarget ? nullptr : reinterpret_cast<char*>(buffer.data()),
            call.capacity);
        if (!arg.alive) {
            return;
        }
        ExpectFilledFrom(buffer, call.capacity, "GetKeyName");
        const std::wstring name = model_.Canonical(arg.path).back();
        const std::optional<std::string> exact = AnsiOf(name);
        if (!exact) {
            if (status != ERR_UNEXPECTED && status != ERR_BUFFER_TOO_SMALL &&
                status != ERR_BAD_PARAMETER) {
                Fail("a name without an ANSI form: status " + Shown(status));
            }
            return;
        }
        const auto need = static_cast<uint32_t>(std::max(2 * name.size(), exact->size() + 1));
        if (call.nullTarget) {
            ExpectStatus(status, 0);
            return ExpectEqual(size, need, "size");
        }
        ExpectStatus(status, call.capacity == 0     ? ERR_BAD_PARAMETER
                             : call.capacity < need ? ERR_BUFFER_TOO_SMALL
                                                    : 0);
        if (status == 0) {
            ExpectEqual(size, static_cast<uint32_t>(exact->size()), "size");
            ExpectEqual(std::string(buffer.begin(), buffer.begin() + exact->size() + 1),
                        *exact + '\0', "name");
        }
    }

    void NameByIndex(const Call& call, ObjectState& object, bool values) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (arg.skip) {
            return;
        }
        std::vector<std::wstring> names;
        if (arg.alive) {
            names = RealNames(arg.path, values);
        }
        Bytes buffer = Filled(call.capacity);
        char* target = call.nullTarget ? nullptr : reinterpret_cast<char*>(buffer.data());
        uint32_t size = UNTOUCHED;
        const Status status = values ? object.registry.GetValueNameByIndex(
                                           &size, arg.handle, call.index, target, call.capacity)
                                     : object.registry.GetKeyNameByIndex(
                                           &size, arg.handle, call.index, target, call.capacity);
        const std::string what = values ? "value name" : "sub-key name";
        ExpectFilledFrom(buffer, call.nullTarget ? 0 : call.capacity, what);
        if (!arg.alive) {
            return;
        }
        if (call.index >= names.size()) {
            return ExpectStatus(status, IndexMiss(call.index));
        }
        const std::optional<std::string> exact = AnsiOf(names[call.index]);
        if (!exact) {
            if (status == ERR_BUFFER_TOO_SMALL && !call.nullTarget) {
                return;  // too small for the name in either form
            }
            ExpectStatus(status, ERR_UNEXPECTED);
            ExpectWinError(object, NO_UNICODE_TRANSLATION);
            // Nothing of the name reaches the buffer; the sub-key enumerator clears its first
            // byte before it asks.
            ExpectFilledFrom(buffer, values || call.capacity == 0 ? 0 : 1, what);
            return;
        }
        const auto need = static_cast<uint32_t>(exact->size() + 1);
        if (!call.nullTarget && call.capacity < need) {
            return ExpectStatus(status, ERR_BUFFER_TOO_SMALL);
        }
        ExpectStatus(status, 0);
        ExpectEqual(size, need, "size");
        if (!call.nullTarget && status == 0) {
            ExpectEqual(std::string(buffer.begin(), buffer.begin() + need), *exact + '\0', what);
            ExpectFilledFrom(buffer, need, what);
        }
    }

    void Count(const Call& call, ObjectState& object, bool values) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (arg.skip) {
            return;
        }
        uint32_t count = UNTOUCHED;
        const Status status = values ? object.registry.GetValueCount(&count, arg.handle)
                                     : object.registry.GetKeyCount(&count, arg.handle);
        if (!arg.alive) {
            return;
        }
        const ModelKey* key = Key(arg);
        if (key == nullptr) {
            return;
        }
        ExpectStatus(status, 0);
        ExpectEqual(count, static_cast<uint32_t>(values ? key->values.size() : key->subKeys.size()),
                    values ? "value count" : "sub-key count");
    }

    // One read of the value `name` (null: a null name) as the call asks, checked against
    // the expectation.
    void Read(const Call& call, ObjectState& object, const KeyArg& arg, const StoredValue* value,
              ReadExpectation expected,
              const std::function<Status(uint32_t*, uint32_t*, void*, uint32_t)>& read) {
        uint32_t size = UNTOUCHED;
        uint32_t type = call.id;
        uint32_t* typeArg = call.id == 1 ? nullptr : &type;
        (void)arg;
        Status status = 0;
        Bytes got;
        bool checkable = true;
        if (call.id == 56 && call.stringObject) {
            tessel::Object string = host_.CreateString(u"xxxx");
            TextRecord record{string, UNTOUCHED, UNTOUCHED};
            status = read(&size, typeArg, &record, 0);
            if (status >= 0 && expected.status >= 0 && !expected.lenient) {
                // The string takes the text up to its zero; the size is the string's to say.
                const std::u16string text = host_.StringText(string);
                const Bytes& wide = expected.bytes;
                std::u16string wanted;
                for (size_t i = 0; i + 1 < wide.size(); i += 2) {
                    const auto unit = static_cast<char16_t>(wide[i] | (wide[i + 1] << 8));
                    if (unit == 0) {
                        break;
                    }
                    wanted += unit;
                }
                if (text != wanted) {
                    Fail("the string object holds other text");
                }
                size = expected.size;
            }
            host_.CloseObject(string);
        } else if (call.id == 56) {
            TextRecord record{nullptr, UNTOUCHED, UNTOUCHED};
            if (!call.nullTarget) {
                const uint32_t capacity = std::max<uint32_t>(call.capacity, 1);
                void* block = nullptr;
                ExpectStatus(tessel::SysMemAlloc(host_.root(), &block, capacity), 0, "MemAlloc");
                std::memset(block, FILL, capacity);
                record = TextRecord{block, UNTOUCHED, capacity};
            }
            status = read(&size, typeArg, &record, 0);
            if (record.text != nullptr) {
                if (status >= 0 && expected.checkBytes) {
                    ExpectEqual(record.usedCount, expected.size, "record's used count");
                    got = BytesOf(record.text, std::min(record.capacity, expected.size));
                }
                ExpectStatus(tessel::SysMemFree(host_.root(), record.text), 0, "MemFree");
            } else if (status >= 0 && record.usedCount != UNTOUCHED) {
                Fail("a record without a block was written");
            }
        } else if (call.id == 57) {
            tessel::Object sample = host_.CreateSample();
            status = read(&size, typeArg, sample, 0);
            if (expected.deserializes && value != nullptr) {
                // What the host's own deserializer makes of the bytes.
                tessel::Object scratch = host_.CreateSample();
                tessel::Object into = scratch;
                const Status made =
                    tessel::RootDeserializeObject(host_.root(), &into, value->bytes.data(),
                                                  static_cast<uint32_t>(value->bytes.size()));
                if (made < 0) {
                    if (status >= 0) {
                        Fail("bytes that are no serialized object were read as one");
                    }
                    expected.lenient = true;
                } else if (status >= 0 &&
                           host_.SamplePayload(sample) != host_.SamplePayload(scratch)) {
                    Fail("the object read differs from the one stored");
                }
                host_.CloseObject(scratch);
            }
            host_.CloseObject(sample);
        } else if (call.id == 58) {
            tessel::BufferObject buffer(host_.root());
            status = read(&size, typeArg, buffer.get(), 0);
            const auto bytes = buffer.bytes();
            got = BytesOf(bytes);
        } else {
            Bytes buffer = Filled(call.capacity);
            status = read(&size, typeArg, call.nullTarget ? nullptr : buffer.data(), call.capacity);
            ExpectFilledFrom(buffer, call.nullTarget ? 0 : call.capacity, "value");
            got = Bytes(buffer.begin(), buffer.begin() + call.capacity);
            checkable = !call.nullTarget;
        }
        if (!arg.alive || expected.lenient) {
            return;
        }
        ExpectStatus(status, expected.status);
        if (status != expected.status) {
            return;
        }
        ExpectEqual(size, expected.size, "size");
        if (typeArg != nullptr) {
            ExpectEqual(type, expected.type, "type id");
        }
        ExpectWinError(object, expected.winError);
        if (expected.zeroed && checkable) {
            ExpectEqual(
                Describe(StoredValue{0, Bytes(got.begin(), got.begin() + expected.bytes.size())}),
                Describe(StoredValue{0, expected.bytes}), "cleared bytes");
        }
        if (status >= 0 && expected.checkBytes && !call.stringObject &&
            (checkable || call.id == 56 || call.id == 58)) {
            if (got.size() < expected.bytes.size() ||
                !std::equal(expected.bytes.begin(), expected.bytes.end(), got.begin())) {
                Fail("the data read differs: " + Describe(StoredValue{0, got}) + ", expected " +
                     Describe(StoredValue{0, expected.bytes}));
            }
        }
    }

    static NameForm FormOf(const Call& call) {
        return call.nullName       ? NameForm::Null
               : call.name.empty() ? NameForm::Empty
                                   : NameForm::Named;
    }

    void GetValue(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (arg.skip) {
            return;
        }
        const char* name = call.nullName ? nullptr : call.name.c_str();
        ReadExpectation expected;
        const StoredValue* value = nullptr;
        if (arg.alive) {
            const ModelKey* key = Key(arg);
            if (key == nullptr) {
                return;
            }
            value = key->Value(WideFromAnsi(call.name));
            expected = ExpectRead(value, FormOf(call), call.id, call.nullTarget, call.capacity,
                                  object.emptyNameAnyType);
        }
        Read(call, object, arg, value, expected,
             [&](uint32_t* size, uint32_t* type, void* target, uint32_t capacity) {
                 return object.registry.GetValue(size, arg.handle, name, type, target, capacity);
             });
    }

    void GetValueByIndex(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (arg.skip) {
            return;
        }
        ReadExpectation expected;
        const StoredValue* value = nullptr;
        if (arg.alive) {
            const ModelKey* key = Key(arg);
            if (key == nullptr) {
                return;
            }
            const std::vector<std::wstring> names = RealNames(arg.path, true);
            if (call.index >= names.size()) {
                expected.status = IndexMiss(call.index);
                expected.type = call.id;
            } else if (!AnsiOf(names[call.index])) {
                expected.status = ERR_UNEXPECTED;
                expected.type = call.id;
                expected.winError = NO_UNICODE_TRANSLATION;
            } else {
                const std::wstring& name = names[call.index];
                value = key->Value(name);
                expected =
                    ExpectRead(value, name.empty() ? NameForm::Empty : NameForm::Named, call.id,
                               call.nullTarget, call.capacity, object.emptyNameAnyType);
            }
        }
        Read(call, object, arg, value, expected,
             [&](uint32_t* size, uint32_t* type, void* target, uint32_t capacity) {
                 return object.registry.GetValueByIndex(size, arg.handle, call.index, type, target,
                                                        capacity);
             });
    }

    // The key in the model that a writing or deleting call acted on; null where the outcome
    // is settled already: refused on a read-only object (checked here), or on a key a deletion
    // removed.
    ModelKey* WrittenKey(const ObjectState& object, const KeyArg& arg, Status status) {
        if (object.readOnly) {
            ExpectStatus(status, ERR_READ_ONLY);
            return nullptr;
        }
        return arg.alive ? Key(arg) : nullptr;
    }

    // The caller's data with zeros after it, where the registry may look for a text's end.
    static Bytes Guarded(const Bytes& data) {
        Bytes guarded = data;
        guarded.resize(data.size() + 4, 0);
        return guarded;
    }

    // A write through a key opened for reading by a writable object is left out: the
    // registry's refusal is not the module's to model.
    bool LeftOut(const ObjectState& object, const KeyArg& arg) {
        return arg.skip || (!object.readOnly && !arg.writable);
    }

    // One SetValue or SetValueByIndex call with the call's data in the form its id takes: a
    // TextRecord (56), a host sample object (57), a buffer object (58) or the bytes. `write`
    // makes the call with the data pointer; the expectation comes from the bytes the module
    // is to store.
    Status Write(const Call& call, const std::function<Status(const void*)>& write,
                 WriteExpectation& expected) {
        const Bytes guarded = Guarded(call.data);
        if (call.id == 56) {
            TextRecord record{const_cast<uint8_t*>(guarded.data()), 0, 0};
            while ((guarded[2 * record.usedCount] | guarded[2 * record.usedCount + 1]) != 0) {
                ++record.usedCount;
            }
            // A host string object of the same text stores the same: its characters and a
            // zero.
            expected = ExpectWrite(call.id, call.data, call.capacity);
            if (!call.stringObject) {
                return write(&record);
            }
            const auto* chars = reinterpret_cast<const char16_t*>(guarded.data());
            tessel::Object string = host_.CreateString({chars, record.usedCount});
            record.text = string;
            const Status status = write(&record);
            host_.CloseObject(string);
            return status;
        }
        if (call.id == 57) {
            const auto* payload = reinterpret_cast<const std::byte*>(call.data.data());
            tessel::Object sample = host_.CreateSample({payload, call.data.size()});
            Bytes serialized(call.data.size() + 4096);
            uint32_t count = 0;
            ExpectStatus(
                tessel::RootSerializeObject(host_.root(), sample, serialized.data(),
                                            static_cast<uint32_t>(serialized.size()), &count),
                0, "serializing the sample");
            serialized.resize(count);
            expected = ExpectWrite(call.id, serialized, count);
            const Status status = write(sample);
            host_.CloseObject(sample);
            return status;
        }
        if (call.id == 58) {
            tessel::BufferObject buffer(host_.root());
            if (!call.data.empty()) {
                std::memcpy(buffer.EnsureSize(static_cast<uint32_t>(call.data.size())),
                            call.data.data(), call.data.size());
            }
            buffer->size = call.capacity;
            expected = ExpectWrite(call.id, call.data, call.capacity);
            return write(buffer.get());
        }
        expected = ExpectWrite(call.id, call.data, call.capacity);
        return write(guarded.data());
    }

    void SetValue(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (LeftOut(object, arg)) {
            return;
        }
        const char* name = call.nullName ? nullptr : call.name.c_str();
        WriteExpectation expected;
        const Status status = Write(
            call,
            [&](const void* data) {
                return object.registry.SetValue(arg.handle, name, call.id, data, call.capacity);
            },
            expected);
        ModelKey* key = WrittenKey(object, arg, status);
        if (key == nullptr) {
            return;
        }
        ExpectStatus(status, expected.status);
        if (status >= 0 && expected.stored) {
            key->SetValue(WideFromAnsi(call.name), *expected.stored);
        }
    }

    void SetValueByIndex(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (LeftOut(object, arg)) {
            return;
        }
        std::vector<std::wstring> before;
        if (arg.alive && !object.readOnly) {
            before = RealNames(arg.path, true);
        }
        WriteExpectation expected;
        const Status status = Write(
            call,
            [&](const void* data) {
                return object.registry.SetValueByIndex(arg.handle, call.index, call.id, data,
                                                       call.capacity, call.flag);
            },
            expected);
        ModelKey* key = WrittenKey(object, arg, status);
        if (key == nullptr) {
            return;
        }
        if (call.index < before.size()) {
            if (!AnsiOf(before[call.index])) {
                ExpectStatus(status, ERR_UNEXPECTED);
                return ExpectWinError(object, NO_UNICODE_TRANSLATION);
            }
            ExpectStatus(status, expected.status);
            if (status >= 0 && expected.stored) {
                key->SetValue(before[call.index], *expected.stored);
            }
            return;
        }
        if (call.flag == 0) {
            return ExpectStatus(status, ERR_INDEX_OUT_OF_RANGE);
        }
        ExpectStatus(status, expected.status);
        if (status < 0 || !expected.stored) {
            return;
        }
        // The new value's name: the count before, four digits at least, and a GUID.
        std::vector<std::wstring> added;
        for (const std::wstring& name : RealNames(arg.path, true)) {
            if (std::find(before.begin(), before.end(), name) == before.end()) {
                added.push_back(name);
            }
        }
        wchar_t prefix[16];
        swprintf(prefix, 16, L"%04u__{", static_cast<unsigned>(before.size()));
        if (added.size() != 1 || added[0].rfind(prefix, 0) != 0 ||
            added[0].size() != wcslen(prefix) + 37) {
            return Fail("the created value's name is not the count and a GUID");
        }
        key->SetValue(added[0], *expected.stored);
    }

    // A deletion by name, checked as far as the entry it names: refused on a read-only object,
    // or a missing entry. The entry's key in the model and its name when it is there.
    std::optional<std::pair<ModelKey*, std::wstring>> DeleteByName(const Call& call,
                                                                   ObjectState& object,
                                                                   const KeyArg& arg, Status status,
                                                                   bool values) {
        ModelKey* key = WrittenKey(object, arg, status);
        if (key == nullptr) {
            return std::nullopt;
        }
        const std::wstring name = WideFromAnsi(call.name);
        const bool present = values ? key->Value(name) != nullptr : key->SubKey(name) != nullptr;
        if (!present) {
            ExpectStatus(status, ERR_KEY_NOT_FOUND);
            ExpectWinError(object, ERROR_FILE_NOT_FOUND);
            return std::nullopt;
        }
        ExpectStatus(status, 0);
        return std::make_pair(key, name);
    }

    void DeleteKey(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (LeftOut(object, arg) || call.name.empty()) {
            return;  // the empty name would remove the key itself
        }
        const Status status = object.registry.DeleteKey(arg.handle, call.name.c_str());
        if (const auto entry = DeleteByName(call, object, arg, status, false);
            entry && status == 0) {
            Deleted(Joined(arg.path, {entry->second}));
            entry->first->RemoveSubKey(entry->second);
        }
    }

    void DeleteValue(const Call& call, ObjectState& object) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (LeftOut(object, arg)) {
            return;
        }
        const Status status =
            object.registry.DeleteValue(arg.handle, call.nullName ? nullptr : call.name.c_str());
        if (const auto entry = DeleteByName(call, object, arg, status, true);
            entry && status == 0) {
            entry->first->RemoveValue(entry->second);
        }
    }

    // The entry a deletion by index acted on, where the model says it acts on one.
    struct IndexedEntry {
        ModelKey* key;
        KeyPath path;
        std::wstring name;
        Status status;
    };

    // A deletion by index, checked as far as the entry at the index: refused on a read-only
    // object, past the end, or for a name without an exact ANSI form.
    std::optional<IndexedEntry> DeleteAtIndex(const Call& call, ObjectState& object, bool values) {
        const KeyArg arg = Arg(call.object, call.slot);
        if (LeftOut(object, arg)) {
            return std::nullopt;
        }
        std::vector<std::wstring> names;
        if (arg.alive && !object.readOnly) {
            names = RealNames(arg.path, values);
        }
        const Status status = values ? object.registry.DeleteValueByIndex(arg.handle, call.index)
                                     : object.registry.DeleteKeyByIndex(arg.handle, call.index);
        ModelKey* key = WrittenKey(object, arg, status);
        if (key == nullptr) {
            return std::nullopt;
        }
        if (call.index >= names.size()) {
            ExpectStatus(status, IndexMiss(call.index));
            return std::nullopt;
        }
        if (!AnsiOf(names[call.index])) {
            ExpectStatus(status, ERR_UNEXPECTED);
            ExpectWinError(object, NO_UNICODE_TRANSLATION);
            return std::nullopt;
        }
        return IndexedEntry{key, arg.path, names[call.index], status};
    }

    void DeleteKeyByIndex(const Call& call, ObjectState& object) {
        const std::optional<IndexedEntry> entry = DeleteAtIndex(call, object, false);
        if (!entry) {
            return;
        }
        ModelKey* sub = entry->key->SubKey(entry->name);
        if (sub == nullptr) {
            return Fail("the model lacks sub-key " + Utf8(entry->name));
        }
        if (!sub->subKeys.empty()) {
            // The registry removes no key that has sub-keys.
            ExpectStatus(entry->status, ERR_ACCESS_DENIED);
            return ExpectWinError(object, ERROR_ACCESS_DENIED);
        }
        ExpectStatus(entry->status, 0);
        if (entry->status == 0) {
            Deleted(Joined(entry->path, {entry->name}));
            entry->key->RemoveSubKey(entry->name);
        }
    }

    void DeleteValueByIndex(const Call& call, ObjectState& object) {
        const std::optional<IndexedEntry> entry = DeleteAtIndex(call, object, true);
        if (!entry) {
            return;
        }
        ExpectStatus(entry->status, 0);
        if (entry->status == 0) {
            entry->key->RemoveValue(entry->name);
        }
    }

    void Clean(ObjectState& object) {
        KeyArg arg;
        arg.path = object.root;
        arg.alive = object.rootAlive;
        arg.writable = object.rootWritable;
        if (LeftOut(object, arg)) {
            return;
        }
        const Status status = object.registry.Clean();
        if (WrittenKey(object, arg, status) == nullptr) {
            return;
        }
        ExpectStatus(status, 0);
        Emptied(object.root);
    }

    // The copy as the model walks it: values in the registry's order, then sub-keys depth
    // first; the first failure ends it, and what was written stays.
    Status Walk(const ObjectState& source, const ObjectState& destination, const KeyPath& from,
                const KeyPath& to) {
        ModelKey* sourceKey = model_.Find(from);
        if (sourceKey == nullptr) {
            Fail("the model lost " + ShownPath(from));
            return 0;
        }
        for (const std::wstring& name : RealNames(from, true)) {
            if (!AnsiOf(name)) {
                return ERR_UNEXPECTED;
            }
            if (name.empty() && !source.emptyNameAnyType) {
                return ERR_BAD_PARAMETER;
            }
            const StoredValue* value = sourceKey->Value(name);
            if (value == nullptr) {
                Fail("the model lacks value " + Utf8(name));
                return 0;
            }
            const bool text = value->type == REG_SZ || value->type == REG_EXPAND_SZ ||
                              value->type == REG_MULTI_SZ;
            if (text && !value->bytes.empty() &&
                !AnsiOf(std::wstring(reinterpret_cast<const wchar_t*>(value->bytes.data()),
                                     value->bytes.size() / 2))) {
                return ERR_UNEXPECTED;
            }
            if (destination.readOnly) {
                return ERR_READ_ONLY;
            }
            const WriteExpectation copied = ExpectCopiedValue(*value);
            if (copied.status < 0) {
                return copied.status;
            }
            model_.Find(to)->SetValue(name, *copied.stored);
        }
        for (const std::wstring& name : RealNames(from, false)) {
            if (!AnsiOf(name)) {
                return ERR_UNEXPECTED;
            }
            ModelKey* toKey = model_.Find(to);
            if (toKey->SubKey(name) == nullptr) {
                if (destination.readOnly) {
                    return ERR_KEY_NOT_FOUND;
                }
                toKey->CreateSubKey(name);
            }
            const Status status = Walk(source, destination, Joined(from, {name}),
                                       model_.Canonical(Joined(to, {name})));
            if (status < 0) {
                return status;
            }
        }
        return 0;
    }

    void Copy(const Call& call, ObjectState& source, ObjectState& destination) {
        const bool byName = call.op == Op::CopyKeyByName;
        KeyArg from = Arg(call.object, byName ? ROOT_SLOT : call.slot);
        const KeyArg to = Arg(1 - call.object, byName ? ROOT_SLOT : call.target);
        if (from.skip || LeftOut(destination, to)) {
            return;
        }
        Status expected = 0;
        const bool known = from.alive && to.alive;
        if (known) {
            if (byName) {
                from.path = Joined(from.path, Split(WideFromAnsi(call.name)));
                if (model_.Find(from.path) == nullptr) {
                    expected = ERR_KEY_NOT_FOUND;
                }
            }
            if (expected == 0) {
                expected = Walk(source, destination, model_.Canonical(from.path),
                                model_.Canonical(to.path));
            }
        }
        const Status status =
            byName ? source.registry.CopyKeyByName(call.name.c_str(), destination.registry.get())
                   : source.registry.CopyKey(from.handle, destination.registry.get(), to.handle);
        if (!known) {
            return;
        }
        ExpectStatus(status, expected);
        if (expected == ERR_UNEXPECTED) {
            ExpectWinError(source, NO_UNICODE_TRANSLATION);
        }
    }

    void SetRootStr(const Call& call, ObjectState& object) {
        const std::string path = "hkcu\\" + topPath_ + "\\" + call.name;
        ExpectStatus(object.registry.SetRootStr(path.c_str(), call.flag), 0);
        Unpin(object);
        object.readyText = path.substr(5);  // the path below the hive
        object.rootPoint = ShownRootPoint(*object.readyText);
        const KeyPath root = Split(WideFromAnsi(call.name));
        object.rootAlive =
            model_.Find(root) != nullptr && WideFromAnsi(path.substr(5)).size() <= ANSI_PATH_LIMIT;
        object.root = object.rootAlive ? model_.Canonical(root) : root;
        object.rootWritable = true;
        object.readyPath = root;
    }

    // The root key that SetRootKey adopted was closed as the previous one.
    void Unpin(ObjectState& object) {
        if (object.pinned >= 0) {
            object.slots[object.pinned] = Slot{};
            object.pinned = -1;
        }
    }

    void SetRootKey(const Call& call, ObjectState& object) {
        Slot& slot = object.slots[call.slot];
        if (slot.key == nullptr || call.slot == object.pinned) {
            return;
        }
        const Status status = object.registry.SetRootKey(slot.key, call.flag);
        Unpin(object);
        object.pinned = call.slot;
        object.root = slot.path;
        object.rootAlive = slot.alive;
        object.rootWritable = slot.writable;
        object.rootPoint.reset();
        object.readyPath.reset();
        object.readyText.reset();
        if (!slot.alive) {
            return;
        }
        // The root path becomes the key's own name.
        const std::optional<std::string> name = AnsiOf(model_.Canonical(slot.path).back());
        ExpectStatus(status, name ? 0 : ERR_UNEXPECTED);
        if (name) {
            object.rootPoint = *name;
        }
    }

    void ReadProperties(ObjectState& object) {
        const RegistryObject& registry = object.registry;
        auto expectBool = [&](tessel::Result<bool> result, bool expected, const char* what) {
            ExpectStatus(result.status, 0, what);
            ExpectEqual(result.value, expected, what);
        };
        expectBool(registry.ReadOnly(), object.readOnly, "PROP_READ_ONLY");
        expectBool(registry.EmptyNameAnyType(), object.emptyNameAnyType,
                   "PROP_EMPTY_NAME_ANY_TYPE");
        expectBool(registry.Wow64Key64(), (object.views & KEY_WOW64_64KEY) != 0,
                   "PROP_WOW64_64KEY");
        expectBool(registry.Wow64Key32(), (object.views & KEY_WOW64_32KEY) != 0,
                   "PROP_WOW64_32KEY");
        const tessel::Result<uint32_t> clean = registry.CleanFlag();
        ExpectEqual(clean.value, object.cleanFlag ? 1u : 0u, "PROP_CLEAN");
        ExpectEqual(registry.MaxNameLen().value, 260u, "PROP_MAX_NAME_LEN");
        ExpectEqual(registry.MaxValueSize().value, 0xFFFFFFFFu, "PROP_MAX_VALUE_SIZE");
        ExpectEqual(registry.InterfaceVersion().value, 1u, "PROP_INTERFACE_VERSION");
        ExpectEqual(registry.ConstantTrue().value, true, "PROP_CONSTANT_TRUE");
        ExpectEqual(registry.Flag2001().value, false, "PROP_FLAG_2001");
        const tessel::Result<HKEY> root = registry.RootHandle();
        if (object.pinned >= 0) {
            ExpectEqual(root.value == object.slots[object.pinned].key, true,
                        "PROP_ROOT_HANDLE is the adopted key");
        } else if (object.rootAlive) {
            ExpectEqual(root.value != nullptr, true, "PROP_ROOT_HANDLE set");
        }
        if (object.rootPoint) {
            const tessel::Result<std::string> point = registry.RootPoint();
            ExpectStatus(point.status, 0, "PROP_ROOT_POINT");
            ExpectEqual(point.value, *object.rootPoint, "PROP_ROOT_POINT");
        }
    }

    void Reserved(ObjectState& object) {
        const uint32_t before = WinError(object);
        ExpectStatus(object.registry.ReservedNoOp(), 0, "ReservedNoOp");
        ExpectEqual(WinError(object), before, "PROP_LAST_WIN_ERROR after ReservedNoOp");
        HKEY out = reinterpret_cast<HKEY>(uintptr_t{UNTOUCHED});
        ExpectStatus(object.registry.OpenKeyReserved(&out), ERR_NOT_IMPLEMENTED, "OpenKeyReserved");
        ExpectEqual(out == nullptr, true, "OpenKeyReserved's key is null");
        ExpectEqual(WinError(object), 0u, "PROP_LAST_WIN_ERROR after OpenKeyReserved");
    }

    // ---- what a name could reach besides what it names

    // HKEY_LOCAL_MACHINE\Software\<machine area>\<name> in one view; null when it is not there.
    HKEY OpenMachineKey(const std::wstring& path, REGSAM view, bool create) {
        HKEY key = nullptr;
        const LONG result =
            create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                     KEY_ALL_ACCESS | view, nullptr, &key, nullptr)
                   : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key);
        return result == ERROR_SUCCESS ? key : nullptr;
    }
    void RemoveMachineArea() {
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY software = OpenMachineKey(L"Software", view, false);
            if (software != nullptr) {
                RegDeleteTreeW(software, MACHINE_AREA);
                RegCloseKey(software);
            }
        }
    }
    Tree MachineTree(const std::wstring& path, REGSAM view) {
        HKEY key = OpenMachineKey(path, view, false);
        if (key == nullptr) {
            return {};
        }
        Tree tree = Snapshot(key);
        RegCloseKey(key);
        return tree;
    }

    // The key is made in both views, the 64-bit one with a value and a sub-key, the 32-bit one
    // with a sub-key of another name: the deletion removes the key of the view its bits name
    // (KEY_WOW64_32KEY wins over KEY_WOW64_64KEY; neither is the process's own 64-bit view)
    // and leaves the other whole.
    void DeleteInView(const Call& call, ObjectState& object) {
        object.views = call.flag;
        ExpectStatus(object.registry.SetWow64Key64((call.flag & KEY_WOW64_64KEY) != 0), 0);
        ExpectStatus(object.registry.SetWow64Key32((call.flag & KEY_WOW64_32KEY) != 0), 0);
        const std::wstring path =
            std::wstring(L"Software\\") + MACHINE_AREA + L"\\" + WideFromAnsi(call.name);
        RemoveMachineArea();
        for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
            HKEY key = OpenMachineKey(path, view, true);
            if (key == nullptr) {
                return Fail("cannot make the machine key in both views");
            }
            const bool sixtyFour = view == KEY_WOW64_64KEY;
            BuildTree(key, {{"", {{sixtyFour ? "v64" : "v32", DwordValue(sixtyFour ? 64 : 32)}}},
                            {sixtyFour ? "s64" : "s32", {{"x", DwordValue(1)}}}});
            RegCloseKey(key);
        }
        const Tree before64 = MachineTree(path, KEY_WOW64_64KEY);
        const Tree before32 = MachineTree(path, KEY_WOW64_32KEY);
        const std::string ansiPath = "Software\\" + Utf8(MACHINE_AREA) + "\\" + call.name;
        const Status status = object.registry.DeleteKey(HKEY_LOCAL_MACHINE, ansiPath.c_str());
        const REGSAM named = (call.flag & KEY_WOW64_32KEY) != 0 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
        const REGSAM other = named == KEY_WOW64_32KEY ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
        const Tree otherBefore = named == KEY_WOW64_32KEY ? before64 : before32;
        if (object.readOnly) {
            ExpectStatus(status, ERR_READ_ONLY);
            ExpectEqual(
                SameTree(named == KEY_WOW64_32KEY ? before32 : before64, MachineTree(path, named))
                    .
                    operator bool(),
                true, "the named view's key after a refusal");
        } else {
            ExpectStatus(status, 0);
            ExpectWinError(object, 0);
            HKEY left = OpenMachineKey(path, named, false);
            ExpectEqual(left == nullptr, true, "the named view's key is gone");
            if (left != nullptr) {
                RegCloseKey(left);
            }
        }
        const ::testing::AssertionResult whole = SameTree(otherBefore, MachineTree(path, other));
        if (!whole) {
            Fail(std::string("the other view's key changed: ") + whole.message());
        }
        RemoveMachineArea();
    }

    // Refused before any registry call on a writable object: the classes hive forgives one
    // leading backslash when it opens a name (a lone one opens the hive itself) but not when
    // it deletes one.
    void DeleteBackslash(const Call& call, ObjectState& object) {
        static const HKEY hives[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
                                     KeyValue(0x80000000u)};
        const HKEY hive = hives[call.flag % 4];
        Status expected = ERR_BAD_PARAMETER;
        if (object.readOnly) {
            expected = ERR_READ_ONLY;
        } else if (call.flag % 4 == 3 && object.registry.RootHandle().value != nullptr) {
            expected = ERR_KEY_NOT_FOUND;  // no key while the object has a root key
        }
        {
            const RegistryShield shield(interposer_);
            ExpectStatus(object.registry.DeleteKey(hive, call.name.c_str()), expected);
            ExpectEqual(shield.Calls(), uint64_t{0}, "registry calls of a refused DeleteKey");
        }
        ExpectWinError(object, 0);
    }

    // A remainder of backslashes alone names the hive itself: refused, and nothing of the
    // object's root changes.
    void SetRootBackslashes(const Call& call, ObjectState& object) {
        const RegistryObject& registry = object.registry;
        const HKEY root = registry.RootHandle().value;
        const std::string point = registry.RootPoint().value;
        const size_t open = interposer_.OpenKeys().size();
        if (call.flag == 0) {
            uint32_t count = UNTOUCHED;
            ExpectStatus(registry.SetProperty(PROP_ROOT_POINT, call.name.c_str(),
                                              static_cast<uint32_t>(call.name.size() + 1), &count),
                         ERR_BAD_PARAMETER, "PROP_ROOT_POINT");
            ExpectEqual(count, UNTOUCHED, "the setter's count");
        } else {
            ExpectStatus(registry.SetRootStr(call.name.c_str(), 1), ERR_BAD_PARAMETER,
                         "SetRootStr");
            ExpectWinError(object, 0);
        }
        ExpectEqual(registry.RootHandle().value == root, true, "the root key kept");
        ExpectEqual(registry.RootPoint().value, point, "PROP_ROOT_POINT kept");
        ExpectEqual(interposer_.OpenKeys().size(), open, "keys open");
    }

    // SetRootKey binds a hive even as it fails to name it; nothing then empties the hive.
    void HiveRoot(const Call& call) {
        static const HKEY hives[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT,
                                     HKEY_USERS, KeyValue(0x80000001u)};
        const HKEY hive = hives[call.flag % 5];
        const bool writable = (call.index & 1) != 0;
        auto [created, bound] = RegistryObject::Create(host_);
        ExpectStatus(created, 0, "Create");
        ExpectStatus(bound.SetReadOnly(!writable), 0, "PROP_READ_ONLY");
        ExpectStatus(bound.SetRootKey(hive, 0), ERR_UNEXPECTED, "SetRootKey of a hive");
        const Status refused = writable ? ERR_BAD_PARAMETER : ERR_READ_ONLY;
        {
            const RegistryShield shield(interposer_);
            ExpectStatus(bound.Clean(), refused, "Clean");
            ExpectStatus(bound.DeleteKey(nullptr, ""), refused, "DeleteKey of the root");
            ExpectStatus(bound.DeleteKey(nullptr, "\\"), refused, "DeleteKey of a backslash");
            ExpectStatus(bound.SetClean(1), 0, "PROP_CLEAN");
            ExpectStatus(bound.Ready(), refused, "Ready with PROP_CLEAN");
            ExpectEqual(shield.Calls(), uint64_t{0}, "registry calls with a hive as the root key");
        }
        ExpectEqual(LastWinError(bound), 0u, "PROP_LAST_WIN_ERROR");
        ExpectStatus(bound.Close(), 0, "closing the object");
    }

    // Ready opens (read-only) or creates (writable) the recorded path again and closes the key
    // the last Ready opened; with PROP_CLEAN it empties the new root.
    void ReadyAgain(ObjectState& object) {
        if (object.pinned >= 0 || !object.readyPath ||
            WideFromAnsi(*object.readyText).size() > ANSI_PATH_LIMIT) {
            return;
        }
        const KeyPath path = *object.readyPath;
        const Status status = object.registry.Ready();
        if (object.readOnly) {
            if (model_.Find(path) == nullptr) {
                ExpectStatus(status, ERR_KEY_NOT_FOUND);
                return ExpectWinError(object, ERROR_FILE_NOT_FOUND);
            }
        } else {
            ModelKey* key = &model_.top();
            for (const std::wstring& name : path) {
                key = &key->CreateSubKey(name);
            }
        }
        object.root = model_.Canonical(path);
        object.rootAlive = true;
        object.rootWritable = !object.readOnly;
        if (!object.cleanFlag) {
            return ExpectStatus(status, 0, "Ready");
        }
        if (object.readOnly) {
            return ExpectStatus(status, ERR_READ_ONLY, "Ready with PROP_CLEAN");
        }
        ExpectStatus(status, 0, "Ready with PROP_CLEAN");
        Emptied(object.root);
    }

    // ---- the end

    void Finish() {
        for (ObjectState& object : objects_) {
            for (int slot = 0; slot < SLOTS; ++slot) {
                if (object.registry && slot != object.pinned) {
                    CloseSlot(object, slot);
                }
            }
            if (object.registry) {
                ExpectStatus(object.registry.Close(), 0, "closing the object");
            }
            // A key that SetRootKey adopted stays the caller's: closed here, past the module.
            if (object.pinned >= 0) {
                const HKEY key = object.slots[object.pinned].key;
                interposer_.Release(key);
                RegCloseKey(key);
                object.slots[object.pinned] = Slot{};
                object.pinned = -1;
            }
        }
    }

    void CheckTree() {
        if (emptyTokenName_ && KeyExistsW(HKEY_USERS, L"Software")) {
            Fail("a key was made below HKEY_USERS for a token that names no user");
        }
        const Tree actual = Snapshot(top_);
        const ::testing::AssertionResult same = SameTree(model_.ToTree(), actual);
        if (!same) {
            Fail(std::string("the registry differs from the model: ") + same.message());
        }
    }

    void CheckAccounts(size_t blocksBefore) {
        if (!interposer_.OpenKeys().empty()) {
            Fail(std::to_string(interposer_.OpenKeys().size()) + " key handles left open");
        }
        for (const std::string& error : interposer_.TakeHandleErrors()) {
            Fail("handle error: " + error);
        }
        tessel::Heap& heap = host_.heap();
        if (heap.LiveBlocks() != blocksBefore) {
            Fail(std::to_string(heap.LiveBlocks() - blocksBefore) + " host blocks left");
        }
        if (heap.CheckGuards() != 0) {
            Fail("host heap guards damaged");
        }
        for (const std::string& error : heap.Errors()) {
            Fail("host heap: " + error);
        }
        heap.ClearErrors();
        if (host_.LiveObjects() != 1) {
            Fail("objects left open");
        }
    }

    tessel::Host& host_;
    tessel::testing::HostProbe& probe_;
    Interposer& interposer_;
    HKEY top_;
    std::string topPath_;
    ModelTree model_;
    ObjectState objects_[2];
    bool emptyTokenName_ = false;
    std::string failure_;
    size_t checks_ = 0;
};

}  // namespace

Outcome Run(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& interposer, HKEY top,
            const std::string& topPath, const Scenario& scenario, const std::vector<bool>& keep) {
    Execution execution(host, probe, interposer, top, topPath);
    return execution.Run(scenario, keep);
}

}  // namespace win32_reg::test::model
