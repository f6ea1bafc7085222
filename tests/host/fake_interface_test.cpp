// Objects of a registered interface: a small interface made here, registered through the
// root table as a plug-in registers, with every kind of property row.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/host/tables.h"
#include "frame/status.h"
#include "tessel/host.h"

namespace {

using namespace tessel;
using namespace win32_reg;

// The leak test looks for the text "interface 77", so a new value here has to be changed there
// too.
constexpr uint32_t IID_FAKE = 77;
constexpr uint32_t IID_BARE = 78;  // no lifecycle, no properties

// The host gets just sizeof(FakeRecord) at registration, so no constructor runs and the members
// must make sense when zeroed. The field rows reach into it by offsetof. The size test also relies
// on counter following flag directly.
struct FakeRecord {
    int32_t flag;
    // Number of Add calls on this object. It can be read raw through ID_FIELD_READ_ONLY and
    // doubled through ID_GETTER_ONLY.
    uint32_t counter;
    void* block;  // allocated at OnCreate, freed at OnClose unless leaking
    // Holds at most 15 characters and the terminating NUL. A zeroed record reads as the empty
    // name.
    char name[16];
};

// What the fake interface's functions saw and are told to do.
struct Log {
    // Counts entries into OnCreate, including those that go on to fail.
    int creates = 0;
    int readies = 0;
    int closes = 0;
    // A failure status here makes OnCreate stop before it allocates.
    Status createStatus = 0;
    Status readyStatus = 0;
    bool leakAtClose = false;
    // The arguments of the latest NameGetter call, whichever object it was for.
    Object getterObject = nullptr;
    uint32_t getterId = 0;
    uint32_t getterSize = 0;
};
// Global because the callbacks are plain functions with no context argument. All objects of all
// hosts share it, so SetUp must reset it before each test.
Log g_log;

// Leaves the object owning one 32-byte block, or none on failure. The allocation's status becomes
// its own, so a failed allocation is a failed create.
Status OnCreate(Object o) {
    ++g_log.creates;
    auto* record = static_cast<FakeRecord*>(o->data);
    record->flag = 1;
    if (Failed(g_log.createStatus)) {
        // Returns before the allocation, because OnClose, which frees the block, does not run
        // after a failed create.
        return g_log.createStatus;
    }
    return SysMemAlloc(o, &record->block, 32);
}
Status OnReady(Object) {
    ++g_log.readies;
    return g_log.readyStatus;
}
Status OnClose(Object o) {
    ++g_log.closes;
    auto* record = static_cast<FakeRecord*>(o->data);
    // The block is freed through the same object that allocated it, since the heap tracks blocks
    // by owner.
    if (!g_log.leakAtClose) {
        SysMemFree(o, record->block);
    }
    return 0;
}

// (o, a, b, out): out = a + b; counts calls in the record.
Status Add(Object o, uint32_t a, uint32_t b, uint32_t* out) {
    // The count lives in the record, so each object counts its own calls.
    ++static_cast<FakeRecord*>(o->data)->counter;
    *out = a + b;
    return 0;
}

// Sets the count to the needed size, NUL included, in all three outcomes: size query, buffer too
// small and copy. For "hello" that is 6. The buffer is written only when the whole name fits.
Status NameGetter(Object o, uint32_t* count, uint32_t id, void* buffer, uint32_t size) {
    // Logged before the first return, so size queries and refused calls are seen as well.
    g_log.getterObject = o;
    g_log.getterId = id;
    g_log.getterSize = size;
    const char* name = static_cast<FakeRecord*>(o->data)->name;
    uint32_t needed = static_cast<uint32_t>(std::strlen(name) + 1);
    *count = needed;
    // Must come before the size check: a size query passes size 0 and would otherwise be answered
    // with ERR_BUFFER_TOO_SMALL.
    if (buffer == nullptr) {
        return 0;
    }
    if (size < needed) {
        return ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, name, needed);
    return 0;
}
// Takes 1 to 16 bytes and counts the terminator as part of the value. A refused size leaves both
// the name and the count as they were.
Status NameSetter(Object o, uint32_t* count, uint32_t, void* buffer, uint32_t size) {
    auto* record = static_cast<FakeRecord*>(o->data);
    // Zero must be refused here, because size - 1 below would wrap around and index far outside
    // the name.
    if (size == 0 || size > sizeof record->name) {
        return ERR_BAD_PARAMETER;
    }
    std::memcpy(record->name, buffer, size);
    // Overwrites the last byte given, so the name is terminated whatever the caller sent. "hello"
    // with size 6 stays whole, but with size 5 it becomes "hell".
    record->name[size - 1] = '\0';
    *count = size;
    return 0;
}
Status CounterGetter(Object o, uint32_t* count, uint32_t, void* buffer, uint32_t size) {
    *count = 4;
    if (buffer != nullptr && size >= 4) {
        // Doubling tells the getter's answer apart from the raw field: after one Add the field
        // holds 1 and this gives 2.
        uint32_t doubled = static_cast<FakeRecord*>(o->data)->counter * 2;
        // Copied as bytes, so the caller's buffer needs no particular alignment.
        std::memcpy(buffer, &doubled, 4);
    }
    return 0;
}

constexpr uint32_t ID_TABLE = 0x00400001;
constexpr uint32_t ID_CONSTANT = 0x00900002;
constexpr uint32_t ID_FIELD_READ_ONLY = 0x00400003;
constexpr uint32_t ID_FIELD_READ_WRITE = 0x00600004;
constexpr uint32_t ID_ACCESSORS = 0x00900005;
constexpr uint32_t ID_GETTER_ONLY = 0x00400006;
// Must stay out of kProperties, since the tests use it as the id that no row lists.
constexpr uint32_t ID_UNKNOWN = 0x00400099;

constexpr char CONSTANT[] = "fixed";

const LifecycleFn LIFECYCLE[lifecycle_pos::Count] = {
    nullptr, nullptr, &OnCreate, &OnReady, nullptr, nullptr, &OnClose,
};
const AnyFn METHODS[] = {ToAnyFn(&Add), nullptr};
const PropertyRow PROPERTIES[] = {
    {ID_TABLE, 260, 4, property_flags::TableValue, nullptr, nullptr},
    {ID_CONSTANT, 0, sizeof CONSTANT, property_flags::ConstantBytes, nullptr, nullptr},
    {ID_FIELD_READ_ONLY, offsetof(FakeRecord, counter), 4, property_flags::FieldReadOnly, nullptr,
     nullptr},
    {ID_FIELD_READ_WRITE, offsetof(FakeRecord, flag), 4, property_flags::FieldReadWrite, nullptr,
     nullptr},
    {ID_ACCESSORS, 0, 0, property_flags::Accessors, &NameGetter, &NameSetter},
    {ID_GETTER_ONLY, 0, 0, property_flags::GetterOnly, &CounterGetter, nullptr},
};

std::vector<PropertyRow> Properties() {
    std::vector<PropertyRow> rows(std::begin(PROPERTIES), std::end(PROPERTIES));
    rows[1].value = reinterpret_cast<uint64_t>(CONSTANT);
    return rows;
}

class FakeInterfaceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log = Log{};
        ASSERT_EQ(
            RootRegisterInterface(host_.root(), IID_FAKE, 6, 1, LIFECYCLE, lifecycle_pos::Count,
                                  METHODS, 2, properties_.data(),
                                  static_cast<uint32_t>(properties_.size()), sizeof(FakeRecord)),
            0);
        ASSERT_EQ(RootRegisterInterface(host_.root(), IID_BARE, 6, 1, nullptr, 0, METHODS, 1,
                                        nullptr, 0, 8),
                  0);
    }

    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. A
    // failed create therefore shows up as a recorded failure and the test goes on.
    Object Create() {
        Object o = nullptr;
        EXPECT_EQ(host_.CreateObject(IID_FAKE, &o), 0);
        return o;
    }

    // Valid only while the object is open.
    FakeRecord& RecordOf(Object o) { return *static_cast<FakeRecord*>(o->data); }

    // Declared before host_, so the rows are built before the host and outlive it.
    std::vector<PropertyRow> properties_ = Properties();
    Host host_;
};

