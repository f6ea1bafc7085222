// What a name could reach besides what it names: the other view, the classes hive, the
// hive itself.
#include "model/execution.h"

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

HKEY Execution::OpenMachineKey(const std::wstring& path, REGSAM view, bool create) {
    HKEY key = nullptr;
    const LONG result =
        create ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                 KEY_ALL_ACCESS | view, nullptr, &key, nullptr)
               : RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

void Execution::RemoveMachineArea() {
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY software = OpenMachineKey(L"Software", view, false);
        if (software != nullptr) {
            RegDeleteTreeW(software, MACHINE_AREA);
            RegCloseKey(software);
        }
    }
}

Tree Execution::MachineTree(const std::wstring& path, REGSAM view) {
    HKEY key = OpenMachineKey(path, view, false);
    if (key == nullptr) {
        return {};
    }
    Tree tree = Snapshot(key);
    RegCloseKey(key);
    return tree;
}

void Execution::DeleteInView(const Call& call, ObjectState& object) {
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

void Execution::DeleteBackslash(const Call& call, ObjectState& object) {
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

void Execution::SetRootBackslashes(const Call& call, ObjectState& object) {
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
        ExpectStatus(registry.SetRootStr(call.name.c_str(), 1), ERR_BAD_PARAMETER, "SetRootStr");
        ExpectWinError(object, 0);
    }
    ExpectEqual(registry.RootHandle().value == root, true, "the root key kept");
    ExpectEqual(registry.RootPoint().value, point, "PROP_ROOT_POINT kept");
    ExpectEqual(interposer_.OpenKeys().size(), open, "keys open");
}

void Execution::HiveRoot(const Call& call) {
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

void Execution::ReadyAgain(ObjectState& object) {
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

}  // namespace win32_reg::test::model
