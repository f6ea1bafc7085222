// GetValue with requested id 58: a value's bytes into a client's buffer object of each kind,
// grown through the buffer's own table when it is too small or has no storage.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_fixture.h"
#include "support/wide_names.h"
#include "tessel/client/buffer_object.h"
#include "tessel/client/registry_object.h"
#include "util/scratch_buffer.h"

namespace win32_reg::test {
namespace {

using tessel::BufferObject;
using tessel::RegistryObject;
using Kind = BufferObject::Kind;

// A read into a client buffer object; size and type start UNTOUCHED and 58.
using BufferRead = TargetRead;

// The requested id goes in through the type argument, so a failed read can be told by the type
// still being value_type::Buffer afterwards.
BufferRead ReadBuffer(const RegistryObject& registry, const char* name,
                      const BufferObject& buffer) {
    return ReadTarget(registry, name, value_type::Buffer, buffer.get());
}

const char* KindName(Kind kind) {
    return kind == Kind::Plain ? "plain" : kind == Kind::Inline256 ? "inline 256" : "inline 512";
}

// The capacity a fresh object of this kind starts with. A plain one has no storage of its own,
// hence 0, so a value of one byte already makes it grow.
uint32_t InlineSize(Kind kind) {
    return kind == Kind::Plain ? 0 : kind == Kind::Inline256 ? 256 : 512;
}

// A buffer object of the test's own: its table records the arguments of each EnsureSize
// and serves storage from a vector. One lives at a time; its other operations are not
// the module's to call.
class RecordingBuffer {
  public:
    // The arguments of one EnsureSize call. The defaulted equality lets whole vectors of calls be
    // compared in one EXPECT_EQ, and PrintTo makes a mismatch readable.
    struct Growth {
        uint32_t n;
        int32_t keep;
        bool operator==(const Growth&) const = default;
        friend void PrintTo(const Growth& growth, std::ostream* out) {
            *out << "(n " << growth.n << ", keep " << growth.keep << ")";
        }
    };

    // The data pointer and capacity are set in the body because buffer_ is declared, and so
    // initialized, before storage_. With capacity 0 the pointer is explicitly null, as data() of
    // an empty vector need not be.
    explicit RecordingBuffer(uint32_t capacity) : storage_(capacity, FILL) {
        buffer_.data = capacity != 0 ? storage_.data() : nullptr;
        buffer_.capacity = capacity;
        active_ = this;
    }
    ~RecordingBuffer() { active_ = nullptr; }
    RecordingBuffer(const RecordingBuffer&) = delete;
    RecordingBuffer& operator=(const RecordingBuffer&) = delete;

    ScratchBuffer* get() { return &buffer_; }
    const std::vector<Growth>& growths() const { return growths_; }
    // Goes by the size the module wrote into the object, not by the size of storage_, so a wrong
    // size shows up as wrong bytes.
    Bytes bytes() const { return BytesOf(buffer_.data, buffer_.size); }

  private:
    // The table entry is a plain function that gets only the ScratchBuffer, so the owner is found
    // through active_. The check on the pointer confirms that the module passed back the same
    // object it was given.
    static uint8_t* EnsureSize(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
        RecordingBuffer* self = active_;
        EXPECT_EQ(buffer, &self->buffer_);
        // Recorded before deciding whether to grow, so a call that needs no growth would be seen
        // too. That is what lets an empty list mean that EnsureSize was not called at all.
        self->growths_.push_back({n, keep});
        // CURRENT_SIZE is a marker and not a byte count, so it must not be compared with the
        // capacity. Growth replaces the whole storage with FILL whatever keep says: from capacity
        // 10, a request for 600 leaves 600 FILL bytes and a capacity of 600. Earlier data pointers
        // are then stale, and the object's size is left to the caller.
        if (n != CURRENT_SIZE && n > buffer->capacity) {
            self->storage_.assign(n, FILL);
            buffer->data = self->storage_.data();
            buffer->capacity = n;
        }
        return buffer->data;
    }
    static void Destroy(ScratchBuffer*, uint32_t) { ADD_FAILURE() << "Destroy"; }
    static uint8_t* ResizeExact(ScratchBuffer*, uint32_t, int32_t) {
        ADD_FAILURE() << "ResizeExact";
        return nullptr;
    }
    static void Release(ScratchBuffer*) { ADD_FAILURE() << "Release"; }

