/*
 * Plays the chosen calls of a scenario in order, stops at the first disagreement, and then
 * finishes and does the accounting whether the run failed or not. Run sets up the tree and the
 * objects, hands each call to Execute, which picks a handler by the operation, and turns what the
 * handlers record into an Outcome. They report through shared state: failure_ holds the first
 * failure's message and checks_ counts the status comparisons. The free functions convert paths
 * and statuses for the model and the messages.
 */
#include "model/runner.h"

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

const wchar_t MACHINE_AREA[] = L"Win32RegModel";

// Any failure to open counts as absence, a refused access as much as a missing key.
bool KeyExistsW(HKEY parent, const wchar_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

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

Outcome Execution::Run(const Scenario& scenario, const std::vector<bool>& keep) {
    Outcome outcome;
    // Counts and errors left by an earlier run are dropped first, and the number of live blocks is
    // taken before Build allocates anything, so that the accounts at the end cover this run alone.
    interposer_.ResetCounts();
    interposer_.TakeHandleErrors();
    host_.heap().ClearErrors();
    const size_t blocksBefore = host_.heap().LiveBlocks();
    Build(scenario);
    // Ready needs the tree that Build made. After a failed set-up no call runs, and the outcome
    // keeps call index 0.
    if (failure_.empty()) {
        Ready(scenario);
    }
    if (!failure_.empty()) {
        outcome.failed = true;
        outcome.message = "setting up: " + failure_;
    }
    for (size_t i = 0; i < scenario.calls.size() && !outcome.failed; ++i) {
        // Calls left out keep their index, so a shortened run reports the same number for the same
        // call; the shrinking relies on that when it compares outcomes. A list that is not empty
        // needs an entry for each call.
        if (!keep.empty() && !keep[i]) {
            continue;
        }
        const size_t checksBefore = checks_;
        Execute(scenario.calls[i]);
        ++outcome.callsMade;
        // Counts a call once however many statuses it compared: if checks_ goes from 4 to 7,
        // callsChecked grows by 1.
        outcome.callsChecked += checks_ > checksBefore ? 1 : 0;
        if (!failure_.empty()) {
            outcome.failed = true;
            outcome.call = i;
            outcome.message = Describe(scenario.calls[i]) + ": " + failure_;
        }
    }
    const size_t end = scenario.calls.size();
    // Runs after a failed call too. Whatever it reports then is ignored, since failure_ already
    // holds the call's message.
    Finish();
    probe_.SetTokenNameOverride(std::nullopt);
    // The test of outcome.failed keeps a call's own failure from being reported a second time as
    // one at the end.
    if (!outcome.failed && !failure_.empty()) {
        outcome.failed = true;
        outcome.call = end;
        outcome.message = "at the end: " + failure_;
    }
    // After a failed call the model and the registry may already differ, so comparing the trees
    // would add nothing.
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

// Keeps the first message; later ones are often consequences of it.
void Execution::Fail(const std::string& message) {
    if (failure_.empty()) {
        failure_ = message;
    }
}

// Counts the comparison before judging it, so a handler that returns without coming here leaves
// its call uncounted as checked.
void Execution::ExpectStatus(Status actual, Status expected, const std::string& what) {
    ++checks_;
    if (actual != expected) {
        Fail((what.empty() ? "" : what + ": ") + "status " + Shown(actual) + ", expected " +
             Shown(expected));
    }
}

// Each case makes the module call and brings the model's state into line with it. Cases that share
// a handler pass a flag telling values from keys.
void Execution::Execute(const Call& call) {
    ObjectState& object = objects_[call.object];
    switch (call.op) {
        case Op::OpenKey:
            return OpenKey(call, object);
        case Op::OpenKeyByIndex:
            return OpenKeyByIndex(call, object);
        case Op::CloseKey:
            // Tested before the general close: a slot whose key serves as the object's root must
            // be refused, and the slot stays as it is.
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
            // There are two objects, so 1 minus the index names the other one: object 0 copies to
            // object 1, and 1 to 0.
            return Copy(call, object, objects_[1 - call.object]);
        case Op::SetReadOnly:
            // The model takes over the flag even when the status is wrong; the run ends on that
            // failure anyway.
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

Outcome Run(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& interposer, HKEY top,
            const std::string& topPath, const Scenario& scenario, const std::vector<bool>& keep) {
    // A fresh Execution for each run starts with its own model and object states; the host, the
    // probe, the interposer and the top key are the caller's and are shared between runs.
    Execution execution(host, probe, interposer, top, topPath);
    return execution.Run(scenario, keep);
}

}  // namespace win32_reg::test::model
