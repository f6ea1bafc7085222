// The tree every thread works on at once. No thread can know what it holds, so each call
// must succeed or fail as a race with the others allows, every name handed out must be one
// that some thread gave, and every value read must be one whole content (stress_content.h).
#include <cstring>

#include "frame/status.h"
#include "registry/interface.h"
#include "stress/stress_worker.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"

namespace win32_reg::test::stress {

namespace {

using tessel::BufferObject;
using tessel::HostObject;
using tessel::Object;
using tessel::Status;

// Reads into this buffer do not allow ERR_BUFFER_TOO_SMALL as an outcome, so it must stay larger
// than the largest value SharedWrite can store.
constexpr uint32_t READ_BUFFER = 4096;
constexpr uint32_t NAME_BUFFER = 300;
// Bounds each listing in SharedEnumerate to the indices 0 to 5, however many entries the key has.
constexpr uint32_t LISTED = 6;

// The key under the handle was deleted, as the test program's own query finds.
bool KeyDeleted(HKEY key) {
    return RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr) == ERROR_KEY_DELETED;
}

}  // namespace

// Draws one of 17 paths: the top of the tree with 15 percent, otherwise one of the first four
// names, and half the time one of the next three below it. With so few paths the threads keep
// meeting on the same keys. The name set must have at least seven entries.
std::string Worker::PickSharedPath() {
    const std::vector<Name>& names = KeyNameSet();
    if (random_.Percent(15)) {
        return {};
    }
    std::string path = names[random_.Below(4)].utf8;
    if (random_.Percent(50)) {
        path = JoinPath(path, names[4 + random_.Below(3)].utf8);
    }
    return path;
}

// Has two kinds of "no handle". An empty optional means that no key was opened and the caller must
// stop; a null handle inside the optional is a success, the top of the shared tree, which the
// calls address with a null key. Callers therefore test has_value() and not the handle.
std::optional<HKEY> Worker::OpenShared(const std::string& path, bool create) {
    if (path.empty()) {
        return nullptr;
    }
    HKEY key = nullptr;
    const Status status =
        shared_.OpenKey(&key, nullptr, AnsiFromUtf8(path).c_str(), create ? 1 : 0);
    const bool allowed =
        create ? ExpectRace(status, {0, WARN_KEY_CREATED}, shared_, "OpenKey creating")
               : ExpectRace(status, {0, ERR_KEY_NOT_FOUND}, shared_, "OpenKey");
    // An allowed status may still be a refusal: a key that another thread has deleted is no
    // failure of the test, but it leaves nothing to work on.
    if (!allowed || status < 0) {
        return std::nullopt;
    }
    return key;
}

// Every path that got a key from OpenShared must end here, because the test finds any handle left
// open at the end. The null handle of the tree's top was never opened and is skipped.
void Worker::CloseShared(HKEY key) {
    if (key != nullptr) {
        ExpectStatus(shared_.CloseKey(key), 0, "CloseKey");
    }
}

// Takes the bytes apart according to their type and looks for the stamp that the writing thread
// put into the content. A wrong length, a missing terminator or a mix of two writes leaves the
// stamp empty, and so does a type without a case here; all of these are reported the same way.
void Worker::CheckStamped(uint32_t type, const uint8_t* data, uint32_t size,
                          std::string_view what) {
    std::optional<Stamp> stamp;
    switch (type) {
        case value_type::U32: {
            uint32_t dword = 0;
            if (size == 4) {
                std::memcpy(&dword, data, 4);
                stamp = StampOfDword(dword);
            }
            break;
        }
        case value_type::Bytes:
            stamp = StampOfBytes({data, size});
            break;
        case value_type::AnsiText:
            // The size counts the terminator, which must be there and is cut off before the stamp
            // is looked for.
            if (size > 0 && data[size - 1] == 0) {
                stamp = StampOfText(WideFromAnsi({reinterpret_cast<const char*>(data), size - 1}));
            }
            break;
        case value_type::WideText:
            // A text of 12 characters must arrive as 26 bytes: 13 units, the last of them the
            // terminator. The bytes are copied into a wstring because `data` need not be aligned
            // for wchar_t.
            if (size >= 2 && size % 2 == 0) {
                std::wstring text(size / 2, L'\0');
                std::memcpy(text.data(), data, size);
                if (text.back() == L'\0') {
                    text.pop_back();
                    stamp = StampOfText(text);
                }
            }
            break;
        default:
            break;
    }
    if (!stamp.has_value()) {
        Fail(std::string(what) + ": a value of type " + std::to_string(type) + " and " +
             std::to_string(size) + " bytes that no thread wrote whole");
    } else if (stamp->thread == thread_ && (stamp->sequence & 0xFFFFFF) > (sequence_ & 0xFFFFFF)) {
        Fail(std::string(what) + ": a stamp this thread has not written yet");
    }
}

