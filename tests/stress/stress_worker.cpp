/*
 * Runs one thread's part of the stress run. The constructor builds the thread's registry areas and
 * enters the same content in a model; Work then leads the thread through setup, first calls, drawn
 * operations and closing, with barriers in between. The Pick methods choose keys and value names
 * from the model and the held handles, and the Check methods compare the registry with the model.
 * A failed check does not stop the thread: it goes into the report with the text in current_ and
 * the few operations before it, so that text must be set before any check runs.
 */
#include "stress/stress_worker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/program_run.h"
#include "support/wide_names.h"
#include "tessel/status_name.h"

namespace win32_reg::test::stress {

namespace {

constexpr size_t RECENT = 6;
// Only this many failures keep their text; the failure count goes on rising beyond it.
constexpr size_t FIRST_FAILURES = 5;
constexpr size_t HELD_KEYS = 5;
constexpr LONG KEY_DELETED = ERROR_KEY_DELETED;

// The buffer has room to spare: "0x", eight digits and the terminator take 11 of the 16 bytes. A
// status without a name is shown by its number alone.
std::string StatusText(tessel::Status status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(status));
    const std::string_view name = tessel::StatusName(status);
    return name.empty() ? std::string(text) : std::string(name) + " (" + text + ")";
}

// The thread's starting tree, below its work area.
Tree StartingTree(int thread) {
    const auto& keys = KeyNameSet();
    const auto& values = ValueNameSet();
    return {
        {"",
         {{values[3].utf8, DwordValue(static_cast<uint32_t>(thread))},
          {values[1].utf8, WideValue(u"Grüße")}}},
        {keys[0].utf8, {{values[0].utf8, BinaryValue(Pattern(24))}}},
        {JoinPath(keys[0].utf8, keys[1].utf8), {}},
        {keys[2].utf8, {{values[5].utf8, WideValue(u"naïve café")}}},
    };
}

// A method called through the object's own table, as a peer object calls it (the module's copy
// calls its destination so): no host lock lines the threads up on their way in.
template <class Fn, class... A>
tessel::Status CallThroughTable(const tessel::RegistryObject& object, int position, A... args) {
    // The object pointer goes in first and the other arguments convert to the parameter types of
    // Fn, so Fn must state the exact signature of the method at that position.
    return tessel::TableEntry<Fn>(object.get()->methods, position)(object.get(), args...);
}

// One kind of operation and how often it is drawn, per mille.
struct Operation {
    const char* kind;
    // Operate draws below the sum of all weights, so a weight is a share of that sum: the table
    // there adds up to 939, and GetValue gets 110 draws in 939.
    uint32_t weight;
    void (Worker::*run)();
};

}  // namespace

// The generator is seeded from the run's seed and the thread number alone, so each thread has its
// own stream and the same seed gives it again. The inboxes form a ring: the last thread's next
// inbox is number 0. Both inboxes are references into run, which must outlive the worker.
Worker::Worker(Run& run, int thread, Report& report)
    : run_(run),
      thread_(thread),
      report_(report),
      random_(run.seed * 0x100000001B3ull + static_cast<uint64_t>(thread) * 0x9E3779B97F4A7C15ull),
      workPath_(WorkArea(thread)),
      copiesPath_(CopiesArea(thread)),
      outboxPath_(OutboxArea(thread)),
      inbox_(run.inboxes[static_cast<size_t>(thread)]),
      nextInbox_(run.inboxes[static_cast<size_t>((thread + 1) % THREADS)]) {
    // The areas, made with the test program's own calls before any thread starts.
    const Tree start = StartingTree(thread);
    BuildTree(CreateKey(run.top, workPath_).get(), start);
    // Every worker asks for the shared area, so all but the first find it already there.
    for (const std::string& area : {copiesPath_, outboxPath_, std::string(SHARED_AREA)}) {
        CreateKey(run.top, area);
    }
    // The model must start with exactly what BuildTree wrote, or the first comparison would fail.
    // The empty path stands for the work area itself.
    for (const auto& [path, values] : start) {
        const std::string key = PathBelow(workPath_, path.utf8());
        report_.model.AddKey(key);
        for (const auto& [name, value] : values) {
            report_.model.SetValue(key, name.utf8(), value);
        }
    }
    // These two areas start empty. The shared area is not entered, because other threads change it
    // too.
    report_.model.AddKey(copiesPath_);
    report_.model.AddKey(outboxPath_);
    report_.areas = {workPath_, copiesPath_, outboxPath_};
    copiesRootPath_ = copiesPath_;
    copiesRootText_ = run.topPath + "\\" + copiesPath_;
}

