// The calls that delete keys and values and empty the root.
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

// Judges a deletion by name that the module has already carried out. An entry comes back when the
// model holds the name, even if the status was wrong, so callers test the status themselves before
// they change the model.
std::optional<std::pair<ModelKey*, std::wstring>> Execution::DeleteByName(
    const Call& call, ObjectState& object, const KeyArg& arg, Status status, bool values) {
    ModelKey* key = WrittenKey(object, arg, status);
    if (key == nullptr) {
        return std::nullopt;
    }
    const std::wstring name = WideFromAnsi(call.name);
    const bool present = values ? key->Value(name) != nullptr : key->SubKey(name) != nullptr;
    // A missing name must give both the module's status and the matching Windows code.
    if (!present) {
        ExpectStatus(status, ERR_KEY_NOT_FOUND);
        ExpectWinError(object, ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    ExpectStatus(status, 0);
    return std::make_pair(key, name);
}

void Execution::DeleteKey(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (LeftOut(object, arg) || call.name.empty()) {
        return;  // the empty name would remove the key itself
    }
    const Status status = object.registry.DeleteKey(arg.handle, call.name.c_str());
    // The sub-key's own children are not looked at: deletion by name is expected to succeed and
    // take the whole subtree, unlike deletion by index.
    if (const auto entry = DeleteByName(call, object, arg, status, false); entry && status == 0) {
        Deleted(Joined(arg.path, {entry->second}));
        entry->first->RemoveSubKey(entry->second);
    }
}

void Execution::DeleteValue(const Call& call, ObjectState& object) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (LeftOut(object, arg)) {
        return;
    }
    // `status` is taken before DeleteByName looks the name up, and the model still holds the value
    // at that point; it goes from there only once the module reports success.
    const Status status =
        object.registry.DeleteValue(arg.handle, call.nullName ? nullptr : call.name.c_str());
    if (const auto entry = DeleteByName(call, object, arg, status, true); entry && status == 0) {
        entry->first->RemoveValue(entry->second);
    }
}

// Shares the steps common to both deletions by index. The returned status is not yet judged,
// because a key with sub-keys must be refused while a value must go; an empty result means that
// nothing is left to check.
std::optional<Execution::IndexedEntry> Execution::DeleteAtIndex(const Call& call,
                                                                ObjectState& object, bool values) {
    const KeyArg arg = Arg(call.object, call.slot);
    if (LeftOut(object, arg)) {
        return std::nullopt;
    }
    std::vector<std::wstring> names;
    // The names have to be read before the call: afterwards the deleted entry is gone and the
    // later ones have moved up. A dead key or a read-only object needs no list, as WrittenKey ends
    // those cases below.
    if (arg.alive && !object.readOnly) {
        names = RealNames(arg.path, values);
    }
    const Status status = values ? object.registry.DeleteValueByIndex(arg.handle, call.index)
                                 : object.registry.DeleteKeyByIndex(arg.handle, call.index);
    ModelKey* key = WrittenKey(object, arg, status);
    if (key == nullptr) {
        return std::nullopt;
    }
    // With 3 names, indexes 0 to 2 are hits and 3 is a miss. IndexMiss picks the status because it
    // depends on how large the index is.
    if (call.index >= names.size()) {
        ExpectStatus(status, IndexMiss(call.index));
        return std::nullopt;
    }
    // The entry exists but its name has no exact ANSI form, so the module must refuse it and the
    // model keeps it.
    if (!AnsiOf(names[call.index])) {
        ExpectStatus(status, ERR_UNEXPECTED);
        ExpectWinError(object, NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    return IndexedEntry{key, arg.path, names[call.index], status};
}

// Whether the key has sub-keys is read from the model, which still has the state from before the
// call.
void Execution::DeleteKeyByIndex(const Call& call, ObjectState& object) {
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
    // The model follows what the module did, so after a wrong status the entry stays.
    if (entry->status == 0) {
        Deleted(Joined(entry->path, {entry->name}));
        entry->key->RemoveSubKey(entry->name);
    }
}

void Execution::DeleteValueByIndex(const Call& call, ObjectState& object) {
    const std::optional<IndexedEntry> entry = DeleteAtIndex(call, object, true);
    if (!entry) {
        return;
    }
    ExpectStatus(entry->status, 0);
    if (entry->status == 0) {
        entry->key->RemoveValue(entry->name);
    }
}

// The root key has no slot argument here, so the KeyArg is filled from the object's own state to
// let LeftOut and WrittenKey apply the same rules as for other writes.
void Execution::Clean(ObjectState& object) {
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
    // Cleaning empties the root but leaves the key itself in place, so its path is handed on
    // rather than removed.
    Emptied(object.root);
}

}  // namespace win32_reg::test::model