    // The order is positional and must match the fields of ScratchBufferOps. EnsureSize and
    // ResizeExact have the same signature, so swapping these two would still compile.
    static constexpr ScratchBufferOps OPS = {&Destroy, &EnsureSize, &ResizeExact, &Release};
    static RecordingBuffer* active_;

    // Starts with the table and no storage; the constructor body then points it at storage_.
    ScratchBuffer buffer_{&OPS, nullptr, 0, 0, nullptr};
    std::vector<uint8_t> storage_;
    std::vector<Growth> growths_;
};

RecordingBuffer* RecordingBuffer::active_ = nullptr;

using ReadBufferObjectTest = StartedValueTest<>;

// The sizes sit around the inline capacities: 10 fits both inline kinds, 256 fills the smaller one
// exactly, 300 fits only the larger one, and 600 outgrows both.
TEST_F(ReadBufferObjectTest, EveryKindReceivesTheBytesAndGrowsWhenNeeded) {
    for (size_t count : {10u, 256u, 300u, 600u}) {
        PutBytes(key(), "bytes" + std::to_string(count), Pattern(count));
    }
    RegistryObject registry = Ready();
    for (Kind kind : {Kind::Plain, Kind::Inline256, Kind::Inline512}) {
        for (size_t count : {10u, 256u, 300u, 600u}) {
            SCOPED_TRACE(testing::Message() << KindName(kind) << ", " << count << " bytes");
            BufferObject buffer(host_.root(), kind);
            // Strictly greater, so 256 bytes in an inline 256 object must stay inline, while 300
            // must grow it.
            const bool grows = count > InlineSize(kind);
            // Taken once the buffer exists, so that only allocations made by the read are counted.
            const uint64_t before = host_.heap().Allocations();
            const std::string name = "bytes" + std::to_string(count);
            BufferRead read = ReadBuffer(registry, name.c_str(), buffer);
            EXPECT_EQ(read.status, 0);
            EXPECT_EQ(read.size, count);
            EXPECT_EQ(read.type, value_type::Bytes);
            EXPECT_EQ(buffer->size, count);
            EXPECT_EQ(BytesOf(buffer.bytes()), Pattern(count));
            EXPECT_EQ(host_.heap().Allocations() - before, grows ? 1u : 0u);
            // Growth does not round up: 300 bytes in an inline 256 object end with a capacity of
            // 300. Without growth the capacity stays that of the kind.
            EXPECT_EQ(buffer->capacity, grows ? count : InlineSize(kind)) << "exactly the size";
            EXPECT_EQ(buffer.HoldsInline(), !grows);
            // Zero also after a growth, although the first query of a value too large for the
            // storage does not succeed in full.
            EXPECT_EQ(LastWinError(registry), 0u);
        }
    }
}

// The buffer grows once, to the size the registry reported, without keeping its contents.
TEST_F(ReadBufferObjectTest, GrowthAsksForTheNeededSizeWithoutKeepingTheContents) {
    PutBytes(key(), "bytes", Pattern(600));
    PutBytes(key(), "small", Pattern(8));
    RegistryObject registry = Ready();
    struct Case {
        const char* what;
        uint32_t capacity;
        const char* name;
        std::vector<RecordingBuffer::Growth> growths;
    };
    // In a growing case n is the stored size of 600, not the shortfall against the capacity, and
    // keep is 0. The last case expects no call, since 8 bytes fit in 16.
    const Case cases[] = {
        {"no storage", 0, "bytes", {{600, 0}}},
        {"too small a block", 10, "bytes", {{600, 0}}},
        {"large enough", 16, "small", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made inside the loop so that it is destroyed before the next one registers itself in
        // active_.
        RecordingBuffer buffer(c.capacity);
        BufferRead read = ReadTarget(registry, c.name, value_type::Buffer, buffer.get());
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.type, value_type::Bytes);
        EXPECT_EQ(buffer.growths(), c.growths);
        // The expected size is derived from the growth list: the growing cases read the 600-byte
        // value, the other one the 8-byte value. A new case with another size needs this line
        // changed as well.
        const size_t count = c.growths.empty() ? 8 : 600;
        EXPECT_EQ(read.size, count);
        EXPECT_EQ(buffer.bytes(), Pattern(count));
        EXPECT_EQ(LastWinError(registry), 0u);
    }
}

TEST_F(ReadBufferObjectTest, LargeEnoughBlockIsKept) {
    PutBytes(key(), "bytes", Pattern(10));
    PutAnsiText(key(), "text", "abc");
    RegistryObject registry = Ready();
    BufferObject buffer(host_.root(), Kind::Plain);
    // Gives the plain object a heap block of 100 bytes before allocations are counted. The
    // assertion is fatal because the memset below writes through the pointer.
    ASSERT_NE(buffer.EnsureSize(100), nullptr);
    std::memset(buffer->data, static_cast<int>(FILL), 100);
    uint8_t* block = buffer->data;
    const uint64_t before = host_.heap().Allocations();

    BufferRead read = ReadBuffer(registry, "bytes", buffer);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.size, 10u);
    // The same pointer and a capacity still at 100 show that the block was neither replaced nor
    // trimmed; only the size drops to that of the value.
    EXPECT_EQ(buffer->data, block);
    EXPECT_EQ(buffer->capacity, 100u);
    EXPECT_EQ(buffer->size, 10u);
    EXPECT_EQ(BytesOf(buffer.bytes()), Pattern(10));
    // Index 10 is the first byte past the value, so the fill there shows that the read wrote no
    // further than it had to.
    EXPECT_EQ(buffer->data[10], FILL);