// No failure leads to an early return here: a thread that skipped a barrier would leave the others
// waiting at it.
void Worker::Work() {
    if (RegOpenKeyExW(run_.top, WideFromUtf8(copiesPath_).c_str(), 0, KEY_ALL_ACCESS,
                      copiesTop_.Out()) != ERROR_SUCCESS) {
        Fail("cannot open the copies area");
    }
    run_.start.ArriveAndWait();
    MakeObjects();
    run_.cold.ArriveAndSpin();
    FirstCalls();
    run_.ready.ArriveAndWait();
    // One thread alone writes these baselines, since run_ belongs to all threads. The barrier
    // above puts every thread's first calls before them.
    if (thread_ == 0) {
        run_.versionCallsAtStart = run_.interposer.Calls("GetVersion");
        run_.ansiReadsAtStart = run_.interposer.Calls("RegQueryValueExA");
        run_.wideReadsAtStart = run_.interposer.Calls("RegQueryValueExW");
    }
    ReadyObjects();
    run_.readied.ArriveAndWait();
    // The clock starts after one barrier and stops before the next, so neither the setup nor the
    // wait for slower threads counts as operating time.
    const auto began = std::chrono::steady_clock::now();
    Operate();
    report_.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // No thread may close its objects while another still operates, because the preceding thread
    // in the ring can reach this thread's inbox object.
    run_.done.ArriveAndWait();
    CloseEverything();
    copiesTop_.reset();
}

Worker::RegistryObject Worker::MakeObject(bool writable) {
    auto [status, object] = RegistryObject::Create(run_.host);
    ExpectStatus(status, 0, "Create");
    if (status >= 0) {
        ExpectStatus(object.SetReadOnly(!writable), 0, "SetReadOnly");
    }
    // The move is needed: object is a structured binding, which a return statement does not move
    // by itself. A failed creation is already reported, and the object is handed back all the
    // same.
    return std::move(object);
}

void Worker::MakeObjects() {
    Phase("make objects");
    work_ = MakeObject(true);
    readOnly_ = MakeObject(false);
    copies_ = MakeObject(true);
    shared_ = MakeObject(true);
    // This one lives in the run, where the preceding thread finds it as its nextInbox_. The
    // barriers that follow make sure it is in place before that thread uses it.
    inbox_.object = MakeObject(true);
}

// The first method calls of every thread come together, each right after a barrier: a wide
// read asks for the OS family at once, SetRootStr of a predefined hive's key traces at once
// (the module resolves the host's trace function on first use).
void Worker::FirstCalls() {
    using GetValueFn =
        Status (*)(tessel::Object, uint32_t*, HKEY, const char*, uint32_t*, void*, uint32_t);
    using SetRootStrFn = Status (*)(tessel::Object, const char*, uint32_t);
    Phase("first calls");
    uint8_t data[16];
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::WideText;
    // No such value may exist under HKEY_CURRENT_USER, since the check wants exactly the "not
    // found" status.
    ExpectStatus(CallThroughTable<GetValueFn>(work_, method_pos::GetValue, &size, HKEY_CURRENT_USER,
                                              "win32_reg stress: no such value", &type,
                                              static_cast<void*>(data), uint32_t{sizeof data}),
                 ERR_KEY_NOT_FOUND, "GetValue of a missing value");
    run_.traced.ArriveAndSpin();
    // This root is provisional: ReadyObjects points work_ at the thread's own area before it calls
    // Ready.
    ExpectStatus(CallThroughTable<SetRootStrFn>(work_, method_pos::SetRootStr, "hklm\\Software",
                                                uint32_t{0}),
                 0, "SetRootStr hklm\\Software");
    ++report_.setRootStrCalls;
}

