// Operations on the thread's own work area, which no other thread touches: each outcome is
// the one the model fixes, and what a call changed is read back with the wide registry calls.
#include <algorithm>
#include <cstring>

#include "frame/status.h"
#include "registry/interface.h"
#include "stress/stress_worker.h"
#include "support/module_fixture.h"
#include "support/program_run.h"
#include "support/scratch_key.h"

namespace win32_reg::test::stress {

namespace {

using tessel::Status;

constexpr char FILL_BYTE = 'x';
// Longer than a generated value name, which takes 44 characters and a zero.
constexpr uint32_t NAME_BUFFER = 300;
// WriteValueByIndex creates no further value in a key that lists this many. Writes by name are not
// bound by it.
constexpr size_t MAX_VALUES = 8;

// A name buffer filled with FILL_BYTE.
struct NameBuffer {
    NameBuffer() { std::memset(bytes, FILL_BYTE, sizeof bytes); }
    // Holds `ansi` and its zero, and FILL_BYTE after them.
    bool Holds(const std::string& ansi) const {
        // The extra byte brings the terminating zero into the comparison.
        if (std::memcmp(bytes, ansi.c_str(), ansi.size() + 1) != 0) {
            return false;
        }
        // Any byte changed behind the zero shows that the call wrote more than the name.
        return std::all_of(bytes + ansi.size() + 1, bytes + sizeof bytes,
                           [](char c) { return c == FILL_BYTE; });
    }
    char bytes[NAME_BUFFER];
};

std::string Utf8Name(const char* ansi) {
    return Utf8FromAnsi(ansi);
}

}  // namespace

// Opens a key by its path relative to the subject. The model fixes the status: 0 for an existing
// key, WARN_KEY_CREATED for a missing one when the writable object is asked to create it, and
// ERR_KEY_NOT_FOUND otherwise. Asking the read-only object to create a missing key therefore still
// expects "not found".
void Worker::OpenKeyByName() {
    const bool readOnly = random_.Percent(25);
    Subject subject = PickSubject(!readOnly);
    if (readOnly) {
        subject.object = &readOnly_;
    }
    const std::string target = PickTarget(subject.path, false);
    if (target.empty()) {
        return;
    }
    const bool create = random_.Percent(50);
    const std::string name = AnsiFromUtf8(RelativeTo(target, subject.path));
    Note(target + (create ? " create" : "") + (readOnly ? " read-only" : ""));
    const bool exists = report_.model.HasKey(target);
    // The marker tells a call that left the output alone from one that wrote null or a key.
    HKEY key = KeyValue(UNTOUCHED);
    const Status status = subject.object->OpenKey(&key, subject.key, name.c_str(), create ? 1 : 0);
    const Status expected = exists ? 0 : create && !readOnly ? WARN_KEY_CREATED : ERR_KEY_NOT_FOUND;
    ExpectStatus(status, expected, "OpenKey");
    // Only a negative status is a failure; WARN_KEY_CREATED goes on with a usable key.
    if (status < 0) {
        Expect(key == nullptr, "a failed OpenKey leaves a null key");
        return;
    }
    if (!Expect(key != nullptr && key != KeyValue(UNTOUCHED), "OpenKey handed out no key")) {
        return;
    }
    if (status == WARN_KEY_CREATED) {
        // The model also gains any missing keys between the subject and the target, while the
        // counter rises by one per call.
        report_.model.AddKey(target);
        ++report_.keysCreated;
        CheckKey(ParentOf(target));
    }
    // The key is held together with whether the writable object opened it.
    Hold(key, target, !readOnly);
}

// Opens a sub-key by its place in the registry's own listing. The index is drawn from 0 up to and
// including the number of sub-keys, so with three of them index 3 tests the end, and with none
// every draw does.
void Worker::OpenKeyByIndex() {
    const Subject subject = PickSubject(false);
    const std::vector<std::string> listed = ListedKeys(subject.path);
    const auto index = random_.Below(static_cast<uint32_t>(listed.size() + 1));
    // A null key stands for the object's own root, which is not the thread's to close, so only a
    // held key can be closed along with the call.
    const bool closeParent = subject.key != nullptr && random_.Percent(30);
    Note(subject.path + " [" + std::to_string(index) + "]" + (closeParent ? " close parent" : ""));
    HKEY key = KeyValue(UNTOUCHED);
    const Status status =
        subject.object->OpenKeyByIndex(&key, subject.key, index, closeParent ? 1 : 0);
    // After the expected failure the parent counts as still open: held_ keeps it even when
    // closeParent was set.
    if (index >= listed.size()) {
        ExpectStatus(status, PastTheEnd(index), "OpenKeyByIndex past the end");
        Expect(key == nullptr, "a failed OpenKeyByIndex leaves a null key");
        return;
    }
    const std::string target = JoinPath(subject.path, listed[index]);
    if (!ExpectStatus(status, 0, "OpenKeyByIndex") || !Expect(key != nullptr, "no key")) {
        return;
    }
    // This comes before the model check, which can return early; held_ would otherwise keep a
    // closed handle for later steps to use.
    if (closeParent) {
        // The module closed the parent, a key of the thread's.
        std::erase_if(held_, [&](const Held& held) { return held.key == subject.key; });
    }
    // A key the model does not know is closed at once, not held, so its handle does not leak and
    // no later step builds on it.
    if (!Expect(report_.model.HasKey(target), target + " is no key of the model")) {
        ExpectStatus(subject.object->CloseKey(key), 0, "CloseKey");
        return;
    }
    // The key handed out is the one at the index.
    NameBuffer name;
    uint32_t size = UNTOUCHED;
    // The name is compared only when the call succeeded, since the buffer holds just filler
    // otherwise.
    ExpectStatus(subject.object->GetKeyName(&size, key, name.bytes, NAME_BUFFER), 0,
                 "GetKeyName of the key opened") &&
        Expect(Utf8Name(name.bytes) == listed[index], "the key opened is " + Utf8Name(name.bytes));
    Hold(key, target, true);
}

// Closes a random held key, or, when none is held and in about one call of ten besides, tries to
// close an object's root and expects a refusal.
void Worker::CloseKey() {
    if (held_.empty() || random_.Percent(10)) {
        // The object's own keys are refused and stay open.
        const RegistryObject& object = random_.Percent(50) ? work_ : readOnly_;
        ExpectStatus(object.CloseKey(nullptr), ERR_BAD_PARAMETER, "CloseKey of the root");
        // The root is named in both ways, as null and by its actual handle, and both must be
        // refused.
        ExpectStatus(object.CloseKey(object.RootHandle().value), ERR_BAD_PARAMETER,
                     "CloseKey of the root key");
        uint32_t count = UNTOUCHED;
        // A count through the root shows that its handle survived the two refusals.
        ExpectStatus(object.GetKeyCount(&count, nullptr), 0, "GetKeyCount after the refusal");
        return;
    }
    const auto index = random_.Below(static_cast<uint32_t>(held_.size()));
    Note(held_[index].path);
    // Either object may close a held key, whichever of them opened it.
    const RegistryObject& object = random_.Percent(50) ? work_ : readOnly_;
    ExpectStatus(object.CloseKey(held_[index].key), 0, "CloseKey");
    // The handle is dead from here on, so it must leave the list.
    held_.erase(held_.begin() + index);
}

// Reads a value by name and compares it with the model. The name may be one the key lacks; nullopt
// then stands for the missing value.
void Worker::ReadValue() {
    const Subject subject = PickSubject(false);
    const Name& name = PickValueName(subject.path);
    Note(subject.path + " \"" + name.utf8 + "\"");
    const KeyValues& values = report_.model.Values(subject.path);
    const auto found = values.find(name.utf8);
    ReadChecked(*subject.object, subject.key, name.ansi,
                found != values.end() ? std::optional(found->second) : std::nullopt, false, 0,
                "GetValue");
}

// The order of the values comes from the registry's listing and their content from the model. An
// index equal to the number of values leaves the expectation empty.
void Worker::ReadValueByIndex() {
    const Subject subject = PickSubject(false);
    const std::vector<std::string> listed = ListedValues(subject.path);
    const auto index = random_.Below(static_cast<uint32_t>(listed.size() + 1));
    Note(subject.path + " [" + std::to_string(index) + "]");
    std::optional<StoredValue> expected;
    if (index < listed.size()) {
        const KeyValues& values = report_.model.Values(subject.path);
        const auto found = values.find(listed[index]);
        // A name listed but not in the model has no content to compare with, so the step ends
        // here.
        if (!Expect(found != values.end(), "value " + listed[index] + " is not in the model")) {
            return;
        }
        expected = found->second;
    }
    ReadChecked(*subject.object, subject.key, {}, expected, true, index, "GetValueByIndex");
}

// Checks the names of sub-keys and of values alike. A size query, with a null buffer and capacity
// 0, must succeed and report the same size as a full read.
void Worker::NameByIndex(bool keys) {
    const Subject subject = PickSubject(false);
    const std::vector<std::string> listed =
        keys ? ListedKeys(subject.path) : ListedValues(subject.path);
    const auto index = random_.Below(static_cast<uint32_t>(listed.size() + 1));
    const bool sizeQuery = random_.Percent(20);
    Note(subject.path + " [" + std::to_string(index) + "]" + (sizeQuery ? " size" : ""));
    NameBuffer name;
    uint32_t size = UNTOUCHED;
    char* buffer = sizeQuery ? nullptr : name.bytes;
    const uint32_t capacity = sizeQuery ? 0 : NAME_BUFFER;
    const Status status =
        keys ? subject.object->GetKeyNameByIndex(&size, subject.key, index, buffer, capacity)
             : subject.object->GetValueNameByIndex(&size, subject.key, index, buffer, capacity);
    const char* what = keys ? "GetKeyNameByIndex" : "GetValueNameByIndex";
    if (index >= listed.size()) {
        ExpectStatus(status, PastTheEnd(index), what);
        return;
    }
    const std::string ansi = AnsiFromUtf8(listed[index]);
    if (ExpectStatus(status, 0, what)) {
        // The size counts the terminating zero: "plain" gives 6.
        Expect(size == ansi.size() + 1, std::string(what) + ": size " + std::to_string(size));
        Expect(sizeQuery || name.Holds(ansi),
               std::string(what) + ": the name " + Utf8Name(name.bytes));
    }
}

// Checks the name of the subject's key, the last component of its path. The two forms of the call
// report different sizes: a full read gives the length without the zero, unlike the calls by
// index, and a size query gives an upper bound.
void Worker::KeyName() {
    const Subject subject = PickSubject(false);
    const std::string last = LastOf(subject.path);
    const std::string ansi = AnsiFromUtf8(last);
    const bool sizeQuery = random_.Percent(30);
    Note(subject.path + (sizeQuery ? " size" : ""));
    NameBuffer name;
    uint32_t size = UNTOUCHED;
    const Status status =
        sizeQuery ? subject.object->GetKeyName(&size, subject.key, nullptr, 0)
                  : subject.object->GetKeyName(&size, subject.key, name.bytes, NAME_BUFFER);
    if (!ExpectStatus(status, 0, "GetKeyName")) {
        return;
    }
    if (sizeQuery) {
        // The query expects the larger of the UTF-16 size in bytes and the ANSI length with its
        // zero. For "plain" these are 10 and 6, so 10, though a full read then reports 5.
        const auto native = static_cast<uint32_t>(2 * WideFromUtf8(last).size());
        Expect(size == std::max<uint32_t>(native, static_cast<uint32_t>(ansi.size() + 1)),
               "GetKeyName size query: " + std::to_string(size));
    } else {
        Expect(size == ansi.size() && name.Holds(ansi),
               "GetKeyName: " + Utf8Name(name.bytes) + ", size " + std::to_string(size));
    }
}

void Worker::Counts() {
    const Subject subject = PickSubject(false);
    Note(subject.path);
    uint32_t keys = UNTOUCHED;
    uint32_t values = UNTOUCHED;
    // The number is compared only after a successful call. Children holds direct sub-keys alone,
    // so deeper keys do not count.
    ExpectStatus(subject.object->GetKeyCount(&keys, subject.key), 0, "GetKeyCount") &&
        Expect(keys == report_.model.Children(subject.path).size(),
               "GetKeyCount: " + std::to_string(keys));
    ExpectStatus(subject.object->GetValueCount(&values, subject.key), 0, "GetValueCount") &&
        Expect(values == report_.model.Values(subject.path).size(),
               "GetValueCount: " + std::to_string(values));
}

void Worker::WriteValue() {
    const Subject subject = PickSubject(true);
    const Name& name = PickValueName(subject.path);
    Note(subject.path + " \"" + name.utf8 + "\"");
    // The model changes only when WriteRandom returns a stored value; CheckKey runs either way, so
    // a write without a result must have left the key as it was.
    if (std::optional<StoredValue> stored = WriteRandom(work_, subject.key, name)) {
        report_.model.SetValue(subject.path, name.utf8, std::move(*stored));
        ++report_.valuesWritten;
    }
    CheckKey(subject.path);
}

// Writes through an index, which replaces a listed value, creates one under a generated name, or
// fails past the end, depending on the index and the create flag.
void Worker::WriteValueByIndex() {
    const Subject subject = PickSubject(true);
    const std::vector<std::string> listed = ListedValues(subject.path);
    // The range goes one beyond the first free index: with three values the draw is 0 to 4, and
    // both 3 and 4 lie past the end.
    const auto index = random_.Below(static_cast<uint32_t>(listed.size() + 2));
    // The registry lists a generated name by its digits, before every name of the set; two with
    // the same digits would stand in the order of their GUIDs, which differ from run to run.
    const bool create = random_.Percent(50) && listed.size() < MAX_VALUES &&
                        std::none_of(listed.begin(), listed.end(), [&](const std::string& name) {
                            // Deletions can make a count come round again. With three values
                            // listed, a create adds "0003__..."; once another value is deleted,
                            // three are listed again and a second create would repeat those
                            // digits. Names without a generated form give nullopt and never match.
                            return GeneratedNameCount(name) == listed.size();
                        });
    const auto value = static_cast<uint32_t>(random_.Next());
    const std::wstring& text = random_.Pick(std::span(TextSet()));
    const bool asText = random_.Percent(50);
    Note(subject.path + " [" + std::to_string(index) + "]" + (create ? " create" : "") +
         (asText ? " text" : " dword"));
    const StoredValue stored =
        asText ? WideValue(std::u16string(text.begin(), text.end())) : DwordValue(value);
    const Status status = asText ? work_.SetValueByIndex(subject.key, index, value_type::WideText,
                                                         text.c_str(), 0, create ? 1 : 0)
                                 : work_.SetValueByIndex(subject.key, index, value_type::U32,
                                                         &value, 4, create ? 1 : 0);
    // A listed index is overwritten in place under its old name, whether or not create was set.
    if (index < listed.size()) {
        if (ExpectStatus(status, 0, "SetValueByIndex")) {
            report_.model.SetValue(subject.path, listed[index], stored);
            ++report_.valuesWritten;
        }
    } else if (!create) {
        ExpectStatus(status, ERR_INDEX_OUT_OF_RANGE, "SetValueByIndex past the end");
    } else if (ExpectStatus(status, 0, "SetValueByIndex creating")) {
        // The GUID in the new name cannot be foretold, so the name is found as the one difference
        // between the listings before and after the call.
        std::vector<std::string> added;
        for (const std::string& name : ListedValues(subject.path)) {
            if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
                added.push_back(name);
            }
        }
        // The digits are the number of values before the call, not the index: with three values,
        // index 4 also creates "0003__...". The name is looked at only when exactly one value was
        // added.
        if (Expect(added.size() == 1 && GeneratedNameCount(added[0]) == listed.size(),
                   "SetValueByIndex created " + std::to_string(added.size()) +
                       " values: " + (added.empty() ? std::string() : added[0]))) {
            report_.model.SetValue(subject.path, added[0], stored);
            ++report_.valuesWritten;
        }
    }
    CheckKey(subject.path);
}