    // A second read into the same object, which now has size 10. The text counts 4 bytes: three
    // letters and the terminator, which the memcmp below covers as well.
    BufferRead text = ReadBuffer(registry, "text", buffer);
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.size, 4u);
    EXPECT_EQ(text.type, value_type::AnsiText);
    EXPECT_EQ(std::memcmp(buffer->data, "abc", 4), 0);
    // The count was taken before the first read, so this covers both.
    EXPECT_EQ(host_.heap().Allocations(), before);
}

// Text in a buffer object is handed out as the raw path hands it out: read again in UTF-16 and
// put in its exact form in the code page, or refused when it has none, with the ANSI read's
// best fit cleared from the object's storage and the object's size left as it was, as after
// any failed read.
TEST_F(ReadBufferObjectTest, TextIsHandedOutInItsExactFormOrRefused) {
    // The expected bytes below hold only in this code page, so under another one the test stops
    // here.
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    struct Case {
        const char* name;
        std::u16string text;
        Bytes exact;  // empty: none
    };
    // 600 characters, far more than the 64-byte block prepared below, so this case takes the path
    // through growth as well as the second read in UTF-16.
    const std::string grown = Letters(599) + "\xe9";
    // The narrow literals are split because a hex escape takes in every hex digit that follows:
    // unsplit, the "e" after \xdf and the "5" after \x80 would become part of the escape.
    const Case cases[] = {
        {"latin", u"Gr\u00fc\u00dfe \u20ac5",
         AnsiBytes("Gr\xfc\xdf"
                   "e \x80"
                   "5")},
        {"grown", Wide(Letters(599)) + u"\u00e9", AnsiBytes(grown)},
        {"cjk", u"\u65e5\u672c", {}},
        {"polish", u"\u0141\u00f3d\u017a", {}},
    };
    for (const Case& c : cases) {
        PutWideText(key(), c.name, c.text);
    }
    RegistryObject registry = Ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD delivered = 0;
        // With no data pointer this only asks for the size of the text in its ANSI form. The size
        // predicts whether the block must grow and how many bytes a refused read has to clear.
        ASSERT_EQ(RegQueryValueExA(key(), c.name, nullptr, nullptr, nullptr, &delivered),
                  ERROR_SUCCESS);
        BufferObject buffer(host_.root(), Kind::Plain);
        ASSERT_NE(buffer.EnsureSize(64), nullptr);
        std::memset(buffer->data, static_cast<int>(FILL), 64);
        const uint32_t sizeBefore = buffer->size;
        // Starts the log afresh, so that the calls compared below belong to the read of this case
        // and not to an earlier one.
        interposer_->ResetCounts();

        BufferRead read = ReadBuffer(registry, c.name, buffer);

        std::vector<std::string> reads;
        // The prefix matches both the ANSI and the UTF-16 function, and the order of the calls is
        // kept.
        for (const CallRecord& call : interposer_->Log()) {
            if (call.function.starts_with("RegQueryValueEx")) {
                reads.push_back(std::string(call.function) + " " + call.name);
            }
        }
        // A text of more than 64 bytes needs a second ANSI query after the growth. So "grown"
        // expects two ANSI reads and one in UTF-16, the short texts one of each.
        const std::vector<std::string> first(delivered > 64 ? 2 : 1,
                                             std::string("RegQueryValueExA ") + c.name);
        std::vector<std::string> expected = first;
        expected.push_back(std::string("RegQueryValueExW ") + c.name);
        EXPECT_EQ(reads, expected) << "the ANSI read (grown once), then the UTF-16 read";
        if (!c.exact.empty()) {
            EXPECT_EQ(read.status, 0);
            EXPECT_EQ(read.size, c.exact.size());
            EXPECT_EQ(read.type, value_type::AnsiText);
            EXPECT_EQ(BytesOf(buffer.bytes()), c.exact);
            EXPECT_EQ(LastWinError(registry), 0u);
            continue;
        }
        // From here on only the texts without an exact form. A refusal sets the reported size to 0
        // and leaves the type as requested.
        EXPECT_EQ(read.status, ERR_UNEXPECTED);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::Buffer);
        EXPECT_EQ(buffer->size, sizeBefore) << "the object's size is left as it was";
        EXPECT_EQ(BytesOf(buffer->data, delivered), Bytes(delivered, 0)) << "the best fit cleared";
        // Only the bytes the ANSI read delivered are cleared; the rest of the block keeps its
        // fill. The subtraction is unsigned, so a refused case added here must have an ANSI form
        // of at most 64 bytes.
        EXPECT_EQ(BytesOf(buffer->data + delivered, 64 - delivered), Bytes(64 - delivered, FILL));
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

