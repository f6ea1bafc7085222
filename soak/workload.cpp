#include "soak/workload.h"

#include <cstring>
#include <span>
#include <utility>

#include "frame/host/system.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/ansi_text.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/host_object.h"

namespace win32_reg::soak {

// The same path as in RootText, which spells it for the module. The two must agree, or
// RemoveSoakTree would miss the keys the objects work on.
const wchar_t* const SOAK_ROOT = L"Software\\win32_reg_tests\\soak";

// A tree that is not there counts as removed, so this can run before the first soak as well as
// after one.
bool RemoveSoakTree() {
    const LSTATUS result = RegDeleteTreeW(HKEY_CURRENT_USER, SOAK_ROOT);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

namespace {

using tessel::RegistryObject;
using tessel::Status;

// The module's root path text of a key below the soak's root.
std::string RootText(const std::string& below) {
    return "hkcu\\Software\\win32_reg_tests\\soak\\" + below;
}

// Those of the texts that the ANSI code page holds.
std::vector<std::string> AnsiTexts(std::initializer_list<std::wstring_view> texts) {
    // Texts the code page cannot hold are dropped, so the list may be shorter than the input or
    // empty. Start checks for empty lists before anything is picked from them.
    std::vector<std::string> held;
    for (std::wstring_view text : texts) {
        if (std::optional<std::string> ansi = test::AnsiOf(text)) {
            held.push_back(std::move(*ansi));
        }
    }
    return held;
}

// Open and OpenByIndex close a key first when the pool is this full, so it does not grow past six.
constexpr size_t POOL_KEYS = 6;
// The scratch key is cleaned once it holds this many values with generated names.
constexpr uint32_t SCRATCH_VALUES = 12;
// Caller buffers: mostly large enough, now and then too small or none.
constexpr uint32_t CAPACITIES[] = {512, 512, 512, 512, 64, 16, 4, 0};

// The kinds of operations, in the order of the tallies.
enum Kind : size_t {
    // These values index tallies_, which the constructor fills from Operations(). Both lists have
    // 18 entries in the same order, and a kind added to one needs the same position in the other,
    // or calls are counted under the wrong name.
    OPEN,
    OPEN_BY_INDEX,
    CLOSE,
    WRITE,
    WRITE_BY_INDEX,
    READ,
    READ_BY_INDEX,
    VALUE_NAME,
    KEY_NAME_BY_INDEX,
    KEY_NAME,
    COUNTS,
    REMOVE_VALUE,
    REMOVE_KEY,
    CLEAN,
    COPY,
    CHANGE_ROOT,
    LIFECYCLE,
    PROPERTIES,
};

}  // namespace

// The mix, by weight, in the order of Kind: reads and writes most, then opening and closing
// keys, enumerating and counting; deletions, root changes and objects made and closed now and
// then, copies rarely (a copy of a key with its sub-keys makes a hundred registry calls).
const std::vector<Workload::Operation>& Workload::Operations() {
    // The weights add up to 1000, so 200 for GetValue means one step in five. The distribution
    // normalises them, so changing one weight does not require adjusting the rest.
    static const std::vector<Operation> operations = {
        {"OpenKey", 90, &Workload::Open},
        {"OpenKeyByIndex", 30, &Workload::OpenByIndex},
        {"CloseKey", 90, &Workload::Close},
        {"SetValue", 200, &Workload::Write},
        {"SetValueByIndex", 30, &Workload::WriteByIndex},
        {"GetValue", 200, &Workload::Read},
        {"GetValueByIndex", 50, &Workload::ReadByIndex},
        {"GetValueNameByIndex", 50, &Workload::ValueName},
        {"GetKeyNameByIndex", 50, &Workload::KeyNameByIndex},
        {"GetKeyName", 20, &Workload::KeyName},
        {"GetKeyCount, GetValueCount", 60, &Workload::Counts},
        {"DeleteValue(ByIndex)", 40, &Workload::RemoveValue},
        {"DeleteKey(ByIndex)", 12, &Workload::RemoveKey},
        {"Clean", 5, &Workload::CleanScratch},
        {"CopyKey(ByName)", 3, &Workload::Copy},
        {"SetRootStr, SetRootKey", 20, &Workload::ChangeRoot},
        {"object made, ready, closed", 10, &Workload::Lifecycle},
        {"properties", 40, &Workload::Properties},
    };
    return operations;
}

// The seed fixes the sequence of draws. Adding, dropping or moving a draw anywhere in the
// operations shifts the later choices, so a run with the same seed then takes another course.
Workload::Workload(tessel::Host& host, uint32_t seed) : host_(host), random_(seed) {
    std::vector<double> weights;
    for (const Operation& operation : Operations()) {
        weights.push_back(operation.weight);
    }
    pick_ = std::discrete_distribution<size_t>(weights.begin(), weights.end());
    for (const Operation& operation : Operations()) {
        tallies_.push_back({operation.name});
    }
    topNames_ = AnsiTexts({L"Alpha", L"Grüße", L"Äpfel", L"naïve", L"Zeta-ß"});
    subNames_ = AnsiTexts({L"eins", L"zwei-é", L"Drei"});
    valueNames_ =
        AnsiTexts({L"Zahl", L"Größe", L"Text", L"wert-ä", L"Bin", L"Wide-é", L"Objekt", L"Puffer"});
    static constexpr std::wstring_view TEXTS[] = {L"Grüße", L"naïve café", L"x", L"Ölfaß und Größe",
                                                  L""};
    for (std::wstring_view text : TEXTS) {
        if (std::optional<std::string> ansi = test::AnsiOf(text)) {
            // Both forms are added together, so one index finds the same text in texts_ and
            // wideTexts_. Write relies on this when it picks a single index for either form.
            texts_.push_back(std::move(*ansi));
            // Copied unit by unit, which loses nothing because wchar_t has 16 bits on Windows.
            wideTexts_.emplace_back(text.begin(), text.end());
        }
    }
    // Must be at least the largest entry of CAPACITIES, since the reads pass those numbers as the
    // room available here.
    buffer_.resize(512);
}

Workload::~Workload() {
    Stop();
}

std::optional<std::string> Workload::Start() {
    // Pick needs at least one element, so an empty list has to stop the run here.
    if (topNames_.empty() || subNames_.empty() || valueNames_.empty() || texts_.empty()) {
        return "the ANSI code page holds none of the names";
    }
    struct Made {
        RegistryObject* object;
        std::string root;
        bool writable;
    };
    const Made made[] = {
        {&writer_, RootText("tree"), true},
        {&reader_, RootText("tree"), false},
        {&copies_, RootText("copies"), true},
        {&scratch_, RootText("scratch"), true},
        {&roaming_, RootText("tree\\" + topNames_[0]), true},
    };
    // An object reaches its member only after all four steps have succeeded. The chain of
    // conditions stops at the first failure, and the objects stored before it stay in their
    // members for Stop to close.
    for (const Made& m : made) {
        auto [status, object] = RegistryObject::Create(host_);
        if (Failed(status) || Failed(object.SetReadOnly(!m.writable)) ||
            Failed(object.SetRootPoint(m.root)) || Failed(object.Ready())) {
            return "cannot make an object ready on " + m.root;
        }
        *m.object = std::move(object);
    }
    return std::nullopt;
}

// The drawn number is an index into Operations(), whose member pointer is then called on this
// object.
uint32_t Workload::Step() {
    return (this->*Operations()[pick_(random_)].run)();
}

// With six keys in the pool this makes nine calls: six closes, an open and a close for the roaming
// root, and SetRootStr.
uint32_t Workload::Settle() {
    uint32_t calls = 0;
    while (!pool_.empty()) {
        calls += MakeRoom();
    }
    // The roaming object's first root exists again (a deletion may have taken it) and is its
    // root once more; a key given to it with SetRootKey is closed on the way.
    HKEY key = nullptr;
    // The last argument asks for the key to be created if it is missing. Only its existence
    // matters, so the handle is closed again at once.
    Note(OPEN, writer_.OpenKey(&key, nullptr, topNames_[0].c_str(), 1));
    ++calls;
    if (key != nullptr) {
        Note(CLOSE, writer_.CloseKey(key));
        ++calls;
    }
    Note(CHANGE_ROOT, roaming_.SetRootStr(RootText("tree\\" + topNames_[0]).c_str(), 1));
    roamingDepth_ = 1;
    return calls + 1;
}

// Also run by the destructor. Pool keys go before the objects, because a key is closed through the
// object that opened it.
void Workload::Stop() {
    if (writer_) {
        Settle();
    }
    pool_.clear();
    // The reverse of the order in which Start made them.
    for (RegistryObject* object : {&roaming_, &scratch_, &copies_, &reader_, &writer_}) {
        object->Close();
    }
}

void Workload::Note(size_t kind, Status status) {
    ++tallies_[kind].calls;
    tallies_[kind].failures += Failed(status) ? 1 : 0;
}

// The distribution includes both bounds, so the result lies in 0 to count - 1. A count of 0 would
// wrap the upper bound to the largest size_t.
size_t Workload::Pick(size_t count) {
    return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
}

// Pick(100) gives 0 to 99, so Chance(70) holds for the 70 values 0 to 69.
bool Workload::Chance(uint32_t percent) {
    return Pick(100) < percent;
}

const std::string& Workload::TopName() {
    return topNames_[Pick(topNames_.size())];
}

const std::string& Workload::SubName() {
    return subNames_[Pick(subNames_.size())];
}

const std::string& Workload::ValueNameText() {
    return valueNames_[Pick(valueNames_.size())];
}

// About half the time a pool key is used, otherwise an object's root key. When writing, a pool key
// of the read-only object is passed over and the choice falls through to the root keys. The handle
// returned is borrowed from the pool, so it must be used before the pool changes.
Workload::Target Workload::PickTarget(bool writing) {
    if (!pool_.empty() && Chance(50)) {
        const PoolKey& entry = pool_[Pick(pool_.size())];
        if (!writing || entry.owner != &reader_) {
            return {entry.owner, entry.key.get()};
        }
    }
    if (writing) {
        // Now and then the read-only object, which refuses.
        const size_t which = Pick(100);
        // 0 to 59 gives the writer, 60 to 96 the roaming object and 97 to 99 the reader.
        return {which < 60 ? &writer_ : which < 97 ? &roaming_ : &reader_, nullptr};
    }
    const size_t which = Pick(3);
    return {which == 0 ? &reader_ : which == 1 ? &writer_ : &roaming_, nullptr};
}

// The pool must not be empty. Taking the entry out before the call leaves no closed key behind in
// the pool.
uint32_t Workload::MakeRoom() {
    PoolKey entry = std::move(pool_.front());
    pool_.erase(pool_.begin());
    // release() gives up ownership before CloseKey gets the handle, so the key is not closed a
    // second time when the entry goes out of scope.
    Note(CLOSE, entry.owner->CloseKey(entry.key.release()));
    return 1;
}

uint32_t Workload::Open() {
    // Room is made before a parent is chosen; the other way round, the parent could be the very
    // key that gets closed.
    uint32_t calls = pool_.size() >= POOL_KEYS ? MakeRoom() : 0;
    const RegistryObject* owner = Chance(50) ? &writer_ : &reader_;
    HKEY parent = nullptr;
    int depth = 1;
    std::string name = TopName();
    // Each first-level key of the same owner gets an even chance to be the parent. With two of
    // them, the first is taken half the time, the second a quarter, and otherwise the key is
    // opened below the root. Second-level keys are never parents, which keeps the tree two levels
    // deep.
    for (const PoolKey& entry : pool_) {
        if (entry.owner == owner && entry.depth == 1 && Chance(50)) {
            parent = entry.key.get();
            depth = 2;
            name = SubName();
            break;
        }
    }
    // Only the writer asks for creation, and only half the time. Otherwise a name that does not
    // exist gives a failed open, which is tallied like any other.
    const uint32_t create = owner == &writer_ && Chance(50) ? 1 : 0;
    HKEY key = nullptr;
    Note(OPEN, owner->OpenKey(&key, parent, name.c_str(), create));
    if (key != nullptr) {
        pool_.push_back({owner, tessel::ClientKey(*owner, key), depth});
    }
    return calls + 1;
}

uint32_t Workload::OpenByIndex() {
    uint32_t calls = pool_.size() >= POOL_KEYS ? MakeRoom() : 0;
    const RegistryObject* owner = Chance(50) ? &writer_ : &reader_;
    // An index equal to the pool's size means that no parent was found.
    size_t parent = pool_.size();
    for (size_t i = 0; i < pool_.size(); ++i) {
        if (pool_[i].owner == owner && pool_[i].depth == 1 && Chance(40)) {
            parent = i;
            break;
        }
    }
    HKEY key = nullptr;
    if (parent == pool_.size()) {
        // Below the root, one index past the keys now and then.
        Note(OPEN_BY_INDEX,
             owner->OpenKeyByIndex(&key, nullptr, static_cast<uint32_t>(Pick(7)), 0));
        if (key != nullptr) {
            pool_.push_back({owner, tessel::ClientKey(*owner, key), 1});
        }
        return calls + 1;
    }
    // Asks the module to close the parent as part of the same call.
    const uint32_t closeParent = Chance(50) ? 1 : 0;
    Note(OPEN_BY_INDEX, owner->OpenKeyByIndex(&key, pool_[parent].key.get(),
                                              static_cast<uint32_t>(Pick(4)), closeParent));
    // When no key comes back, the pool stays as it is and the parent entry keeps its handle, even
    // if closing it was requested.
    if (key != nullptr) {
        if (closeParent != 0) {
            // The module closed the parent: the new key takes its place.
            pool_[parent].key.release();
            // The old handle was released just before, so this assignment has nothing left to
            // close. The pool keeps its size.
            pool_[parent] = {owner, tessel::ClientKey(*owner, key), 2};
        } else {
            pool_.push_back({owner, tessel::ClientKey(*owner, key), 2});
        }
    }
    return calls + 1;
}

uint32_t Workload::Close() {
    if (pool_.empty()) {
        // CloseKey refuses the object's own root key.
        Note(CLOSE, writer_.CloseKey(writer_.RootHandle().value));
        // Reading RootHandle is the second call; it is counted here but not in a tally.
        return 2;
    }
    // MakeRoom takes the front entry, so a random one is swapped there first. The former front
    // entry moves into the gap, and from then on the pool is not strictly ordered by age.
    std::swap(pool_[Pick(pool_.size())], pool_.front());
    return MakeRoom();
}

// The name, number, bytes and text are drawn before the switch, whether or not the chosen case
// uses them. The sixteen cases are equally likely.
uint32_t Workload::Write() {
    const Target target = PickTarget(true);
    const std::string& name = ValueNameText();
    const uint32_t number = static_cast<uint32_t>(random_());
    uint8_t bytes[24];
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(random_());
    }
    // Makes and tallies one SetValue and returns 1, so that most cases can return its result
    // directly.
    auto put = [&](uint32_t type, const void* data, uint32_t size) {
        Note(WRITE, target.object->SetValue(target.key, name.c_str(), type, data, size));
        return 1u;
    };
    const size_t text = Pick(texts_.size());
    switch (Pick(16)) {
        case 0:
            return put(4, &number, 4);
        case 1:
            return put(2, bytes, 1);
        case 2:
            return put(3, bytes, 2);
        case 3:
            return put(7, bytes, 1);
        case 4:
            return put(17, bytes, 2);
        case 5:
            return put(6, bytes, Chance(50) ? 1 : 4);
        case 6:
            return put(12, bytes, 8);
        case 7:
            return put(5, bytes, 8);
        case 8:
            // Pick(25) gives 0 to 24, which covers an empty value and the whole array.
            return put(value_type::Bytes, bytes, static_cast<uint32_t>(Pick(sizeof bytes + 1)));
        case 9:
            return put(51, bytes, 24);
        case 10:
            // The size includes the terminator, so "x" is passed as 2 bytes.
            return put(value_type::AnsiText, texts_[text].c_str(),
                       static_cast<uint32_t>(texts_[text].size() + 1));
        case 11:
            // The size is in bytes and includes the two-byte terminator, so "x" is passed as 4.
            return put(value_type::WideText, wideTexts_[text].c_str(),
                       static_cast<uint32_t>(2 * wideTexts_[text].size() + 2));
        case 12: {
            tessel::HostObject string(host_, host_.CreateString(wideTexts_[text]));
            // The record points at a host string, with both numbers zero; the plain record in the
            // next case fills them in. The string object outlives the call because it is destroyed
            // at the end of this scope.
            const TextRecord holder{string.get(), 0, 0};
            return put(value_type::StringObject, &holder, 0);
        }
        case 13: {
            // A plain record: the characters in a block of the root object's heap.
            const std::u16string& wide = wideTexts_[text];
            const auto size = static_cast<uint32_t>(2 * wide.size() + 2);
            void* block = nullptr;
            // Without the block no registry call is made, so nothing is tallied and 0 is returned.
            if (Failed(tessel::SysMemAlloc(host_.root(), &block, size))) {
                return 0;
            }
            std::memcpy(block, wide.c_str(), size);
            // The length is in characters without the terminator, the size in bytes with it: for
            // "x" these are 1 and 4.
            const TextRecord record{block, static_cast<uint32_t>(wide.size()), size};
            put(value_type::StringObject, &record, 0);
            // The block still belongs to this code after the call, so it is freed whatever the
            // status was, and on the heap it came from.
            tessel::SysMemFree(host_.root(), block);
            return 1;
        }
        case 14: {
            tessel::HostObject sample(
                host_, host_.CreateSample(std::as_bytes(std::span(bytes, Pick(sizeof bytes)))));
            return put(value_type::Serialized, sample.get(), 0);
        }
        default: {
            tessel::BufferObject buffer(host_.root(), tessel::BufferObject::Kind::Inline256);
            const auto size = static_cast<uint32_t>(Pick(sizeof bytes + 1));
            // When no pointer comes back the copy is skipped, and the buffer is passed to SetValue
            // all the same.
            if (uint8_t* data = buffer.EnsureSize(size); data != nullptr) {
                std::memcpy(data, bytes, size);
            }
            return put(value_type::Buffer, buffer.get(), 0);
        }
    }
}

uint32_t Workload::WriteByIndex() {
    const uint32_t number = static_cast<uint32_t>(random_());
    if (Chance(50)) {
        // A value with a generated name, in the scratch key, which is cleaned when full.
        uint32_t count = 0;
        Note(COUNTS, scratch_.GetValueCount(&count, nullptr));
        // The number of values drives the cleaning. With 11 values the write below makes the
        // twelfth, and the next step that comes here finds 12 and cleans instead of writing.
        if (count >= SCRATCH_VALUES) {
            Note(CLEAN, scratch_.Clean());
            return 2;
        }
        // The count serves as the index, one past the last value. If counting failed, it is still
        // 0.
        Note(WRITE_BY_INDEX, scratch_.SetValueByIndex(nullptr, count, 4, &number, 4, 1));
        return 2;
    }
    const Target target = PickTarget(true);
    // Indexes 0 to 8 against at most eight fixed value names, so some point past the end. The last
    // argument is 0 here, where the scratch write passes 1, which keeps generated names out of the
    // tree.
    Note(WRITE_BY_INDEX, target.object->SetValueByIndex(target.key, static_cast<uint32_t>(Pick(9)),
                                                        4, &number, 4, 0));
    return 1;
}

uint32_t Workload::Read() {
    const Target target = PickTarget(false);
    const std::string& name = ValueNameText();
    // Half the draws give the full 512 bytes and one in eight gives none.
    const uint32_t capacity = CAPACITIES[Pick(std::size(CAPACITIES))];
    uint32_t size = 0;
    auto get = [&](uint32_t requested, void* into, uint32_t room) {
        // A fresh copy for each call, because GetValue takes the type by address.
        uint32_t type = requested;
        Note(READ, target.object->GetValue(&size, target.key, name.c_str(), &type, into, room));
        return 1u;
    };
    switch (Pick(9)) {
        case 0:
            return get(value_type::Bytes, buffer_.data(), capacity);
        case 1: {
            static constexpr uint32_t REQUESTED[] = {value_type::Default, value_type::Bytes,
                                                     value_type::AnsiText, value_type::WideText};
            // No buffer and no room, so the call can only report on the value, not deliver its
            // data.
            return get(REQUESTED[Pick(std::size(REQUESTED))], nullptr, 0);
        }
        case 2:
            return get(value_type::AnsiText, buffer_.data(), capacity);
        case 3:
            return get(value_type::WideText, buffer_.data(), capacity);
        case 4:
            // No type argument: the default request.
            Note(READ, target.object->GetValue(&size, target.key, name.c_str(), nullptr,
                                               buffer_.data(), capacity));
            return 1;
        case 5: {
            // A record whose block of the root object's heap the read may grow.
            void* block = nullptr;
            if (Failed(tessel::SysMemAlloc(host_.root(), &block, 4))) {
                return 0;
            }
            // Four bytes hold two UTF-16 units, so nearly any text needs a larger block.
            TextRecord record{block, 0, 4};
            get(value_type::StringObject, &record, 0);
            // Frees the pointer now in the record, not the one first allocated, because growing
            // may have moved the block. Using the old pointer could free it twice and leak the new
            // one.
            tessel::SysMemFree(host_.root(), record.text);
            return 1;
        }
        case 6: {
            tessel::HostObject string(host_, host_.CreateString());
            TextRecord holder{string.get(), 0, 0};
            return get(value_type::StringObject, &holder, 0);
        }
        case 7: {
            tessel::HostObject sample(host_, host_.CreateSample());
            return get(value_type::Serialized, sample.get(), 0);
        }
        default: {
            tessel::BufferObject buffer(host_.root());
            return get(value_type::Buffer, buffer.get(), 0);
        }
    }
}

uint32_t Workload::ReadByIndex() {
    const Target target = PickTarget(false);
    static constexpr uint32_t REQUESTED[] = {value_type::Bytes, value_type::AnsiText,
                                             value_type::WideText};
    uint32_t type = REQUESTED[Pick(std::size(REQUESTED))];
    uint32_t size = 0;
    Note(READ_BY_INDEX,
         target.object->GetValueByIndex(&size, target.key, static_cast<uint32_t>(Pick(8)), &type,
                                        buffer_.data(), CAPACITIES[Pick(std::size(CAPACITIES))]));
    return 1;
}

uint32_t Workload::ValueName() {
    const Target target = PickTarget(false);
    const uint32_t capacity = CAPACITIES[Pick(std::size(CAPACITIES))];
    uint32_t size = 0;
    // With a capacity of 0 a null pointer is passed too, so this also covers calls without a
    // buffer.
    Note(VALUE_NAME,
         target.object->GetValueNameByIndex(
             &size, target.key, static_cast<uint32_t>(Pick(8)),
             capacity == 0 ? nullptr : reinterpret_cast<char*>(buffer_.data()), capacity));
    return 1;
}

uint32_t Workload::KeyNameByIndex() {
    const Target target = PickTarget(false);
    const uint32_t capacity = CAPACITIES[Pick(std::size(CAPACITIES))];
    uint32_t size = 0;
    Note(KEY_NAME_BY_INDEX,
         target.object->GetKeyNameByIndex(
             &size, target.key, static_cast<uint32_t>(Pick(4)),
             capacity == 0 ? nullptr : reinterpret_cast<char*>(buffer_.data()), capacity));
    return 1;
}

uint32_t Workload::KeyName() {
    const Target target = PickTarget(false);
    const uint32_t capacity = CAPACITIES[Pick(std::size(CAPACITIES))];
    uint32_t size = 0;
    Note(KEY_NAME,
         target.object->GetKeyName(
             &size, target.key, capacity == 0 ? nullptr : reinterpret_cast<char*>(buffer_.data()),
             capacity));
    return 1;
}

uint32_t Workload::Counts() {
    const Target target = PickTarget(false);
    uint32_t count = 0;
    Note(COUNTS, Chance(50) ? target.object->GetKeyCount(&count, target.key)
                            : target.object->GetValueCount(&count, target.key));
    return 1;
}

uint32_t Workload::RemoveValue() {
    const Target target = PickTarget(true);
    // By name the value may be absent already; by index 0 to 8 the position may be past the last
    // value. Both failures are expected.
    Note(REMOVE_VALUE, Chance(70) ? target.object->DeleteValue(target.key, ValueNameText().c_str())
                                  : target.object->DeleteValueByIndex(
                                        target.key, static_cast<uint32_t>(Pick(9))));
    return 1;
}

uint32_t Workload::RemoveKey() {
    // Keys of the pool below a deleted one stay open, on a deleted key, until they close.
    const PoolKey* parent = nullptr;
    // Takes the first first-level key of the writer. The pointer stays valid because this method
    // does not change the pool.
    for (const PoolKey& entry : pool_) {
        if (entry.owner == &writer_ && entry.depth == 1) {
            parent = &entry;
            break;
        }
    }
    const size_t which = Pick(3);
    // A third of the deletions strike directly below the root, or all of them when the writer has
    // no first-level key open. The others remove a sub-key through the open parent.
    if (which == 0 || parent == nullptr) {
        Note(REMOVE_KEY, Chance(70)
                             ? writer_.DeleteKey(nullptr, TopName().c_str())
                             : writer_.DeleteKeyByIndex(nullptr, static_cast<uint32_t>(Pick(6))));
    } else if (which == 1) {
        Note(REMOVE_KEY, writer_.DeleteKey(parent->key.get(), SubName().c_str()));
    } else {
        Note(REMOVE_KEY,
             writer_.DeleteKeyByIndex(parent->key.get(), static_cast<uint32_t>(Pick(4))));
    }
    return 1;
}

uint32_t Workload::CleanScratch() {
    // Cleaning the copies now and then stops their key from only ever filling up.
    Note(CLEAN, (Chance(50) ? scratch_ : copies_).Clean());
    return 1;
}

uint32_t Workload::Copy() {
    // Each first-level key of the reader gets an even chance to be the source; if none is taken,
    // the copy goes by name. The source is always the read-only object and the destination always
    // copies_.
    for (const PoolKey& entry : pool_) {
        if (entry.owner == &reader_ && entry.depth == 1 && Chance(50)) {
            Note(COPY, reader_.CopyKey(entry.key.get(), copies_.get(), nullptr));
            return 1;
        }
    }
    Note(COPY, reader_.CopyKeyByName(TopName().c_str(), copies_.get()));
    return 1;
}

uint32_t Workload::ChangeRoot() {
    // From the second level the only way is back to a first-level root, so the root never sinks
    // deeper. From the first level, half the calls pick another root by path and half go down by
    // one.
    if (roamingDepth_ == 2 || Chance(50)) {
        // Closes the root it replaces, a key given with SetRootKey too.
        Note(CHANGE_ROOT, roaming_.SetRootStr(RootText("tree\\" + TopName()).c_str(), 1));
        roamingDepth_ = 1;
        return 1;
    }
    HKEY key = nullptr;
    Note(OPEN, roaming_.OpenKey(&key, nullptr, SubName().c_str(), 1));
    if (key == nullptr) {
        return 1;
    }
    // On success the object takes over the key, so it is not closed here. It goes when a later
    // SetRootStr replaces the root.
    const Status status = roaming_.SetRootKey(key, 1);
    Note(CHANGE_ROOT, status);
    if (Failed(status)) {
        // A refused key still belongs to this code, so it is closed at once. That makes three
        // calls: open, SetRootKey and CloseKey.
        Note(CLOSE, roaming_.CloseKey(key));
        return 3;
    }
    roamingDepth_ = 2;
    return 2;
}

uint32_t Workload::Lifecycle() {
    auto [status, object] = RegistryObject::Create(host_);
    Note(LIFECYCLE, status);
    if (Failed(status)) {
        return 1;
    }
    uint32_t calls = 1;
    // Counts and tallies without stopping, so later calls run even after an earlier one failed.
    auto note = [&](Status s) {
        Note(LIFECYCLE, s);
        ++calls;
    };
    if (Chance(50)) {
        note(object.SetRootPoint(RootText("tree\\" + TopName())));
        note(object.Ready());
        uint32_t count = 0;
        note(object.GetValueCount(&count, nullptr));
    } else {
        // Ready with PROP_CLEAN empties the scratch key.
        note(object.SetReadOnly(false));
        // The same key that scratch_ works on, so its values may vanish between two of that
        // object's steps. WriteByIndex copes because it counts afresh each time.
        note(object.SetRootPoint(RootText("scratch")));
        note(object.SetClean(1));
        note(object.Ready());
    }
    // Closed explicitly, so that the call and its status are counted instead of being left to the
    // destructor. The first branch makes five calls in all, the second six.
    note(object.Close());
    return calls;
}

uint32_t Workload::Properties() {
    const RegistryObject* objects[] = {&writer_, &reader_, &roaming_, &copies_, &scratch_};
    // Chosen evenly among the five long-lived objects. These operations only read, so they leave
    // the state of the workload alone.
    const RegistryObject& object = *objects[Pick(std::size(objects))];
    switch (Pick(4)) {
        case 0:
            Note(PROPERTIES, object.LastWinError().status);
            return 1;
        case 1:
            // The size, then the text.
            Note(PROPERTIES, object.RootPoint().status);
            // Two calls are reported, but the tally records just the one status that comes back.
            return 2;
        case 2:
            Note(PROPERTIES, object.RootHandle().status);
            return 1;
        default:
            Note(PROPERTIES, object.MaxValueSize().status);
            return 1;
    }
}

}  // namespace win32_reg::soak
