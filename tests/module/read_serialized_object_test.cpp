// GetValue with requested id 57: a REG_BINARY value deserialized into a host object by the
// root object, read on the stack up to 512 bytes and through one block of the root's heap
// beyond; an empty value resets the target.
#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::Object;
using tessel::RegistryObject;

// A read into a host object; size and type start UNTOUCHED and 57.
using ObjectRead = TargetRead;

ObjectRead ReadObject(const RegistryObject& registry, const char* name, Object target) {
    return ReadTarget(registry, name, value_type::Serialized, target);
}

using ReadSerializedObjectTest = StartedValueTest<>;

TEST_F(ReadSerializedObjectTest, RebuildsTheTargetFromTheStoredBytes) {
    const Bytes data = SerializedSample(host_, Pattern(40));
    PutBytes(key(), "object", data);
    RegistryObject registry = Ready();
    // Starts with a different payload of 3 bytes, so that finding the 40 stored ones shows the old
    // content was replaced and not added to.
    Object sample = Sample(Pattern(3));
    const uint64_t before = host_.heap().Allocations();
    ObjectRead read = ReadObject(registry, "object", sample);
    EXPECT_EQ(read.status, 0);
    // The size is that of the stored data, not of the payload. The serialized form is 16 bytes
    // longer, so a payload of 40 gives 56.
    EXPECT_EQ(read.size, data.size());
    EXPECT_EQ(read.type, value_type::Bytes);
    EXPECT_EQ(PayloadOf(sample), Pattern(40));
    EXPECT_EQ(host_.heap().Allocations(), before) << "512 bytes on the stack";
    EXPECT_EQ(LastWinError(registry), 0u);
    host_.CloseObject(sample);
}

TEST_F(ReadSerializedObjectTest, DataBeyond512BytesIsReadWhole) {
    for (size_t payload : {496u, 584u}) {  // 512 and 600 bytes of data
        SCOPED_TRACE(testing::Message() << payload << " payload bytes");
        const Bytes data = SerializedSample(host_, Pattern(payload));
        PutBytes(key(), "object", data);
        RegistryObject registry = Ready();
        const size_t live = host_.heap().LiveBlocks();
        Object sample = host_.CreateSample();
        const uint64_t before = host_.heap().Allocations();
        ObjectRead read = ReadObject(registry, "object", sample);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.size, data.size());
        EXPECT_EQ(read.type, value_type::Bytes);
        EXPECT_EQ(PayloadOf(sample), Pattern(payload));
        EXPECT_EQ(host_.heap().Allocations() - before, data.size() > 512 ? 1u : 0u);
        if (data.size() > 512) {
            EXPECT_EQ(probe_.RequestSizes(before),
                      std::vector<uint32_t>{static_cast<uint32_t>(data.size())})
                << "grown to the stored size";
        }
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        host_.CloseObject(sample);
    }
}

TEST_F(ReadSerializedObjectTest, EmptyValueResetsTheTarget) {
    PutBytes(key(), "empty", {});
    RegistryObject registry = Ready();
    // The target starts with 8 bytes of payload, as an empty one could not show that the reset
    // took place.
    Object sample = Sample(Pattern(8));
    ObjectRead read = ReadObject(registry, "empty", sample);
    // An empty value is a success and not a missing one: the size is 0, but the type is the one
    // found.
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::Bytes);
    EXPECT_TRUE(PayloadOf(sample).empty());
    host_.CloseObject(sample);
}

// Stands in for every entry of an object's method table and records the positions called.
class TrappedTable {
  public:
    // Keeps the object's own table pointer and swaps in the traps. From here until destruction a
    // call through the object's table reaches a trap and not the real method, so the object cannot
    // be used normally meanwhile.
    explicit TrappedTable(Object object) : object_(object), original_(object->methods) {
        active_ = this;
        object_->methods = Traps(std::make_index_sequence<ENTRIES>());
    }
    // Puts the real table back, which has to happen before the test reads the object's text or
    // closes it.
    ~TrappedTable() {
        object_->methods = original_;
        active_ = nullptr;
    }
    TrappedTable(const TrappedTable&) = delete;
    TrappedTable& operator=(const TrappedTable&) = delete;

    const std::vector<int>& calls() const { return calls_; }

  private:
    // Must be no smaller than the highest position that may be called, since a call past the last
    // entry would read beyond the trap table.
    static constexpr size_t ENTRIES = 64;

    // Each position is its own instantiation, as that is the only way a trap can know which entry
    // was called. It returns 0, the success status, so a caller that goes on to further methods
    // has those recorded too.
    template <int POSITION>
    static tessel::Status Trap(Object) {
        active_->calls_.push_back(POSITION);
        return 0;
    }
    // The pack expands to the addresses of Trap<0> up to Trap<63>. The table is a static local, so
    // the returned pointer stays valid after the call.
    template <size_t... P>
    static const tessel::AnyFn* Traps(std::index_sequence<P...>) {
        static const tessel::AnyFn table[] = {tessel::ToAnyFn(&Trap<static_cast<int>(P)>)...};
        return table;
    }

    // The traps are static and receive only the trapped object, so they find the recorder through
    // this pointer. It allows for one TrappedTable at a time.
    static TrappedTable* active_;
    Object object_;
    const tessel::AnyFn* original_;
    std::vector<int> calls_;
};

TrappedTable* TrappedTable::active_ = nullptr;

