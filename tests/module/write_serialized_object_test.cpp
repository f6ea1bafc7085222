// Type id 57: an object serialized by the host, stored as REG_BINARY; forms up to 512 bytes
// on the stack, larger ones serialized a second time into a block of the reported size.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/host/root.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/value_fixture.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test {
namespace {

using tessel::Object;
using tessel::Status;

// The serialized form puts this many bytes in front of the payload, so a payload of 496 bytes
// gives a form of exactly 512.
constexpr uint32_t HEADER_BYTES = 16;

// Stands in front of the root's serializer for the life of one object: counts the calls
// and can answer them itself.
class SerializeCounter {
  public:
    // Copies the root's whole method table, replaces the serializer's entry and points the root at
    // the copy. The other methods keep working as before, and the root must outlive the counter.
    explicit SerializeCounter(Object root) : root_(root), original_(root->methods) {
        // A table entry is a plain function without a context argument, so `Serialize` finds its
        // counter through this static. That allows one counter at a time.
        active_ = this;
        std::memcpy(table_, original_, sizeof(table_));
        table_[tessel::root_pos::SerializeObject] = tessel::ToAnyFn(&Serialize);
        root_->methods = table_;
    }
    ~SerializeCounter() {
        // The root must get its own table back before `table_` is destroyed with this object, or
        // its next method call would go through a dangling pointer.
        root_->methods = original_;
        active_ = nullptr;
    }
    // A copy would have a table that the root doesn't point to, and its destructor would remove
    // the interception while the first counter is still in use.
    SerializeCounter(const SerializeCounter&) = delete;
    SerializeCounter& operator=(const SerializeCounter&) = delete;

    struct Call {
        uint32_t capacity;
        bool inlineSized;
    };
    const std::vector<Call>& calls() const { return calls_; }
    // Every call answers ERR_BUFFER_TOO_SMALL with this size.
    void AlwaysTooSmall(uint32_t size) { tooSmall_ = size; }

  private:
    static Status Serialize(Object root, Object object, uint32_t allParts, void* buffer,
                            uint32_t size, uint32_t* outCount, uint32_t mode) {
        // Recorded before the answer is chosen, so calls that are refused count as well.
        active_->calls_.push_back({size, size == 512});
        if (active_->tooSmall_ != 0) {
            *outCount = active_->tooSmall_;
            return ERR_BUFFER_TOO_SMALL;
        }
        // Goes through the saved table: the root's current one leads back to this function and
        // would recurse without end.
        return tessel::TableEntry<tessel::SerializeObjectFn>(
            active_->original_, tessel::root_pos::SerializeObject)(root, object, allParts, buffer,
                                                                   size, outCount, mode);
    }

    static SerializeCounter* active_;
    Object root_;
    const tessel::AnyFn* original_;
    tessel::AnyFn table_[tessel::HOST_TABLE_SIZE];
    std::vector<Call> calls_;
    uint32_t tooSmall_ = 0;
};

SerializeCounter* SerializeCounter::active_ = nullptr;

using WriteSerializedObjectTest = WritingValueTest<>;

TEST_F(WriteSerializedObjectTest, ANullHandleStoresAnEmptyBinary) {
    SetValueRecorder recorder(module_);
    SerializeCounter counter(host_.root());
    EXPECT_EQ(registry_.SetValue(nullptr, "none", value_type::Serialized, nullptr, 0), 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].type, static_cast<DWORD>(REG_BINARY));
    EXPECT_TRUE(recorder.calls()[0].data.empty());
    // A null handle is settled before the serializer is reached, and the write goes on with no
    // data.
    EXPECT_EQ(counter.calls().size(), 0u);
    EXPECT_EQ(Stored("none"), BinaryValue({}));
}

TEST_F(WriteSerializedObjectTest, FormsUpTo512BytesAreSerializedOnceOnTheStack) {
    struct Case {
        const char* name;
        size_t payload;
        size_t calls;
        uint64_t blocks;
    };
    // The limit lies between 512 and 513. A form of 512 bytes fits the first call, with no heap
    // block; at 513 the first call reports the size needed, and a second one fills a block of 513
    // bytes.
    const Case cases[] = {
        {"empty", 0, 1, 0},
        {"small", 3, 1, 0},
        {"512", 512 - HEADER_BYTES, 1, 0},
        {"513", 513 - HEADER_BYTES, 2, 1},
        {"600", 600 - HEADER_BYTES, 2, 1},
        {"large", 70000, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes payload = Pattern(c.payload);
        tessel::HostObject sample(host_, Sample(payload));
        ASSERT_TRUE(sample);
        // The expected form is made before the counter is installed, so calls made for it don't
        // count towards the write.
        const std::vector<uint8_t> expected = SerializedForm(host_, sample.get());
        ASSERT_EQ(expected.size(), c.payload + HEADER_BYTES);

        SerializeCounter counter(host_.root());
        const uint64_t allocations = host_.heap().Allocations();
        const size_t live = host_.heap().LiveBlocks();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::Serialized, sample.get(), 0), 0);
        // `blocks` is the number of heap requests the write may make, and the live count below
        // shows that the block is gone afterwards.
        EXPECT_EQ(host_.heap().Allocations(), allocations + c.blocks);
        EXPECT_EQ(host_.heap().LiveBlocks(), live);
        ASSERT_EQ(counter.calls().size(), c.calls);
        EXPECT_EQ(counter.calls()[0].capacity, 512u);
        if (c.calls == 2) {
            EXPECT_EQ(counter.calls()[1].capacity, expected.size()) << "a block of exactly that";
        }
        EXPECT_EQ(Stored(c.name), BinaryValue(expected));
        EXPECT_EQ(PayloadOf(sample.get()), payload);
        EXPECT_EQ(LastError(), 0u);
    }
}