TEST_F(ReadBufferObjectTest, FailedGrowthIsOutOfMemory) {
    PutBytes(key(), "bytes", Pattern(600));
    RegistryObject registry = Ready();
    struct FailCase {
        Kind kind;
        uint32_t lastWinError;  // the first query's answer
    };
    for (FailCase c :
         {FailCase{Kind::Plain, ERROR_SUCCESS}, FailCase{Kind::Inline512, ERROR_MORE_DATA}}) {
        SCOPED_TRACE(KindName(c.kind));
        BufferObject buffer(host_.root(), c.kind);
        probe_.FailAllocationAfter(1);
        BufferRead read = ReadBuffer(registry, "bytes", buffer);
        EXPECT_EQ(read.status, ERR_NO_MEMORY);
        EXPECT_EQ(read.size, 0u);
        EXPECT_EQ(read.type, value_type::Buffer);
        EXPECT_EQ(buffer->data, nullptr);
        EXPECT_EQ(buffer->size, 0u);
        EXPECT_EQ(LastWinError(registry), c.lastWinError);
    }
}

TEST_F(ReadBufferObjectTest, MissingValueAndMissingBuffer) {
    PutBytes(key(), "bytes", Pattern(4));
    RegistryObject registry = Ready();
    BufferObject buffer(host_.root(), Kind::Inline256);
    BufferRead missing = ReadBuffer(registry, "missing", buffer);
    EXPECT_EQ(missing.status, ERR_KEY_NOT_FOUND);
    EXPECT_EQ(missing.size, 0u);
    EXPECT_EQ(missing.type, value_type::Buffer);
    EXPECT_EQ(buffer->size, 0u);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

    // The missing value above was queried for, so the count must start again before checking that
    // the next call makes no query.
    interposer_->ResetCounts();
    uint32_t size = UNTOUCHED;
    uint32_t type = value_type::Buffer;
    // Calls GetValue directly because ReadBuffer takes the buffer by reference and cannot pass a
    // null one. The value exists, so the refusal is due to the missing buffer alone.
    EXPECT_EQ(registry.GetValue(&size, nullptr, "bytes", &type, nullptr, 0), ERR_BAD_PARAMETER);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, value_type::Buffer);
    EXPECT_EQ(ValueQueries(*interposer_), 0u);
}

}  // namespace
}  // namespace win32_reg::test