void Worker::DeleteValue() {
    const Subject subject = PickSubject(true);
    const Name& name = PickValueName(subject.path);
    Note(subject.path + " \"" + name.utf8 + "\"");
    const bool exists = report_.model.Values(subject.path).contains(name.utf8);
    // A missing value is reported with the same status as a missing key. That expected failure
    // enters the branch too, where RemoveValue finds nothing and changes nothing.
    if (ExpectStatus(work_.DeleteValue(subject.key, name.ansi.c_str()),
                     exists ? 0 : ERR_KEY_NOT_FOUND, "DeleteValue")) {
        report_.model.RemoveValue(subject.path, name.utf8);
    }
    CheckKey(subject.path);
}

void Worker::DeleteValueByIndex() {
    const Subject subject = PickSubject(true);
    // The names are listed before the call, because the deletion moves later values down and the
    // index would then name another one.
    const std::vector<std::string> listed = ListedValues(subject.path);
    const auto index = random_.Below(static_cast<uint32_t>(listed.size() + 1));
    Note(subject.path + " [" + std::to_string(index) + "]");
    const Status status = work_.DeleteValueByIndex(subject.key, index);
    if (index >= listed.size()) {
        ExpectStatus(status, PastTheEnd(index), "DeleteValueByIndex past the end");
    } else if (ExpectStatus(status, 0, "DeleteValueByIndex")) {
        report_.model.RemoveValue(subject.path, listed[index]);
    }
    CheckKey(subject.path);
}

