// The calls that open, close, name and count keys and values.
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

void Execution::OpenKey(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    const bool creating = call.flag != 0 && !object.readOnly;
    if (arg.skip || call.target == call.slot || call.target == object.pinned ||
        (creating && !arg.writable)) {
        return;
    }
    CloseSlot(object, call.target);
    HKEY out = reinterpret_cast<HKEY>(uintptr_t{UNTOUCHED});
    const Status status = object.registry.OpenKey(&out, arg.handle, call.name.c_str(), call.flag);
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

void Execution::OpenKeyByIndex(const Call& call, ObjectState& object) {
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
    const Status status = object.registry.OpenKeyByIndex(&out, arg.handle, call.index, closeParent);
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

void Execution::ExpectFilledFrom(const Bytes& buffer, size_t from, const std::string& what) {
    for (size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != FILL) {
            return Fail(what + ": byte " + std::to_string(i) + " written past what it reports");
        }
    }
}

void Execution::GetKeyName(const Call& call, ObjectState& object) {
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
        ExpectEqual(std::string(buffer.begin(), buffer.begin() + exact->size() + 1), *exact + '\0',
                    "name");
    }
}

void Execution::NameByIndex(const Call& call, ObjectState& object, bool values) {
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
                                 : object.registry.GetKeyNameByIndex(&size, arg.handle, call.index,
                                                                     target, call.capacity);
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

void Execution::Count(const Call& call, ObjectState& object, bool values) {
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

}  // namespace win32_reg::test::model
