// The copy of a tree.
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

// Works out the status of a copy and applies the copy to the model on the way. A refusal ends the
// walk but undoes nothing, so what was stored before it stays in the model, as a partial copy.
// Values come before sub-keys, and the order of the names decides which refusal is met first.
Status Execution::Walk(const ObjectState& source, const ObjectState& destination,
                       const KeyPath& from, const KeyPath& to) {
    ModelKey* sourceKey = model_.Find(from);
    if (sourceKey == nullptr) {
        Fail("the model lost " + ShownPath(from));
        return 0;
    }
    for (const std::wstring& name : RealNames(from, true)) {
        if (!AnsiOf(name)) {
            return ERR_UNEXPECTED;
        }
        // The empty name passes the ANSI check above, so it is refused here unless the source
        // object has the option set.
        if (name.empty() && !source.emptyNameAnyType) {
            return ERR_BAD_PARAMETER;
        }
        const StoredValue* value = sourceKey->Value(name);
        if (value == nullptr) {
            Fail("the model lacks value " + Utf8(name));
            return 0;
        }
        const bool text =
            value->type == REG_SZ || value->type == REG_EXPAND_SZ || value->type == REG_MULTI_SZ;
        // Text without an ANSI form is refused before the destination's read-only state is looked
        // at, so ERR_UNEXPECTED wins when both apply. Halving the size drops an odd last byte: 5
        // bytes are checked as 2 characters.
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
        // The stored value may differ in type from the source's, and it is present whenever the
        // status is not negative.
        model_.Find(to)->SetValue(name, *copied.stored);
    }
    for (const std::wstring& name : RealNames(from, false)) {
        if (!AnsiOf(name)) {
            return ERR_UNEXPECTED;
        }
        ModelKey* toKey = model_.Find(to);
        // A read-only destination gives ERR_KEY_NOT_FOUND for a missing sub-key, not
        // ERR_READ_ONLY; a sub-key that exists is still entered, and the first value inside meets
        // the read-only check.
        if (toKey->SubKey(name) == nullptr) {
            if (destination.readOnly) {
                return ERR_KEY_NOT_FOUND;
            }
            toKey->CreateSubKey(name);
        }
        const Status status =
            Walk(source, destination, Joined(from, {name}), model_.Canonical(Joined(to, {name})));
        if (status < 0) {
            return status;
        }
    }
    return 0;
}

// The expectation is worked out before the module copies, because Walk has to see the source's
// names as they were. By name, both sides start at the root keys.
void Execution::Copy(const Call& call, ObjectState& source, ObjectState& destination) {
    const bool byName = call.op == Op::CopyKeyByName;
    KeyArg from = Arg(call.object, byName ? ROOT_SLOT : call.slot);
    const KeyArg to = Arg(1 - call.object, byName ? ROOT_SLOT : call.target);
    if (from.skip || LeftOut(destination, to)) {
        return;
    }
    Status expected = 0;
    const bool known = from.alive && to.alive;
    if (known) {
        // An empty name splits into no levels, so the path stays that of the root key.
        if (byName) {
            from.path = Joined(from.path, Split(WideFromAnsi(call.name)));
            if (model_.Find(from.path) == nullptr) {
                expected = ERR_KEY_NOT_FOUND;
            }
        }
        if (expected == 0) {
            expected =
                Walk(source, destination, model_.Canonical(from.path), model_.Canonical(to.path));
        }
    }
    // The call is made even when a key is no longer alive; its status is then left unjudged.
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

}  // namespace win32_reg::test::model