// Deletes a key by relative path with all its sub-keys, whereas DeleteKeyByIndex removes only a
// leaf.
void Worker::DeleteKey() {
    const Subject subject = PickSubject(true);
    const std::string target = PickTarget(subject.path, random_.Percent(80));
    if (target.empty()) {
        return;
    }
    Note(target);
    const bool exists = report_.model.HasKey(target);
    // Windows keeps a deleted key until its last handle is closed, and held_ would go on offering
    // keys that no longer exist. The handles therefore go before the deletion.
    CloseHeldAtOrBelow(target);
    const std::string name = AnsiFromUtf8(RelativeTo(target, subject.path));
    if (ExpectStatus(work_.DeleteKey(subject.key, name.c_str()), exists ? 0 : ERR_KEY_NOT_FOUND,
                     "DeleteKey")) {
        report_.model.RemoveTree(target);
    }
    // Both ends are checked: the target, which must now be gone, and the parent that listed it.
    CheckKey(target);
    CheckKey(ParentOf(target));
}

void Worker::DeleteKeyByIndex() {
    const Subject subject = PickSubject(true);
    const std::vector<std::string> listed = ListedKeys(subject.path);
    const auto index = random_.Below(static_cast<uint32_t>(listed.size() + 1));
    Note(subject.path + " [" + std::to_string(index) + "]");
    if (index >= listed.size()) {
        ExpectStatus(work_.DeleteKeyByIndex(subject.key, index), PastTheEnd(index),
                     "DeleteKeyByIndex past the end");
        return;
    }
    const std::string target = JoinPath(subject.path, listed[index]);
    // The registry removes only a key without sub-keys; it refuses the others as access denied.
    const bool leaf = report_.model.Children(target).empty();
    // A key with sub-keys is expected to survive the call, so the handles at and below it stay
    // open.
    if (leaf) {
        CloseHeldAtOrBelow(target);
    }
    // The expected refusal also counts as a match, so leaf is tested again; without it the model
    // would drop a tree that still exists.
    if (ExpectStatus(work_.DeleteKeyByIndex(subject.key, index), leaf ? 0 : ERR_ACCESS_DENIED,
                     "DeleteKeyByIndex") &&
        leaf) {
        report_.model.RemoveTree(target);
    }
    CheckKey(subject.path);
}