TEST_F(WriteSerializedObjectTest, TheStoredBytesRestoreTheObject) {
    const Bytes payload = Pattern(600 - HEADER_BYTES);
    tessel::HostObject sample(host_, Sample(payload));
    EXPECT_EQ(registry_.SetValue(nullptr, "restorable", value_type::Serialized, sample.get(), 0),
              0);
    const std::optional<StoredValue> stored = Stored("restorable");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bytes.size(), 600u);
    tessel::HostObject target(host_, host_.CreateSample());
    // The call takes the address of a handle, so it gets a local copy while `target` keeps its
    // own. Reading the payload through `target` then shows that the existing object was filled.
    Object handle = target.get();
    EXPECT_EQ(tessel::RootDeserializeObject(host_.root(), &handle, stored->bytes.data(),
                                            static_cast<uint32_t>(stored->bytes.size())),
              0);
    EXPECT_EQ(PayloadOf(target.get()), payload);
}

TEST_F(WriteSerializedObjectTest, ASerializerFailureIsReturnedWithNothingWritten) {
    tessel::HostObject sample(host_, Sample(Pattern(10)));
    tessel::HostObject string(host_, host_.CreateString(u"not serializable"));
    struct Case {
        const char* name;
        Object object;
        Status hostStatus;
        Status status;
    };
    const Case cases[] = {
        {"failing", sample.get(), ERR_ACCESS_DENIED, ERR_ACCESS_DENIED},
        {"failing with a code of its own", sample.get(), StatusOf(0x80001234),
         StatusOf(0x80001234)},
        {"not serializable", string.get(), 0, ERR_NOT_IMPLEMENTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreBefore(c.name);
        probe_.SetSerializeStatus(c.hostStatus);
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.SetValue(nullptr, c.name, value_type::Serialized, c.object, 0),
                  c.status);
        probe_.SetSerializeStatus(0);
        EXPECT_EQ(Stored(c.name), Before());
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
        EXPECT_EQ(LastError(), 0u);
    }
}

TEST_F(WriteSerializedObjectTest, ASecondTooSmallAnswerIsReturnedWithoutAThirdCall) {
    tessel::HostObject sample(host_, Sample(Pattern(10)));
    SerializeCounter counter(host_.root());
    // The real form has just 26 bytes and would fit the first call. The forced answer makes the
    // module take a 700-byte block and try again; since the second answer is the same, a loop
    // without a limit would never end.
    counter.AlwaysTooSmall(700);
    const size_t live = host_.heap().LiveBlocks();
    EXPECT_EQ(registry_.SetValue(nullptr, "never", value_type::Serialized, sample.get(), 0),
              ERR_BUFFER_TOO_SMALL);
    ASSERT_EQ(counter.calls().size(), 2u);
    EXPECT_EQ(counter.calls()[1].capacity, 700u);
    // The 700-byte block is released although it was never filled.
    EXPECT_EQ(host_.heap().LiveBlocks(), live);
    EXPECT_EQ(Stored("never"), std::nullopt);
    EXPECT_EQ(LastError(), 0u);
}

TEST_F(WriteSerializedObjectTest, AFailedBlockIsNoMemoryWithNothingWritten) {
    tessel::HostObject sample(host_, Sample(Pattern(600 - HEADER_BYTES)));
    StoreBefore("large");
    SerializeCounter counter(host_.root());
    interposer_->ResetCounts();
    probe_.FailAllocationAfter(1);
    EXPECT_EQ(registry_.SetValue(nullptr, "large", value_type::Serialized, sample.get(), 0),
              ERR_NO_MEMORY);
    probe_.FailAllocationAfter(0);
    EXPECT_EQ(counter.calls().size(), 1u) << "no second call without a block";
    EXPECT_EQ(Stored("large"), Before());
    EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
    EXPECT_EQ(LastError(), 0u);
}

TEST_F(WriteSerializedObjectTest, AFailedRegistryCallLeavesItsCodeAndReleasesTheBlock) {
    tessel::HostObject sample(host_, Sample(Pattern(600 - HEADER_BYTES)));
    // Taken after the sample exists, so its own blocks are part of the baseline and the later
    // comparison covers just the write.
    const size_t live = host_.heap().LiveBlocks();
    // Serialization has already succeeded by then, so the 600-byte block is in use when the
    // registry call fails and must be released on that path too.
    interposer_->FailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry_.SetValue(nullptr, "denied", value_type::Serialized, sample.get(), 0),
              ERR_ACCESS_DENIED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(host_.heap().LiveBlocks(), live);
    EXPECT_EQ(Stored("denied"), std::nullopt);
}

}  // namespace
}  // namespace win32_reg::test