// Each operation draws all its numbers before its first call: what the calls answer depends on
// the other threads, and the thread's own sequence must not.
void Worker::SharedWrite() {
    const std::string path = PickSharedPath();
    const Name& name = random_.Pick(std::span(ValueNameSet()));
    // The number is used up even if the open or the write is refused later, so the numbering does
    // not depend on the other threads. Gaps in the logged numbers are normal.
    const Stamp stamp{thread_, ++sequence_};
    const uint32_t kind = random_.Below(6);
    const bool byIndex = random_.Percent(10);
    const uint32_t index = random_.Below(10);
    const bool create = random_.Percent(30);
    const uint32_t length = 10 + random_.Below(60);
    // Drawn for every kind, though only kinds 0 and 4 use it, so that each kind takes the same
    // count of random numbers.
    const uint32_t payload = random_.Below(kind == 0 ? 200 : 600);
    const auto bufferKind = static_cast<BufferObject::Kind>(random_.Below(3));
    Note(path + (byIndex ? " [" + std::to_string(index) + "]" : " \"" + name.utf8 + "\"") +
         " kind " + std::to_string(kind));
    const std::optional<HKEY> key = OpenShared(path, true);
    if (!key.has_value()) {
        return;
    }
    // Sends the same content either to a named value or to whatever value stands at the index.
    // Only the indexed call takes the create flag. The object kinds pass a size of 0, as the
    // object knows its own length.
    auto set = [&](uint32_t type, const void* data, uint32_t size) {
        return byIndex ? shared_.SetValueByIndex(*key, index, type, data, size, create ? 1 : 0)
                       : shared_.SetValue(*key, name.ansi.c_str(), type, data, size);
    };
    const std::wstring text = StampedText(stamp, length);
    const std::u16string text16(text.begin(), text.end());
    // Kinds 1, 2 and 3 hand over the same text as ANSI, as wide text and as a string object, and
    // all must leave this one wide value. The other kinds replace it below.
    StoredValue stored = WideValue(text16);
    Status status = 0;
    switch (kind) {
        case 0: {
            const Bytes bytes = StampedBytes(stamp, payload);
            status = set(value_type::Bytes, bytes.data(), static_cast<uint32_t>(bytes.size()));
            stored = BinaryValue(bytes);
            break;
        }
        case 1: {
            const std::string ansi = AnsiFromWide(text);
            status =
                set(value_type::AnsiText, ansi.c_str(), static_cast<uint32_t>(ansi.size() + 1));
            break;
        }
        case 2:
            status = set(value_type::WideText, text.c_str(),
                         static_cast<uint32_t>((text.size() + 1) * sizeof(wchar_t)));
            break;
        case 3: {
            HostObject string(run_.host, run_.host.CreateString(text16));
            const Object handle = string.get();
            status = set(value_type::StringObject, &handle, 0);
            break;
        }
        case 4: {
            const Bytes bytes = StampedBytes(stamp, payload);
            BufferObject buffer(shared_.get(), bufferKind);
            uint8_t* data = buffer.EnsureSize(static_cast<uint32_t>(bytes.size()));
            if (Expect(data != nullptr, "a buffer object's storage")) {
                std::memcpy(data, bytes.data(), bytes.size());
                // The size is set by hand after the copy: it tells how many bytes of the storage
                // are content.
                buffer->size = static_cast<uint32_t>(bytes.size());
                status = set(value_type::Buffer, buffer.get(), 0);
            }
            // A buffer object must leave the same binary value as the plain bytes of kind 0.
            stored = BinaryValue(bytes);
            break;
        }
        default: {
            const uint32_t dword = StampedDword(stamp);
            status = set(value_type::U32, &dword, 4);
            stored = DwordValue(dword);
            break;
        }
    }
    // A write by name makes the value if it is missing, so "not found" is no listed outcome for
    // it. An index can miss, because other threads add and delete values meanwhile.
    const bool allowed = byIndex
                             ? ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE},
                                          shared_, "SetValueByIndex")
                             : ExpectRace(status, {0}, shared_, "SetValue");
    // SharedTreeIsWhole accepts a surviving value only if it finds its write in this log, so each
    // write that succeeded must be entered. Entries whose value was later overwritten or deleted
    // do no harm. An indexed write leaves the name empty, since the thread cannot know which value
    // it hit.
    if (allowed && status == 0) {
        report_.sharedLog.push_back({path, byIndex ? std::string() : name.utf8, stamp, stored});
        ++report_.sharedWrites;
        ++report_.valuesWritten;
    }
    CloseShared(*key);
}