// Tries one of the seven changing calls on the read-only object. Each must return ERR_READ_ONLY
// whatever the key holds, even if the value, sub-key or index named does not exist.
void Worker::ReadOnlyRefusal() {
    const Subject subject = PickSubject(false);
    const uint32_t call = random_.Below(7);
    Note(subject.path + " call " + std::to_string(call));
    const HKEY key = subject.key;
    const uint32_t value = 1;
    const char* name = ValueNameSet()[0].ansi.c_str();
    Status status = 0;
    switch (call) {
        case 0:
            status = readOnly_.SetValue(key, name, value_type::U32, &value, 4);
            break;
        case 1:
            status = readOnly_.SetValueByIndex(key, 0, value_type::U32, &value, 4, 1);
            break;
        case 2:
            status = readOnly_.DeleteValue(key, name);
            break;
        case 3:
            status = readOnly_.DeleteValueByIndex(key, 0);
            break;
        case 4:
            status = readOnly_.DeleteKey(key, KeyNameSet()[0].ansi.c_str());
            break;
        case 5:
            status = readOnly_.DeleteKeyByIndex(key, 0);
            break;
        default:
            // Draw 6 lands here. Clean takes no key and aims at the object's whole tree, not at
            // the subject.
            status = readOnly_.Clean();
            break;
    }
    ExpectStatus(status, ERR_READ_ONLY, "a read-only object's refusal");
    // The right status is not enough: the key must also still match the model.
    CheckKey(subject.path);
}

// Empties the whole work area, so that later steps build it up again from its root key.
void Worker::CleanWork() {
    // This takes in handles to the work key itself as well as to those below it, so held_ has none
    // left in the area when its keys go.
    CloseHeldAtOrBelow(workPath_);
    if (ExpectStatus(work_.Clean(), 0, "Clean")) {
        // The model keeps the work key, as work_ still has it for its root.
        report_.model.Clean(workPath_);
    }
    CheckKey(workPath_);
}

}  // namespace win32_reg::test::stress