TEST_F(FakeInterfaceTest, CreateGivesAZeroedRecordAndRunsOnCreate) {
    Object o = Create();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(g_log.creates, 1);
    EXPECT_EQ(o->methods, METHODS);
    EXPECT_EQ(o->system, host_.root()->system);
    FakeRecord& record = RecordOf(o);
    EXPECT_EQ(record.flag, 1);  // set by OnCreate
    EXPECT_EQ(record.counter, 0u);
    EXPECT_EQ(std::string(record.name), "");
    EXPECT_NE(record.block, nullptr);
    EXPECT_EQ(host_.heap().LiveBlocks(o), 1u);
    EXPECT_EQ(host_.InterfaceOf(o), IID_FAKE);

    EXPECT_EQ(host_.CloseObject(o), 0);
    EXPECT_EQ(g_log.closes, 1);
    EXPECT_TRUE(host_.heap().Errors().empty());
}

TEST_F(FakeInterfaceTest, AFailedOnCreateDestroysTheObject) {
    // Taken as a baseline, so the test does not depend on how many objects the host starts with.
    const size_t objects = host_.LiveObjects();
    g_log.createStatus = ERR_ACCESS_DENIED;
    // A non-null start value proves that the failed call itself writes null.
    Object o = reinterpret_cast<Object>(0xdeadbeef);
    EXPECT_EQ(host_.CreateObject(IID_FAKE, &o), ERR_ACCESS_DENIED);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(host_.LiveObjects(), objects);
    // OnClose is paired with a successful OnCreate, so it must not see an object whose create
    // failed.
    EXPECT_EQ(g_log.closes, 0);

    o = reinterpret_cast<Object>(0xdeadbeef);
    EXPECT_EQ(host_.CreateObject(99999, &o), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(o, nullptr);
}

TEST_F(FakeInterfaceTest, ReadyRunsOnReadyOrSucceedsWithoutOne) {
    Object o = Create();
    g_log.readyStatus = ERR_KEY_NOT_FOUND;
    EXPECT_EQ(host_.ReadyObject(o), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(g_log.readies, 1);

    Object bare = nullptr;
    ASSERT_EQ(host_.CreateObject(IID_BARE, &bare), 0);
    EXPECT_EQ(host_.ReadyObject(bare), 0);
    EXPECT_EQ(host_.CloseObject(bare), 0);
    // Still 1 from the first object: readying the bare one succeeded without reaching OnReady.
    EXPECT_EQ(g_log.readies, 1);
}

TEST_F(FakeInterfaceTest, BlocksLeftByOnCloseAreReportedAsALeak) {
    g_log.leakAtClose = true;
    Object o = Create();
    // A leak does not make the close fail. It shows up in the heap's error list instead.
    EXPECT_EQ(host_.CloseObject(o), 0);
    EXPECT_FALSE(host_.IsLive(o));
    std::vector<std::string> errors = host_.heap().Errors();
    ASSERT_EQ(errors.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // prefix.
    EXPECT_EQ(errors[0].rfind("leak:", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("interface 77"), std::string::npos) << errors[0];
    // The heap reports the block and also releases it.
    EXPECT_EQ(host_.heap().LiveBlocks(), 0u);
}

TEST_F(FakeInterfaceTest, StoredRowsAnswerSizeValueOrTooSmall) {
    Object o = Create();
    RecordOf(o).counter = 0x01020304;
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<char> value;
    };
    auto word = [](uint32_t v) {
        std::vector<char> bytes(4);
        std::memcpy(bytes.data(), &v, 4);
        return bytes;
    };
    const Case cases[] = {
        {"table value", ID_TABLE, word(260)},
        {"constant bytes", ID_CONSTANT, {CONSTANT, CONSTANT + sizeof CONSTANT}},
        {"read-only field", ID_FIELD_READ_ONLY, word(0x01020304)},
        {"read-write field", ID_FIELD_READ_WRITE, word(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t bytes = static_cast<uint32_t>(c.value.size());
        uint32_t count = 0xdeadbeef;
        EXPECT_EQ(host_.GetProperty(o, c.id, nullptr, 0, &count), 0);
        EXPECT_EQ(count, bytes);

        std::array<char, 16> buffer;
        buffer.fill('x');
        count = 0xdeadbeef;
        EXPECT_EQ(host_.GetProperty(o, c.id, buffer.data(), bytes - 1, &count),
                  ERR_BUFFER_TOO_SMALL);
        EXPECT_EQ(count, bytes);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'x'), 16);

        count = 0xdeadbeef;
        ASSERT_EQ(host_.GetProperty(o, c.id, buffer.data(), 16, &count), 0);
        EXPECT_EQ(count, bytes);
        EXPECT_EQ(std::memcmp(buffer.data(), c.value.data(), bytes), 0);
        EXPECT_EQ(buffer[bytes], 'x');
    }
}

TEST_F(FakeInterfaceTest, ReadOnlyRowsRefuseSetsAndKeepTheirValue) {
    Object o = Create();
    // Four bytes is the right size for the table and field rows, so their refusal comes from the
    // access kind and not from the length.
    const uint32_t value = 5;
    for (uint32_t id : {ID_TABLE, ID_CONSTANT, ID_FIELD_READ_ONLY, ID_GETTER_ONLY}) {
        SCOPED_TRACE(id);
        uint32_t count = 0xdeadbeef;
        EXPECT_EQ(host_.SetProperty(o, id, &value, 4, &count), ERR_ACCESS_DENIED);
        EXPECT_EQ(count, 0xdeadbeefu);
    }
    EXPECT_EQ(RecordOf(o).counter, 0u);
    uint32_t table = 0;
    ASSERT_EQ(host_.GetProperty(o, ID_TABLE, &table, 4, nullptr), 0);
    EXPECT_EQ(table, 260u);
}

TEST_F(FakeInterfaceTest, ReadWriteFieldsTakeExactlyTheirSize) {
    Object o = Create();
    // On a little-endian machine the first four bytes hold 9 and the next four hold 7. A set that
    // copied all eight would put 9 in flag and 7 in counter.
    const uint64_t value = 0x0000000700000009ull;
    uint32_t count = 0xdeadbeef;
    EXPECT_EQ(host_.SetProperty(o, ID_FIELD_READ_WRITE, &value, 8, &count), ERR_BAD_PARAMETER);
    EXPECT_EQ(host_.SetProperty(o, ID_FIELD_READ_WRITE, &value, 2, &count), ERR_BAD_PARAMETER);
    EXPECT_EQ(host_.SetProperty(o, ID_FIELD_READ_WRITE, nullptr, 4, &count), ERR_BAD_PARAMETER);
    // Still the 1 from OnCreate: too long, too short and null input all leave the field alone.
    EXPECT_EQ(RecordOf(o).flag, 1);
    EXPECT_EQ(count, 0xdeadbeefu);

    ASSERT_EQ(host_.SetProperty(o, ID_FIELD_READ_WRITE, &value, 4, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(RecordOf(o).flag, 9);
    EXPECT_EQ(RecordOf(o).counter, 0u);  // the next field is untouched
}

TEST_F(FakeInterfaceTest, AccessorRowsCallTheGetterAndSetter) {
    Object o = Create();
    uint32_t count = 0xdeadbeef;
    ASSERT_EQ(host_.SetProperty(o, ID_ACCESSORS, "hello", 6, &count), 0);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::string(RecordOf(o).name), "hello");

    std::array<char, 16> buffer;
    buffer.fill('x');
    ASSERT_EQ(host_.GetProperty(o, ID_ACCESSORS, buffer.data(), 16, &count), 0);
    EXPECT_EQ(std::string(buffer.data()), "hello");
    EXPECT_EQ(count, 6u);
    // The getter receives the object, the id and the caller's buffer size unchanged.
    EXPECT_EQ(g_log.getterObject, o);
    EXPECT_EQ(g_log.getterId, ID_ACCESSORS);
    EXPECT_EQ(g_log.getterSize, 16u);

    // A null count is safe: the getter writes into the host's own.
    EXPECT_EQ(host_.GetProperty(o, ID_ACCESSORS, nullptr, 0, nullptr), 0);

    uint32_t doubled = 0;
    uint32_t sum = 0;
    // One Add raises the counter from 0 to 1, which the getter-only row then reports as 2.
    ASSERT_EQ(host_.Call<Status (*)(Object, uint32_t, uint32_t, uint32_t*)>(o, 0, 2u, 3u, &sum), 0);
    ASSERT_EQ(host_.GetProperty(o, ID_GETTER_ONLY, &doubled, 4, &count), 0);
    EXPECT_EQ(doubled, 2u);
}

TEST_F(FakeInterfaceTest, UnknownPropertiesAreNotImplemented) {
    Object o = Create();
    uint32_t value = 0;
    uint32_t count = 0xdeadbeef;
    EXPECT_EQ(host_.GetProperty(o, ID_UNKNOWN, &value, 4, &count), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(host_.SetProperty(o, ID_UNKNOWN, &value, 4, &count), ERR_NOT_IMPLEMENTED);
    // An unknown id leaves the count alone, unlike a buffer that is too small, where the count is
    // set.
    EXPECT_EQ(count, 0xdeadbeefu);
    // Property rows belong to their interface: an id registered for IID_FAKE means nothing on a
    // string object.
    Object text = host_.CreateString(u"abc");
    EXPECT_EQ(host_.GetProperty(text, ID_TABLE, &value, 4, &count), ERR_NOT_IMPLEMENTED);
}

TEST_F(FakeInterfaceTest, CallReachesOnlyLiveObjectsAndFilledPositions) {
    using AddFn = Status (*)(Object, uint32_t, uint32_t, uint32_t*);
    Object o = Create();
    uint32_t sum = 0xdeadbeef;
    EXPECT_EQ(host_.Call<AddFn>(o, 0, 40u, 2u, &sum), 0);
    EXPECT_EQ(sum, 42u);
    EXPECT_EQ(RecordOf(o).counter, 1u);

    sum = 0xdeadbeef;
    EXPECT_EQ(host_.Call<AddFn>(o, 1, 1u, 1u, &sum), ERR_NOT_IMPLEMENTED);  // empty position
    EXPECT_EQ(host_.Call<AddFn>(o, 2, 1u, 1u, &sum), ERR_NOT_IMPLEMENTED);  // past the table
    EXPECT_EQ(host_.Call<AddFn>(o, -1, 1u, 1u, &sum), ERR_NOT_IMPLEMENTED);
    ASSERT_EQ(host_.CloseObject(o), 0);
    EXPECT_EQ(host_.Call<AddFn>(o, 0, 1u, 1u, &sum), ERR_NOT_IMPLEMENTED);
    // None of the four refused calls reached Add, or the poison value would have been replaced by
    // 2.
    EXPECT_EQ(sum, 0xdeadbeefu);
}

TEST_F(FakeInterfaceTest, ChildObjectsOfRegisteredInterfaces) {
    Object parent = Create();
    Object child = nullptr;
    ASSERT_EQ(SysCreateChildObject(parent, &child, IID_FAKE), 0);
    // One OnCreate for the parent and one for the child.
    EXPECT_EQ(g_log.creates, 2);
    EXPECT_EQ(host_.ParentOf(child), parent);

    EXPECT_EQ(host_.CloseObject(parent), 0);
    EXPECT_FALSE(host_.IsLive(child));
    // Closing the parent ran OnClose for the child too, so the child's own block was freed. That
    // is why the single error below is about the open child and not about a leaked block.
    EXPECT_EQ(g_log.closes, 2);
    std::vector<std::string> errors = host_.heap().Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("child object"), std::string::npos) << errors[0];
}

TEST_F(FakeInterfaceTest, ClosingTheHostClosesEveryObject) {
    {
        Host host;
        ASSERT_EQ(
            RootRegisterInterface(host.root(), IID_FAKE, 6, 1, LIFECYCLE, lifecycle_pos::Count,
                                  METHODS, 2, properties_.data(),
                                  static_cast<uint32_t>(properties_.size()), sizeof(FakeRecord)),
            0);
        Object o = nullptr;
        ASSERT_EQ(host.CreateObject(IID_FAKE, &o), 0);
        ASSERT_EQ(host.CreateObject(IID_FAKE, &o), 0);
        host.CreateString(u"left open");
    }
    EXPECT_EQ(g_log.closes, 2);
}

}  // namespace