void Worker::ReadyObjects() {
    Phase("ready objects");
    const std::pair<const RegistryObject*, std::string> objects[] = {
        {&work_, workPath_},
        {&readOnly_, workPath_},
        {&copies_, copiesPath_},
        {&shared_, SHARED_AREA},
        {&inbox_.object, InboxArea(thread_)},
    };
    for (const auto& [object, area] : objects) {
        ExpectStatus(object->SetRootStr(RootText(area).c_str(), 1), 0, "SetRootStr " + area);
        ++report_.setRootStrCalls;
    }
    char name[300];
    uint32_t size = UNTOUCHED;
    // Asked before Ready on purpose of the order here: work_ must list the sub-keys from the root
    // path alone.
    ExpectStatus(work_.GetKeyNameByIndex(&size, nullptr, 0, name, sizeof name), 0,
                 "GetKeyNameByIndex 0");
    const std::vector<std::string> listed = ListedKeys(workPath_);
    // The object gives ANSI bytes and the listing UTF-8, so the name is converted first. The test
    // for an empty listing keeps listed[0] valid.
    Expect(!listed.empty() && Utf8FromAnsi(name) == listed[0], "the first sub-key's name");
    for (const auto& [object, area] : objects) {
        ExpectStatus(object->Ready(), 0, "Ready " + area);
        auto [status, text] = object->RootPoint();
        // The expected path lacks the "hkcu\" that RootText puts in front of the path given to
        // SetRootStr.
        Expect(status == 0 && text == run_.topPath + "\\" + area, "root path " + text);
    }
}

void Worker::Operate() {
    static const Operation operations[] = {
        {"OpenKey", 60, &Worker::OpenKeyByName},
        {"OpenKeyByIndex", 30, &Worker::OpenKeyByIndex},
        {"CloseKey", 40, &Worker::CloseKey},
        {"GetValue", 110, &Worker::ReadValue},
        {"GetValueByIndex", 40, &Worker::ReadValueByIndex},
        {"GetValueNameByIndex", 25, &Worker::ValueNameByIndex},
        {"GetKeyNameByIndex", 25, &Worker::KeyNameByIndex},
        {"GetKeyName", 20, &Worker::KeyName},
        {"GetKeyCount/GetValueCount", 25, &Worker::Counts},
        {"SetValue", 110, &Worker::WriteValue},
        {"SetValueByIndex", 30, &Worker::WriteValueByIndex},
        {"DeleteValue", 30, &Worker::DeleteValue},
        {"DeleteValueByIndex", 20, &Worker::DeleteValueByIndex},
        {"DeleteKey", 20, &Worker::DeleteKey},
        {"DeleteKeyByIndex", 15, &Worker::DeleteKeyByIndex},
        {"read-only refusal", 15, &Worker::ReadOnlyRefusal},
        {"Clean work", 2, &Worker::CleanWork},
        {"copy into copies", 20, &Worker::CopyIntoCopies},
        {"copy into next inbox", 15, &Worker::CopyIntoNextInbox},
        {"read inbox", 10, &Worker::ReadInbox},
        {"root change", 25, &Worker::ChangeCopiesRoot},
        {"Clean copies", 5, &Worker::CleanCopies},
        {"shared write", 90, &Worker::SharedWrite},
        {"shared read", 80, &Worker::SharedRead},
        {"shared enumerate", 40, &Worker::SharedEnumerate},
        {"shared delete", 35, &Worker::SharedDelete},
        {"shared Clean", 2, &Worker::SharedClean},
    };
    uint32_t total = 0;
    for (const Operation& operation : operations) {
        total += operation.weight;
    }
    const auto deadline = std::chrono::steady_clock::now() + TIME_BUDGET;
    const uint32_t limit = OperationLimit();
    // Both limits are tested only between operations, so a slow one may run past the deadline. How
    // many operations fit can therefore differ between runs with the same seed.
    while (operation_ < limit && std::chrono::steady_clock::now() < deadline) {
        // Counted before Begin, so operations are numbered from 1 and 0 marks the steps before
        // them.
        ++operation_;
        uint32_t draw = random_.Below(total);
        // Walks the table, taking off each weight passed. A draw of 75 is not below 60, becomes
        // 15, and 15 is below 30, so OpenKeyByIndex runs. As the draw is below the total, one
        // entry always matches.
        for (const Operation& operation : operations) {
            if (draw < operation.weight) {
                Begin(operation.kind);
                (this->*operation.run)();
                break;
            }
            draw -= operation.weight;
        }
    }
    report_.operations = operation_;
}