// Only an object that the root object serializes is reset by an empty value. A live object of
// another interface, whose table holds something else where a serializable object has its
// reset, is refused before anything of it is called; the root's serializer, measuring it, tells
// which is which.
TEST_F(ReadSerializedObjectTest, EmptyValueIntoAnObjectOfAnotherInterfaceIsRefusedUncalled) {
    PutBytes(key(), "empty", {});
    RegistryObject registry = Ready();
    Object string = host_.CreateString(u"kept");
    ASSERT_NE(string, nullptr);
    {
        // Trapped only within this block; the text check after it needs the real methods again.
        TrappedTable trapped(string);
        ObjectRead read = ReadObject(registry, "empty", string);
        EXPECT_EQ(read.status, ERR_BAD_PARAMETER);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::Serialized);
        EXPECT_EQ(trapped.calls(), std::vector<int>{}) << "a method of the string was called";
        // The registry query itself succeeded, so the refusal leaves no Windows error behind.
        EXPECT_EQ(LastWinError(registry), 0u);
    }
    // Read through the restored table: the refused read left the string's text unchanged.
    EXPECT_EQ(host_.StringText(string), u"kept");
    host_.CloseObject(string);

    // A sample, which the root serializes, is reset by the same value.
    Object sample = Sample(Pattern(8));
    ObjectRead read = ReadObject(registry, "empty", sample);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::Bytes);
    EXPECT_TRUE(PayloadOf(sample).empty());
    host_.CloseObject(sample);
}

// Values other than REG_BINARY are refused, the host's own serialized bytes included.
TEST_F(ReadSerializedObjectTest, ValueOtherThanBinaryIsRefused) {
    const Bytes data = SerializedSample(host_, Pattern(40));
    PutAnsiText(key(), "text", "not an object");
    PutDword(key(), "dword", 1);
    // This value and the next hold the same valid serialized bytes as "binary" and differ from it
    // only in registry type, so a refusal can only come from the type.
    PutValue(key(), "serialized none", REG_NONE, data.data(), data.size());
    PutValue(key(), "serialized text", REG_SZ, data.data(), data.size());
    PutBytes(key(), "binary", data);
    RegistryObject registry = Ready();
    Object sample = Sample(Pattern(8));
    for (const char* name : {"text", "dword", "serialized none", "serialized text"}) {
        SCOPED_TRACE(name);
        ObjectRead read = ReadObject(registry, name, sample);
        EXPECT_EQ(read.status, ERR_BAD_PARAMETER);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::Serialized);
        // One sample serves all the names, and its payload must survive each refusal. It is also
        // what makes the change to 40 bytes at the end meaningful.
        EXPECT_EQ(PayloadOf(sample), Pattern(8));
        EXPECT_EQ(LastWinError(registry), 0u);
    }
    // The same bytes as REG_BINARY rebuild the target.
    ObjectRead binary = ReadObject(registry, "binary", sample);
    EXPECT_EQ(binary.status, 0);
    EXPECT_EQ(PayloadOf(sample), Pattern(40));
    host_.CloseObject(sample);
}

TEST_F(ReadSerializedObjectTest, DeserializerStatusIsPassedThrough) {
    PutBytes(key(), "object", SerializedSample(host_, Pattern(40)));
    PutBytes(key(), "garbage", Pattern(40));
    RegistryObject registry = Ready();
    Object sample = Sample(Pattern(8));

    ObjectRead garbage = ReadObject(registry, "garbage", sample);
    EXPECT_EQ(garbage.status, ERR_BAD_PARAMETER);
    EXPECT_EQ(garbage.size, 0u);
    EXPECT_EQ(garbage.type, value_type::Serialized);

    probe_.SetDeserializeStatus(ERR_ACCESS_DENIED);
    ObjectRead refused = ReadObject(registry, "object", sample);
    EXPECT_EQ(refused.status, ERR_ACCESS_DENIED);
    EXPECT_EQ(refused.size, 0u);
    EXPECT_EQ(refused.type, value_type::Serialized);
    EXPECT_EQ(PayloadOf(sample), Pattern(8));
    host_.CloseObject(sample);
}

TEST_F(ReadSerializedObjectTest, FailedGrowthIsOutOfMemory) {
    PutBytes(key(), "object", SerializedSample(host_, Pattern(584)));
    RegistryObject registry = Ready();
    const size_t live = host_.heap().LiveBlocks();
    Object sample = Sample(Pattern(8));
    probe_.FailAllocationAfter(1);
    ObjectRead read = ReadObject(registry, "object", sample);
    EXPECT_EQ(read.status, ERR_NO_MEMORY);
    EXPECT_EQ(read.size, 0u);
    EXPECT_EQ(read.type, value_type::Serialized);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(PayloadOf(sample), Pattern(8));
    EXPECT_EQ(host_.heap().LiveBlocks(), live);
    host_.CloseObject(sample);
}

TEST_F(ReadSerializedObjectTest, MissingValueAndMissingTarget) {
    PutBytes(key(), "object", SerializedSample(host_, Pattern(4)));
    RegistryObject registry = Ready();
    Object sample = Sample(Pattern(8));
    ObjectRead missing = ReadObject(registry, "missing", sample);
    EXPECT_EQ(missing.status, ERR_KEY_NOT_FOUND);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    host_.CloseObject(sample);

    interposer_->ResetCounts();
    // The value exists, so only the null target can be the reason for the refusal. The counts were
    // reset above because the missing value did cause a query, whereas here none is expected.
    ObjectRead none = ReadObject(registry, "object", nullptr);
    EXPECT_EQ(none.status, ERR_BAD_PARAMETER);
    EXPECT_EQ(none.size, 0u);
    EXPECT_EQ(none.type, value_type::Serialized);
    EXPECT_EQ(ValueQueries(*interposer_), 0u);
}

}  // namespace
}  // namespace win32_reg::test