// Reads one value in one of five ways: as raw bytes of whatever type is stored, as wide text, into
// a string object, into a buffer object, or by index. Whatever succeeds goes through CheckStamped,
// so that a value caught halfway between two writes shows up in each of them.
void Worker::SharedRead() {
    const std::string path = PickSharedPath();
    const Name& name = random_.Pick(std::span(ValueNameSet()));
    const uint32_t form = random_.Below(5);
    const auto bufferKind = static_cast<BufferObject::Kind>(random_.Below(3));
    const uint32_t index = random_.Below(8);
    Note(path + " \"" + name.utf8 + "\" form " + std::to_string(form));
    const std::optional<HKEY> key = OpenShared(path, false);
    if (!key.has_value()) {
        return;
    }
    uint8_t data[READ_BUFFER];
    uint32_t size = 0;
    switch (form) {
        case 0:
        case 1: {
            // The type goes in as a request and comes back as what the call delivered;
            // CheckStamped must get the latter.
            uint32_t type = form == 0 ? value_type::Default : value_type::WideText;
            const Status status =
                shared_.GetValue(&size, *key, name.ansi.c_str(), &type, data, READ_BUFFER);
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_TYPE_MISMATCH}, shared_,
                           "GetValue") &&
                status == 0) {
                CheckStamped(type, data, size, "GetValue");
            }
            break;
        }
        case 2: {
            // The string starts with a text that no thread writes, so a call that reports success
            // without replacing it is caught.
            HostObject string(run_.host, run_.host.CreateString(u"old"));
            TextRecord record{string.get(), 0, 0};
            uint32_t type = value_type::StringObject;
            const Status status =
                shared_.GetValue(&size, *key, name.ansi.c_str(), &type, &record, 0);
            // The object forms also allow ERR_BUFFER_TOO_SMALL, as another thread may put a longer
            // value in place during the call.
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_TYPE_MISMATCH, ERR_BUFFER_TOO_SMALL},
                           shared_, "GetValue into a string") &&
                status == 0) {
                const std::u16string text = run_.host.StringText(string.get());
                std::wstring wide(text.begin(), text.end());
                // StringText gives the text without its terminator, but CheckStamped expects the
                // stored form, which ends with one.
                wide.push_back(L'\0');
                CheckStamped(value_type::WideText, reinterpret_cast<const uint8_t*>(wide.data()),
                             static_cast<uint32_t>(wide.size() * sizeof(wchar_t)),
                             "GetValue into a string");
            }
            break;
        }
        case 3: {
            BufferObject buffer(shared_.get(), bufferKind);
            uint32_t type = value_type::Buffer;
            const Status status =
                shared_.GetValue(&size, *key, name.ansi.c_str(), &type, buffer.get(), 0);
            // A type mismatch is not allowed here: a buffer must take every stored type, and
            // `type` then tells how its bytes are to be read.
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_BUFFER_TOO_SMALL}, shared_,
                           "GetValue into a buffer") &&
                status == 0) {
                const std::span<const std::byte> bytes = buffer.bytes();
                CheckStamped(type, reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<uint32_t>(bytes.size()), "GetValue into a buffer");
            }
            break;
        }
        default: {
            uint32_t type = value_type::Default;
            const Status status =
                shared_.GetValueByIndex(&size, *key, index, &type, data, READ_BUFFER);
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE}, shared_,
                           "GetValueByIndex") &&
                status == 0) {
                CheckStamped(type, data, size, "GetValueByIndex");
            }
            break;
        }
    }
    CloseShared(*key);
}