void Worker::CloseEverything() {
    Phase("close");
    // Held keys are closed through work_, so this has to come before work_ itself is closed.
    for (const Held& held : held_) {
        ExpectStatus(work_.CloseKey(held.key), 0, "CloseKey of a held key");
    }
    held_.clear();
    // Read before Close, while the object still has its root. Under RootOwner::Caller the thread
    // closes that handle itself, after the object that used it and through work_, which is still
    // open.
    const HKEY adopted =
        copiesRootOwner_ == RootOwner::Caller ? copies_.RootHandle().value : nullptr;
    ExpectStatus(copies_.Close(), 0, "Close copies");
    if (adopted != nullptr) {
        ExpectStatus(work_.CloseKey(adopted), 0, "CloseKey of the adopted root");
    }
    for (RegistryObject* object : {&work_, &readOnly_, &shared_, &inbox_.object}) {
        ExpectStatus(object->Close(), 0, "Close");
    }
}

// --- Bookkeeping -------------------------------------------------------------------------------

void Worker::Begin(std::string kind) {
    // operation_ is already the new number while current_ still describes the step before. At
    // operation 1 the text of the "ready objects" phase is hashed, at operation 2 the full text of
    // operation 1 with its notes.
    if (operation_ > 0 && operation_ <= HASHED_OPERATIONS) {
        for (char c : current_) {
            // One FNV-1a step per byte. The cast keeps a negative char of a non-ASCII name from
            // spreading its sign into the upper bits.
            report_.sequenceHash =
                (report_.sequenceHash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
        }
    }
    if (!current_.empty()) {
        recent_.push_back(std::move(current_));
        if (recent_.size() > RECENT) {
            recent_.pop_front();
        }
    }
    current_ = "t" + std::to_string(thread_) + " #" + std::to_string(operation_) + " " + kind;
    // Moving kind must come last, as the description above still needs it.
    ++report_.byKind[std::move(kind)];
}

// Only replaces the description: unlike Begin, it neither hashes the old text nor moves it to
// recent_.
void Worker::Phase(const char* name) {
    current_ = "t" + std::to_string(thread_) + " " + name;
}

// The added text enters the sequence hash at the next Begin, so changing what an operation notes
// changes the hash.
void Worker::Note(const std::string& detail) {
    current_ += " " + detail;
}

// Records and returns, without throwing. A caller whose next steps depend on the failed check has
// to leave by itself.
void Worker::Fail(const std::string& what) {
    ++report_.failures;
    if (report_.firstFailures.size() < FIRST_FAILURES) {
        report_.firstFailures.push_back(
            {thread_, operation_, current_ + ": " + what, {recent_.begin(), recent_.end()}});
    }
}

bool Worker::Expect(bool ok, const std::string& what) {
    if (!ok) {
        Fail(what);
    }
    return ok;
}

// The match is exact: a success with a warning, such as WARN_KEY_CREATED, fails where 0 is
// expected.
bool Worker::ExpectStatus(Status actual, Status expected, std::string_view what) {
    if (actual == expected) {
        return true;
    }
    Fail(std::string(what) + ": " + StatusText(actual) + ", expected " + StatusText(expected));
    return false;
}

// The Windows error is read from the object, so a status has to be checked before the next call on
// that object.
bool Worker::ExpectRace(Status actual, std::initializer_list<Status> allowed,
                        const RegistryObject& object, std::string_view what) {
    for (Status status : allowed) {
        if (actual == status) {
            // Zero and WARN_KEY_CREATED are successes; any other allowed status is counted as a
            // refusal that another thread caused.
            if (status != 0 && status != WARN_KEY_CREATED) {
                ++report_.sharedRefusals;
            }
            return true;
        }
    }
    if (actual == ERR_UNEXPECTED && object.LastWinError().value == KEY_DELETED) {
        ++report_.sharedRefusals;
        return true;
    }
    Fail(std::string(what) + ": " + StatusText(actual) + ", Windows error " +
         std::to_string(object.LastWinError().value) + ", which no race explains");
    return false;
}

std::string Worker::RootText(const std::string& area) const {
    return "hkcu\\" + run_.topPath + "\\" + area;
}

std::vector<std::string> Worker::ListedKeys(const std::string& path) {
    std::vector<std::string> names;
    RegKey key = OpenKey(run_.top, path);
    for (const std::wstring& name : WideSubKeyNames(key.get())) {
        names.push_back(Utf8FromWide(name));
    }
    return names;
}

std::vector<std::string> Worker::ListedValues(const std::string& path) {
    std::vector<std::string> names;
    RegKey key = OpenKey(run_.top, path);
    for (const std::wstring& name : WideValueNames(key.get())) {
        names.push_back(Utf8FromWide(name));
    }
    return names;
}

// Covers one key: its values and the names of its direct sub-keys. A key that the model lacks must
// be missing from the registry too.
void Worker::CheckKey(const std::string& path) {
    const Model& model = report_.model;
    if (!model.HasKey(path)) {
        Expect(!WideKeyExists(run_.top, WideFromUtf8(path)), "key " + path + " is still there");
        return;
    }
    RegKey key = OpenKey(run_.top, path);
    if (!Expect(static_cast<bool>(key), "key " + path + " is missing")) {
        return;
    }
    KeyValues values;
    for (const std::wstring& wide : WideValueNames(key.get())) {
        const std::string name = Utf8FromWide(wide);
        // A value that is listed but cannot be read is left out, so it shows up below as a
        // difference from the model.
        if (std::optional<StoredValue> value = ReadStored(key.get(), name)) {
            values.emplace(name, std::move(*value));
        }
    }
    if (values != model.Values(path)) {
        // SameTree adds its own verdict, and the Fail after it records the mismatch even if
        // SameTree takes both sides as equal.
        Expect(SameTree({{path, model.Values(path)}}, {{path, values}}), "values of " + path);
        Fail("values of " + path + " differ from the model");
    }
    // Sets are compared, so the order in which the registry lists the sub-keys does not matter.
    std::set<std::string> listed;
    for (const std::wstring& name : WideSubKeyNames(key.get())) {
        listed.insert(Utf8FromWide(name));
    }
    const std::vector<std::string> children = model.Children(path);
    Expect(listed == std::set<std::string>(children.begin(), children.end()),
           "sub-keys of " + path + " differ from the model");
}

// Compares the whole subtree, where CheckKey stops at the direct sub-keys. The key must exist: if
// it is gone, that is a failure even when the model lacks it too.
void Worker::CheckTree(const std::string& path) {
    RegKey key = OpenKey(run_.top, path);
    if (!Expect(static_cast<bool>(key), "key " + path + " is missing")) {
        return;
    }
    const ::testing::AssertionResult same = SameTree(report_.model.Part(path), Snapshot(key.get()));
    Expect(static_cast<bool>(same), "tree " + path + ": " + same.message());
}

// --- Choices -------------------------------------------------------------------------------------

Worker::Subject Worker::PickSubject(bool writing) {
    // Writing always goes through work_, since readOnly_ is set to refuse it; reads use either
    // object.
    const RegistryObject* object = writing || random_.Percent(50) ? &work_ : &readOnly_;
    std::vector<const Held*> usable;
    for (const Held& held : held_) {
        if (held.writable || !writing) {
            usable.push_back(&held);
        }
    }
    if (usable.empty() || random_.Percent(40)) {
        return {object, nullptr, workPath_};
    }
    // The subject carries a bare handle that Hold or CloseHeldAtOrBelow may close, so it must not
    // be used after either has closed it.
    const Held& held = *usable[random_.Below(static_cast<uint32_t>(usable.size()))];
    return {object, held.key, held.path};
}

std::string Worker::PickTarget(const std::string& base, bool existing) {
    constexpr size_t MAX_KEYS = 24;
    constexpr size_t MAX_DEPTH = 3;
    const std::vector<std::string> below = report_.model.KeysBelow(base);
    if (below.empty()) {
        return {};
    }
    // KeysBelow gives the base first, and it is skipped here. The empty test above keeps begin() +
    // 1 in range.
    const std::vector<std::string> candidates(below.begin() + 1, below.end());
    // The limit counts the whole work area, itself included, whatever the base is. Once 24 keys
    // are there, only existing ones are returned.
    const bool full = report_.model.KeysBelow(workPath_).size() >= MAX_KEYS;
    if (!candidates.empty() && (existing || full || random_.Percent(55))) {
        return candidates[random_.Below(static_cast<uint32_t>(candidates.size()))];
    }
    if (existing || full) {
        return {};
    }
    std::vector<std::string> parents;
    for (const std::string& path : below) {
        // Depth is the number of backslashes beyond those of the work path. A key two levels down
        // can be a parent and gives a child at level 3; a key at level 3 cannot. The signed cast
        // keeps a negative difference from wrapping.
        if (std::count(path.begin(), path.end(), '\\') -
                std::count(workPath_.begin(), workPath_.end(), '\\') <
            static_cast<std::ptrdiff_t>(MAX_DEPTH)) {
            parents.push_back(path);
        }
    }
    if (parents.empty()) {
        return {};
    }
    const std::string& parent = parents[random_.Below(static_cast<uint32_t>(parents.size()))];
    // The drawn name may already exist under this parent, so the result is not certain to be a new
    // key.
    return JoinPath(parent, std::string(random_.Pick(std::span(KeyNameSet())).utf8));
}

const Name& Worker::PickValueName(const std::string& path) {
    constexpr size_t MAX_VALUES = 8;
    const KeyValues& values = report_.model.Values(path);
    // From 8 values on, only existing names are drawn, so writes replace values instead of adding
    // more. If none of the key's names is in the set, the pick falls through to the whole set.
    if (!values.empty() && (values.size() >= MAX_VALUES || random_.Percent(50))) {
        // An existing name, drawn among the names of the set in the set's order.
        std::vector<const Name*> existing;
        for (const Name& name : ValueNameSet()) {
            if (values.contains(name.utf8)) {
                existing.push_back(&name);
            }
        }
        if (!existing.empty()) {
            return *existing[random_.Below(static_cast<uint32_t>(existing.size()))];
        }
    }
    return random_.Pick(std::span(ValueNameSet()));
}

// Takes over the duty to close the key. The path must not refer to an entry of held_, because the
// erase below shifts the entries before the path is copied.
void Worker::Hold(HKEY key, const std::string& path, bool writable) {
    if (held_.size() >= HELD_KEYS) {
        ExpectStatus(work_.CloseKey(held_.front().key), 0, "CloseKey of the oldest held key");
        held_.erase(held_.begin());
    }
    held_.push_back({key, path, writable});
}

// Run before a deletion, so that no held handle is left on a deleted key, where later calls would
// fail with ERROR_KEY_DELETED.
void Worker::CloseHeldAtOrBelow(const std::string& path) {
    for (auto it = held_.begin(); it != held_.end();) {
        if (IsAtOrBelow(it->path, path)) {
            ExpectStatus(work_.CloseKey(it->key), 0, "CloseKey before a deletion");
            // erase returns the entry after the removed one, so only the other branch steps
            // forward.
            it = held_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace win32_reg::test::stress
