// The calls that bind the root and read the properties.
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

void Execution::SetRootStr(const Call& call, ObjectState& object) {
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

void Execution::Unpin(ObjectState& object) {
    if (object.pinned >= 0) {
        object.slots[object.pinned] = Slot{};
        object.pinned = -1;
    }
}

void Execution::SetRootKey(const Call& call, ObjectState& object) {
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

void Execution::ReadProperties(ObjectState& object) {
    const RegistryObject& registry = object.registry;
    auto expectBool = [&](tessel::Result<bool> result, bool expected, const char* what) {
        ExpectStatus(result.status, 0, what);
        ExpectEqual(result.value, expected, what);
    };
    expectBool(registry.ReadOnly(), object.readOnly, "PROP_READ_ONLY");
    expectBool(registry.EmptyNameAnyType(), object.emptyNameAnyType, "PROP_EMPTY_NAME_ANY_TYPE");
    expectBool(registry.Wow64Key64(), (object.views & KEY_WOW64_64KEY) != 0, "PROP_WOW64_64KEY");
    expectBool(registry.Wow64Key32(), (object.views & KEY_WOW64_32KEY) != 0, "PROP_WOW64_32KEY");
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

void Execution::Reserved(ObjectState& object) {
    const uint32_t before = WinError(object);
    ExpectStatus(object.registry.ReservedNoOp(), 0, "ReservedNoOp");
    ExpectEqual(WinError(object), before, "PROP_LAST_WIN_ERROR after ReservedNoOp");
    HKEY out = reinterpret_cast<HKEY>(uintptr_t{UNTOUCHED});
    ExpectStatus(object.registry.OpenKeyReserved(&out), ERR_NOT_IMPLEMENTED, "OpenKeyReserved");
    ExpectEqual(out == nullptr, true, "OpenKeyReserved's key is null");
    ExpectEqual(WinError(object), 0u, "PROP_LAST_WIN_ERROR after OpenKeyReserved");
}

}  // namespace win32_reg::test::model
