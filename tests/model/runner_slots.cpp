// What the calls hold: the key arguments, their slots, the model's keys behind them.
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

KeyArg Execution::Arg(int objectIndex, int slot) {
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

ModelKey* Execution::Key(const KeyArg& arg) {
    ModelKey* key = model_.Find(arg.path);
    if (key == nullptr) {
        Fail("the model lost " + ShownPath(arg.path));
    }
    return key;
}

std::vector<std::wstring> Execution::RealNames(const KeyPath& path, bool values) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(top_, JoinWide(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        Fail("cannot open " + ShownPath(path) + " to list it");
        return {};
    }
    std::vector<std::wstring> names = values ? WideValueNames(key) : WideSubKeyNames(key);
    RegCloseKey(key);
    return names;
}

void Execution::Deleted(const KeyPath& path) {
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

void Execution::Emptied(const KeyPath& path) {
    ModelKey* key = model_.Find(path);
    if (key == nullptr) {
        return;
    }
    for (const auto& sub : key->subKeys) {
        Deleted(Joined(path, {sub->name}));
    }
    key->Clear();
}

void Execution::CloseSlot(ObjectState& object, int slot) {
    Slot& held = object.slots[slot];
    if (held.key == nullptr) {
        return;
    }
    ExpectStatus(object.registry.CloseKey(held.key), 0, "CloseKey");
    held = Slot{};
}

void Execution::ExpectWinError(const ObjectState& object, uint32_t expected) {
    if (expected != UINT32_MAX) {
        ExpectEqual(WinError(object), expected, "PROP_LAST_WIN_ERROR");
    }
}

}  // namespace win32_reg::test::model