void Worker::SharedEnumerate() {
    const std::string path = PickSharedPath();
    Note(path);
    const std::optional<HKEY> key = OpenShared(path, false);
    if (!key.has_value()) {
        return;
    }
    char name[NAME_BUFFER];
    uint32_t size = 0;
    uint32_t count = 0;
    if (ExpectRace(shared_.GetKeyCount(&count, *key), {0}, shared_, "GetKeyCount")) {
        // Goes one index past the count on purpose, so that the end of the list is asked for too:
        // a count of 2 asks for 0, 1 and 2, and a count of 9 stops after 5. The count may be out
        // of date by then, so any index may be refused.
        for (uint32_t i = 0; i <= count && i < LISTED; ++i) {
            const Status status = shared_.GetKeyNameByIndex(&size, *key, i, name, NAME_BUFFER);
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE}, shared_,
                           "GetKeyNameByIndex") &&
                status == 0) {
                Expect(HoldsAnsi(KeyNameSet(), name), std::string("a sub-key named ") + name);
            }
        }
    }
    if (ExpectRace(shared_.GetValueCount(&count, *key), {0}, shared_, "GetValueCount")) {
        for (uint32_t i = 0; i <= count && i < LISTED; ++i) {
            Status status = shared_.GetValueNameByIndex(&size, *key, i, name, NAME_BUFFER);
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE}, shared_,
                           "GetValueNameByIndex") &&
                status == 0) {
                // Besides the names of the set, generated ones are valid: SetValueByIndex names a
                // value itself when it creates one.
                Expect(HoldsAnsi(ValueNameSet(), name) || GeneratedNameCount(name).has_value(),
                       std::string("a value named ") + name);
            }
            uint8_t data[READ_BUFFER];
            uint32_t type = value_type::Default;
            // Another thread may shift the list between the two calls, so this can be a different
            // value from the one just named. Name and content are each checked alone and must not
            // be compared with each other.
            status = shared_.GetValueByIndex(&size, *key, i, &type, data, READ_BUFFER);
            if (ExpectRace(status, {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE}, shared_,
                           "GetValueByIndex") &&
                status == 0) {
                CheckStamped(type, data, size, "GetValueByIndex");
            }
        }
    }
    // The top of the tree has no handle and no last path part to compare with.
    if (*key != nullptr) {
        // The native key query fails on a key deleted under the handle, and the module leaves
        // no Windows code for that: the handle itself must tell that its key is gone.
        const Status status = shared_.GetKeyName(&size, *key, name, NAME_BUFFER);
        if (status == ERR_UNEXPECTED && KeyDeleted(*key)) {
            ++report_.sharedRefusals;
        } else if (ExpectRace(status, {0}, shared_, "GetKeyName") && status == 0) {
            Expect(Utf8FromAnsi(name) == LastOf(path), std::string("the key is named ") + name);
        }
    }
    CloseShared(*key);
}

void Worker::SharedDelete() {
    const std::string path = PickSharedPath();
    const uint32_t kind = random_.Below(4);
    const uint32_t index = random_.Below(6);
    const Name& name = random_.Pick(std::span(ValueNameSet()));
    Note(path + " kind " + std::to_string(kind) + " [" + std::to_string(index) + "] \"" +
         name.utf8 + "\"");
    if (kind == 2) {
        // Deleting the empty path would aim at the shared tree's own top, which must outlive the
        // run because the test opens it at the end. The return comes after all draws and the note,
        // so the thread's sequence stays the same.
        if (path.empty()) {
            return;
        }
        // Needs no open key, as the path is taken from the top. Windows refuses to delete a key
        // that has sub-keys, and another thread may add one at that moment, hence
        // ERR_ACCESS_DENIED.
        ExpectRace(shared_.DeleteKey(nullptr, AnsiFromUtf8(path).c_str()),
                   {0, ERR_KEY_NOT_FOUND, ERR_ACCESS_DENIED}, shared_, "DeleteKey");
        return;
    }
    const std::optional<HKEY> key = OpenShared(path, false);
    if (!key.has_value()) {
        return;
    }
    switch (kind) {
        case 0:
            ExpectRace(shared_.DeleteValue(*key, name.ansi.c_str()), {0, ERR_KEY_NOT_FOUND},
                       shared_, "DeleteValue");
            break;
        case 1:
            ExpectRace(shared_.DeleteValueByIndex(*key, index),
                       {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE}, shared_,
                       "DeleteValueByIndex");
            break;
        default:
            // Narrows the index to 0 to 2, because keys have few children: at most four below the
            // top and three below each of those. An index of 5 becomes 2.
            ExpectRace(shared_.DeleteKeyByIndex(*key, index % 3),
                       {0, ERR_KEY_NOT_FOUND, ERR_INDEX_OUT_OF_RANGE, ERR_ACCESS_DENIED}, shared_,
                       "DeleteKeyByIndex");
            break;
    }
    CloseShared(*key);
}

void Worker::SharedClean() {
    // Takes no path and draws no random number. Other threads may add or delete keys while it
    // runs, so it allows the same refusals as DeleteKey.
    ExpectRace(shared_.Clean(), {0, ERR_KEY_NOT_FOUND, ERR_ACCESS_DENIED}, shared_, "Clean");
}

}  // namespace win32_reg::test::stress
