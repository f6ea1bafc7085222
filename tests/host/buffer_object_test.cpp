// Buffer objects (value type 58): the scratch buffers of the module, made on the free store by
// the client layer, with their blocks on the owner's host heap. Every case runs on the host's
// checking heap and checks the host calls, the fields and where the storage is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/client/buffer_object.h"
#include "tessel/heap.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"
#include "util/scratch_buffer.h"

namespace {

// The free store's release of one watched address (Destroy's bit 0 frees the buffer object).
const void* g_watched = nullptr;
// Set by operator delete and not cleared there, so a test points g_watched at an address and
// clears this flag before the step it observes.
bool g_watchedFreed = false;

}  // namespace

// This replaces operator delete for the whole test program, not only for this file. Releasing with
// std::free relies on operator new taking its memory from malloc, as operator new is not replaced
// here.
void operator delete(void* p) noexcept {
    // g_watched is null while no test is watching. Without the null check, deleting a null pointer
    // would then count as the watched release.
    if (p != nullptr && p == g_watched) {
        g_watchedFreed = true;
    }
    std::free(p);
}

// With sized deallocation the compiler may call this form. It forwards so that the comparison with
// g_watched stays in one place.
void operator delete(void* p, std::size_t) noexcept {
    ::operator delete(p);
}

namespace {

using namespace tessel;
using win32_reg::CURRENT_SIZE;
using win32_reg::InlineBuffer256;
using win32_reg::InlineBuffer512;
using win32_reg::ScratchBuffer;
using win32_reg::ScratchBufferOps;

constexpr uint8_t FRESH = static_cast<uint8_t>(Heap::FILL);

// One row per variant. The tests loop over the rows, and an inlineSize of 0 also serves as the
// test for "has no inline storage".
struct KindCase {
    const char* name;
    BufferObject::Kind kind;
    uint32_t inlineSize;  // 0: the plain buffer
    // Compared by address after construction, and also the source of the real functions when a
    // test swaps in a table of its own.
    const ScratchBufferOps* ops;
};

const KindCase KINDS[] = {
    {"plain", BufferObject::Kind::Plain, 0, &win32_reg::scratchBufferOps},
    {"inline 256", BufferObject::Kind::Inline256, 256, &win32_reg::inlineBuffer256Ops},
    {"inline 512", BufferObject::Kind::Inline512, 512, &win32_reg::inlineBuffer512Ops},
};

// How a case's buffer is prepared before the operation under test. The bytes at data (all
// of capacity) and the whole inline storage are then filled with Pattern.
enum class Start {
    Fresh,   // as constructed
    Filled,  // EnsureSize(40): inline, or a 40-byte block for the plain buffer
    Full,    // inline only: size equal to the inline length
    // Size and capacity differ on purpose, so a test can tell whether 600 or 1000 bytes were
    // carried or kept.
    Heap,    // a 1000-byte block with size 600
    Failed,  // after a failed growth: null, 0, 0
};

const char* StartName(Start start) {
    switch (start) {
        case Start::Fresh:
            return "fresh";
        case Start::Filled:
            return "filled";
        case Start::Full:
            return "full";
        case Start::Heap:
            return "heap";
        case Start::Failed:
            return "failed";
    }
    // Reached only for a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can report an enumerator without a case.
    return "?";
}

// Other is a non-null pointer that is neither the inline storage nor a block the heap knows. No
// case table expects it, so it turns up only as a mismatch.
enum class Where { Null, Inline, Heap, Other };

// Places are compared by name so that a failed EXPECT_STREQ prints words instead of enum numbers.
const char* WhereName(Where where) {
    switch (where) {
        case Where::Null:
            return "null";
        case Where::Inline:
            return "inline";
        case Where::Heap:
            return "heap";
        case Where::Other:
            return "other";
    }
    return "?";
}

// Never 0 (the construction fill) nor the heap's fresh fill.
uint8_t Pattern(size_t i) {
    // The values run from 1 to 100 and repeat: index 0 gives 1, 99 gives 100 and 100 gives 1
    // again. As 256 and 512 are not multiples of 100, contents displaced by an inline length do
    // not match.
    return static_cast<uint8_t>(i % 100 + 1);
}

void Fill(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = Pattern(i);
    }
}

// The inline storage follows the buffer's fields.
uint8_t* InlineStorage(const BufferObject& b) {
    // Meaningful only for the inline variants. A plain buffer has no storage there, so callers
    // check inlineSize first.
    return reinterpret_cast<uint8_t*>(b.get()) + sizeof(ScratchBuffer);
}

// The bytes [from, to) of data hold the pattern (match) or the fresh fill (!match).
::testing::AssertionResult BytesAre(const uint8_t* data, size_t from, size_t to, bool pattern) {
    for (size_t i = from; i < to; ++i) {
        uint8_t expected = pattern ? Pattern(i) : FRESH;
        if (data[i] != expected) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " is " << int{data[i]} << ", not " << int{expected};
        }
    }
    return ::testing::AssertionSuccess();
}

class BufferObjectTest : public ::testing::Test {
  protected:
    void SetUp() override { rootBlocks_ = heap().LiveBlocks(owner_); }

    // Runs after the locals of the test body are gone, so their buffers have been destroyed by
    // then. Only blocks of owner_ are balanced here; a test that uses another owner has to compare
    // that owner's blocks itself.
    void TearDown() override {
        for (const std::string& error : heap().Errors()) {
            ADD_FAILURE() << "heap: " << error;
        }
        EXPECT_EQ(heap().CheckGuards(), 0u);
        EXPECT_EQ(heap().LiveBlocks(owner_), rootBlocks_);
    }

    Heap& heap() { return host_.heap(); }

    // Classifies by the data pointer alone. Size and capacity play no part, which is why
    // ExpectState compares them separately.
    Where WhereIs(const BufferObject& b, const KindCase& k) {
        if (b->data == nullptr) {
            return Where::Null;
        }
        // The inlineSize test has to come first, since InlineStorage may not be used on a plain
        // buffer.
        if (k.inlineSize != 0 && b->data == InlineStorage(b)) {
            return Where::Inline;
        }
        // Owns is false for a block already given back, so a stale data pointer comes out as Other
        // and not as Heap.
        return heap().Owns(b->data) ? Where::Heap : Where::Other;
    }

    void ExpectState(const BufferObject& b, const KindCase& k, Where where, uint32_t size,
                     uint32_t capacity) {
        EXPECT_STREQ(WhereName(WhereIs(b, k)), WhereName(where));
        EXPECT_EQ(b->size, size);
        EXPECT_EQ(b->capacity, capacity);
    }

    // What construction gives, and what Release brings back.
    void ExpectEmpty(const BufferObject& b, const KindCase& k) {
        // Empty does not mean capacity 0 for the inline variants: Inline256 has size 0 and
        // capacity 256 with data on its own storage, while the plain buffer has null, 0 and 0.
        if (k.inlineSize != 0) {
            ExpectState(b, k, Where::Inline, 0, k.inlineSize);
        } else {
            ExpectState(b, k, Where::Null, 0, 0);
        }
    }

    // The buffer in the given state, its storage and inline storage filled with the pattern.
    BufferObject Make(const KindCase& k, Start start, Object owner = nullptr) {
        BufferObject b(owner != nullptr ? owner : owner_, k.kind);
        switch (start) {
            case Start::Fresh:
                break;
            case Start::Filled:
                EXPECT_NE(b.EnsureSize(40), nullptr);
                break;
            case Start::Full:
                EXPECT_NE(k.inlineSize, 0u) << "inline variants only";
                EXPECT_NE(b.EnsureSize(k.inlineSize), nullptr);
                break;
            case Start::Heap:
                EXPECT_NE(b.EnsureSize(1000), nullptr);
                EXPECT_NE(b.EnsureSize(600), nullptr);
                EXPECT_STREQ(WhereName(WhereIs(b, k)), "heap");
                break;
            case Start::Failed:
                probe_.FailAllocationAfter(1);
                EXPECT_EQ(b.EnsureSize(1000), nullptr);
                EXPECT_EQ(b->data, nullptr);
                break;
        }
        if (b->data != nullptr) {
            Fill(b->data, b->capacity);
        }
        if (k.inlineSize != 0) {
            Fill(InlineStorage(b), k.inlineSize);
        }
        return b;
    }

    // The inline storage still holds the pattern (never written by the buffer itself).
    void ExpectInlineKept(const BufferObject& b, const KindCase& k) {
        // Use this only on buffers from Make, which writes the pattern. A buffer straight from
        // construction has zeros here.
        if (k.inlineSize != 0) {
            EXPECT_TRUE(BytesAre(InlineStorage(b), 0, k.inlineSize, true));
        }
    }

    Host host_;
    tessel::testing::HostProbe probe_{host_};
    // Must stay below host_: members are initialised in declaration order, and this one reads
    // host_.
    Object owner_ = host_.root();
    size_t rootBlocks_ = 0;
};

// Counts the host calls made between its construction and a check.
struct HeapCalls {
    // Takes its starting values at once, so create it after Make and just before the operation
    // under test; otherwise the requests made while preparing the buffer count too.
    explicit HeapCalls(Heap& heap, Object owner)
        : heap_(heap),
          owner_(owner),
          allocations_(heap.Allocations()),
          blocks_(heap.LiveBlocks(owner)) {}
    // Counts refused requests as well: a growth that fails still shows 1 here, with no block
    // gained.
    uint64_t Allocations() const { return heap_.Allocations() - allocations_; }
    int64_t BlockChange() const {
        // Both counts are made signed before the subtraction. Going from 3 blocks to 2 has to give
        // -1, where size_t would wrap to a huge value.
        return static_cast<int64_t>(heap_.LiveBlocks(owner_)) - static_cast<int64_t>(blocks_);
    }

    Heap& heap_;
    Object owner_;
    uint64_t allocations_;
    size_t blocks_;
};

TEST_F(BufferObjectTest, ConstructionSetsTableStorageAndOwnerWithoutAHostCall) {
    Object text = host_.CreateString(u"owner");
    ASSERT_NE(text, nullptr);
    for (Object owner : {owner_, text}) {
        for (const KindCase& k : KINDS) {
            SCOPED_TRACE(std::string(k.name) + (owner == text ? ", string owner" : ", root"));
            HeapCalls calls(heap(), owner);
            BufferObject b(owner, k.kind);
            EXPECT_EQ(b->ops, k.ops);
            ExpectEmpty(b, k);
            EXPECT_EQ(b->owner, static_cast<const void*>(&owner->system));
            if (k.inlineSize != 0) {
                EXPECT_EQ(b.HoldsInline(), true);
                for (uint32_t i = 0; i < k.inlineSize; ++i) {
                    ASSERT_EQ(InlineStorage(b)[i], 0) << i;
                }
            } else {
                EXPECT_EQ(b.HoldsInline(), false);
            }
            EXPECT_EQ(calls.Allocations(), 0u);
            EXPECT_EQ(calls.BlockChange(), 0);
        }
    }
    EXPECT_EQ(host_.CloseObject(text), 0);
}

// Construction on storage full of a sentinel, as the module's stack buffers are.
template <class Inline>
void ExpectConstructionZeroFills(Object owner, const ScratchBufferOps* ops) {
    // Lives on the stack and is constructed by hand, without BufferObject, so that the contents of
    // its memory before construction can be chosen.
    Inline buffer;
    // The sentinel covers the fields as well as the storage, so zeros found afterwards can only
    // come from construction, and a field it left alone would fail the checks below.
    std::memset(&buffer, 0xAB, sizeof buffer);
    win32_reg::ConstructInlineBuffer(&buffer, owner);
    EXPECT_EQ(buffer.buffer.ops, ops);
    EXPECT_EQ(buffer.buffer.data, buffer.storage);
    EXPECT_EQ(buffer.buffer.size, 0u);
    EXPECT_EQ(buffer.buffer.capacity, Inline::INLINE_SIZE);
    EXPECT_EQ(buffer.buffer.owner, static_cast<const void*>(&owner->system));
    for (uint32_t i = 0; i < Inline::INLINE_SIZE; ++i) {
        ASSERT_EQ(buffer.storage[i], 0) << i;
    }
    // Bit 0 has to be clear, because the buffer is on the stack and must not go to the free store.
    // Destroy leaves null, 0 and 0 and does not point data back at the inline storage as Release
    // does.
    buffer.buffer.ops->Destroy(&buffer.buffer, 0);
    EXPECT_EQ(buffer.buffer.data, nullptr);
    EXPECT_EQ(buffer.buffer.size, 0u);
    EXPECT_EQ(buffer.buffer.capacity, 0u);
}

TEST_F(BufferObjectTest, ConstructionZeroFillsTheInlineStorage) {
    HeapCalls calls(heap(), owner_);
    ExpectConstructionZeroFills<InlineBuffer256>(owner_, &win32_reg::inlineBuffer256Ops);
    ExpectConstructionZeroFills<InlineBuffer512>(owner_, &win32_reg::inlineBuffer512Ops);
    EXPECT_EQ(calls.Allocations(), 0u);
}

TEST_F(BufferObjectTest, EnsureSizeOfAllOnesChangesNothing) {
    for (const KindCase& k : KINDS) {
        for (Start start : {Start::Fresh, Start::Filled, Start::Heap, Start::Failed}) {
            for (bool keep : {false, true}) {
                SCOPED_TRACE(std::string(k.name) + ", " + StartName(start) +
                             (keep ? ", keep" : ""));
                BufferObject b = Make(k, start);
                uint8_t* data = b->data;
                uint32_t size = b->size;
                uint32_t capacity = b->capacity;
                HeapCalls calls(heap(), owner_);

                EXPECT_EQ(b.EnsureSize(CURRENT_SIZE, keep), data);
                EXPECT_EQ(b->data, data);
                EXPECT_EQ(b->size, size);
                EXPECT_EQ(b->capacity, capacity);
                if (data != nullptr) {
                    EXPECT_TRUE(BytesAre(data, 0, capacity, true));
                }
                EXPECT_EQ(calls.Allocations(), 0u);
                EXPECT_EQ(calls.BlockChange(), 0);
            }
        }
    }
}

TEST_F(BufferObjectTest, EnsureSizeAtOrBelowCapacitySetsOnlyTheSize) {
    for (const KindCase& k : KINDS) {
        for (Start start : {Start::Fresh, Start::Filled, Start::Heap}) {
            BufferObject probe = Make(k, start);
            const uint32_t capacity = probe->capacity;
            std::vector<uint32_t> sizes = {0};
            if (capacity > 0) {
                sizes.insert(sizes.end(), {1, capacity / 2, capacity - 1, capacity});
            }
            for (uint32_t n : sizes) {
                for (bool keep : {false, true}) {
                    SCOPED_TRACE(std::string(k.name) + ", " + StartName(start) +
                                 ", n = " + std::to_string(n) + (keep ? ", keep" : ""));
                    BufferObject b = Make(k, start);
                    uint8_t* data = b->data;
                    Where where = WhereIs(b, k);
                    HeapCalls calls(heap(), owner_);

                    EXPECT_EQ(b.EnsureSize(n, keep), data);
                    ExpectState(b, k, where, n, capacity);
                    EXPECT_EQ(b->data, data);
                    if (data != nullptr) {
                        EXPECT_TRUE(BytesAre(data, 0, capacity, true));
                    }
                    EXPECT_EQ(calls.Allocations(), 0u);
                    EXPECT_EQ(calls.BlockChange(), 0);
                }
            }
        }
    }
}

// Growth: one request to the host, a new block of exactly n bytes in place of the old
// storage, the first size bytes carried with keep.
TEST_F(BufferObjectTest, EnsureSizeAboveCapacityAllocatesExactlyAndCarriesWithKeep) {
    struct Case {
        Start start;
        uint32_t extra;  // n is the inline length (0 for the plain buffer) plus extra
        bool keep;
        uint32_t carried;  // the first bytes that hold the old contents
        bool freshAfter;   // the bytes after them are the heap's fresh fill
        bool inlineOnly;
    };
    const Case cases[] = {
        {Start::Fresh, 1, false, 0, true, false},       {Start::Fresh, 1, true, 0, true, false},
        {Start::Fresh, 300, true, 0, true, false},      {Start::Filled, 700, false, 0, true, false},
        {Start::Filled, 700, true, 40, true, false},     // only size bytes, not the whole storage
        {Start::Full, 1, true, 0xFFFFFFFF, true, true},  // carried: the whole inline storage
        {Start::Full, 1, false, 0, true, true},         {Start::Heap, 1001, false, 0, true, false},
        {Start::Heap, 1001, true, 600, false, false},  // the host keeps the whole old block
    };
    for (const KindCase& k : KINDS) {
        for (const Case& c : cases) {
            if (c.inlineOnly && k.inlineSize == 0) {
                continue;
            }
            const uint32_t n = k.inlineSize + c.extra;
            const uint32_t carried = c.carried == 0xFFFFFFFF ? k.inlineSize : c.carried;
            SCOPED_TRACE(std::string(k.name) + ", " + StartName(c.start) +
                         ", n = " + std::to_string(n) + (c.keep ? ", keep" : ""));
            BufferObject b = Make(k, c.start);
            ASSERT_GT(n, b->capacity);
            uint8_t* old = b->data;
            bool oldOnHeap = WhereIs(b, k) == Where::Heap;
            const size_t bytesBefore = heap().LiveBytes(owner_);
            const size_t oldBytes = oldOnHeap ? b->capacity : 0;
            HeapCalls calls(heap(), owner_);

            uint8_t* data = b.EnsureSize(n, c.keep);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(b->data, data);
            ExpectState(b, k, Where::Heap, n, n);
            EXPECT_NE(data, old);
            EXPECT_EQ(heap().LiveBytes(owner_), bytesBefore - oldBytes + n);  // no growth factor
            EXPECT_EQ(calls.Allocations(), 1u);
            EXPECT_EQ(calls.BlockChange(), oldOnHeap ? 0 : 1);
            if (oldOnHeap) {
                EXPECT_FALSE(heap().Owns(old));
            }
            EXPECT_TRUE(BytesAre(data, 0, carried, true));
            if (c.freshAfter) {
                EXPECT_TRUE(BytesAre(data, carried, n, false));
            }
            ExpectInlineKept(b, k);
        }
    }
}

// A failed growth leaves null, 0, 0 and nothing on the heap; Release of an inline variant
// then restores the inline storage without a host call, and the buffer grows again.
TEST_F(BufferObjectTest, FailedGrowthLeavesNothingAndReleaseRestoresTheStorage) {
    struct Failure {
        const char* name;
        bool injected;  // FailAllocationAfter(1); else a request above the heap's limit
    };
    const Failure failures[] = {{"injected", true}, {"too large", false}};
    for (const KindCase& k : KINDS) {
        for (Start start : {Start::Fresh, Start::Filled, Start::Heap}) {
            for (bool keep : {false, true}) {
                for (const Failure& f : failures) {
                    SCOPED_TRACE(std::string(k.name) + ", " + StartName(start) +
                                 (keep ? ", keep, " : ", ") + f.name);
                    BufferObject b = Make(k, start);
                    HeapCalls calls(heap(), owner_);
                    uint32_t n = f.injected ? 2000 : Heap::MAX_BLOCK + 1;
                    if (f.injected) {
                        probe_.FailAllocationAfter(1);
                    }

                    EXPECT_EQ(b.EnsureSize(n, keep), nullptr);
                    ExpectState(b, k, Where::Null, 0, 0);
                    EXPECT_EQ(calls.Allocations(), 1u);
                    EXPECT_EQ(heap().LiveBlocks(owner_), rootBlocks_);  // no block lost
                    ExpectInlineKept(b, k);

                    HeapCalls release(heap(), owner_);
                    b.Release();
                    ExpectEmpty(b, k);
                    EXPECT_EQ(release.Allocations(), 0u);
                    EXPECT_EQ(release.BlockChange(), 0);
                    ExpectInlineKept(b, k);

                    uint8_t* data = b.EnsureSize(k.inlineSize + 10, keep);
                    ASSERT_NE(data, nullptr);
                    ExpectState(b, k, Where::Heap, k.inlineSize + 10, k.inlineSize + 10);
                    EXPECT_EQ(heap().LiveBlocks(owner_), rootBlocks_ + 1);
                }
            }
        }
    }
}

TEST_F(BufferObjectTest, ResizeExact) {
    struct Case {
        const char* name;
        Start start;
        uint32_t n;  // inlineLength, inlinePlus: relative to the inline length
        bool keep;
        bool inlineOnly;
        bool failNext;  // FailAllocationAfter(1) before the call
        // Expected, for the inline variants; the plain buffer's are derived (see below).
        Where where;
        uint32_t size, capacity;
        uint64_t allocations;
        int64_t blockChange;
        uint32_t carried;
        bool freshAfter;
    };
    constexpr uint32_t inlineLength = 0x7FFF0000;  // the inline length
    constexpr uint32_t inlinePlus = 0x7FFF0010;    // the inline length plus 16
    const Case cases[] = {
        {"0 releases", Start::Fresh, 0, false, false, false, Where::Inline, 0, inlineLength, 0, 0,
         0, false},
        {"0 releases", Start::Filled, 0, true, true, false, Where::Inline, 0, inlineLength, 0, 0, 0,
         false},
        {"0 releases", Start::Heap, 0, true, false, false, Where::Inline, 0, inlineLength, 0, -1, 0,
         false},
        {"0 releases", Start::Failed, 0, false, false, false, Where::Inline, 0, inlineLength, 0, 0,
         0, false},
        {"capacity leaves the size", Start::Heap, 1000, false, false, false, Where::Heap, 600, 1000,
         0, 0, 1000, false},
        {"capacity leaves the size", Start::Filled, inlineLength, true, true, false, Where::Inline,
         40, inlineLength, 0, 0, inlineLength, false},
        {"grows like EnsureSize", Start::Filled, inlinePlus, true, true, false, Where::Heap,
         inlinePlus, inlinePlus, 1, 1, 40, true},
        {"grows like EnsureSize", Start::Heap, 1500, true, false, false, Where::Heap, 1500, 1500, 1,
         0, 600, false},
        {"grows like EnsureSize", Start::Heap, 1500, false, false, false, Where::Heap, 1500, 1500,
         1, 0, 0, true},
        {"grows like EnsureSize", Start::Failed, 100, true, false, false, Where::Heap, 100, 100, 1,
         1, 0, true},
        {"shrinks the block", Start::Heap, 100, true, false, false, Where::Heap, 100, 100, 1, 0,
         100, false},
        {"shrinks the block", Start::Heap, 100, false, false, false, Where::Heap, 100, 100, 1, 0, 0,
         true},
        {"shrinks the block", Start::Heap, 1, true, false, false, Where::Heap, 1, 1, 1, 0, 1,
         false},
        {"shrink fails", Start::Heap, 100, true, false, true, Where::Null, 0, 0, 1, -1, 0, false},
        {"shrink fails", Start::Heap, 100, false, false, true, Where::Null, 0, 0, 1, -1, 0, false},
        {"all ones is the size", Start::Heap, CURRENT_SIZE, true, false, false, Where::Heap, 600,
         600, 1, 0, 600, false},
        {"all ones is the size", Start::Heap, CURRENT_SIZE, false, false, false, Where::Heap, 600,
         600, 1, 0, 0, true},
        {"all ones is the size", Start::Filled, CURRENT_SIZE, true, true, false, Where::Inline, 40,
         inlineLength, 0, 0, inlineLength, false},
        {"all ones is the size", Start::Fresh, CURRENT_SIZE, true, true, false, Where::Inline, 0,
         inlineLength, 0, 0, inlineLength, false},
        {"all ones is the size", Start::Full, CURRENT_SIZE, true, true, false, Where::Inline,
         inlineLength, inlineLength, 0, 0, inlineLength, false},
        {"all ones is the size", Start::Failed, CURRENT_SIZE, true, false, false, Where::Null, 0, 0,
         0, 0, 0, false},
        // Shrinking inline contents: the inline storage and its capacity stay.
        {"shrink inline", Start::Filled, 10, true, true, false, Where::Inline, 10, inlineLength, 0,
         0, inlineLength, false},
        {"shrink inline", Start::Full, 100, false, true, false, Where::Inline, 100, inlineLength, 0,
         0, inlineLength, false},
    };
    auto resolve = [](uint32_t value, const KindCase& k) {
        if (value == inlineLength) {
            return k.inlineSize;
        }
        if (value == inlinePlus) {
            return k.inlineSize + 16;
        }
        return value;
    };
    for (const KindCase& k : KINDS) {
        for (const Case& c : cases) {
            if (c.inlineOnly && k.inlineSize == 0) {
                continue;
            }
            const uint32_t n = c.n == CURRENT_SIZE ? CURRENT_SIZE : resolve(c.n, k);
            SCOPED_TRACE(std::string(k.name) + ", " + c.name + ", " + StartName(c.start) +
                         ", n = " + std::to_string(n) + (c.keep ? ", keep" : ""));
            BufferObject b = Make(k, c.start);
            uint8_t* old = b->data;
            bool oldOnHeap = WhereIs(b, k) == Where::Heap;
            Where where = c.where;
            uint32_t capacity = resolve(c.capacity, k);
            if (k.inlineSize == 0 && where == Where::Inline) {
                where = Where::Null;  // the plain buffer has no inline storage to go back to
                capacity = 0;
            }
            HeapCalls calls(heap(), owner_);
            if (c.failNext) {
                probe_.FailAllocationAfter(1);
            }

            uint8_t* result = b.ResizeExact(n, c.keep);
            EXPECT_EQ(result, n == 0 ? nullptr : b->data);
            ExpectState(b, k, where, resolve(c.size, k), capacity);
            EXPECT_EQ(calls.Allocations(), c.allocations);
            EXPECT_EQ(calls.BlockChange(), c.blockChange);
            if (oldOnHeap && where != Where::Heap) {
                EXPECT_FALSE(heap().Owns(old));
            }
            if (where != Where::Null && where != Where::Other) {
                uint32_t carried = std::min(resolve(c.carried, k), b->capacity);
                EXPECT_TRUE(BytesAre(b->data, 0, carried, true));
                if (c.freshAfter) {
                    EXPECT_TRUE(BytesAre(b->data, carried, b->capacity, false));
                }
            }
            ExpectInlineKept(b, k);
        }
    }
}

// The last value for ResizeExact's calls through the table.
struct TableCalls {
    const ScratchBufferOps* real = nullptr;
    int ensureSize = 0;
    int release = 0;
    uint32_t ensureN = 0;
    // Starts at -1, which is neither 0 nor 1, so a call that was never recorded cannot pass for
    // one with either keep value.
    int32_t ensureKeep = -1;
};
// Global because the table's functions receive only the buffer and have no other way to reach a
// recorder. Each pass assigns a new value.
TableCalls g_tableCalls;

// Records and then forwards to the real function, so the buffer really grows and ResizeExact sees
// a true result.
uint8_t* RecordingEnsureSize(ScratchBuffer* buffer, uint32_t n, int32_t keep) {
    ++g_tableCalls.ensureSize;
    g_tableCalls.ensureN = n;
    g_tableCalls.ensureKeep = keep;
    return g_tableCalls.real->EnsureSize(buffer, n, keep);
}

void RecordingRelease(ScratchBuffer* buffer) {
    ++g_tableCalls.release;
    g_tableCalls.real->Release(buffer);
}

TEST_F(BufferObjectTest, ResizeExactReleasesAndGrowsThroughTheBuffersTable) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.name);
        BufferObject b = Make(k, Start::Filled);
        const ScratchBufferOps recording = {k.ops->Destroy, &RecordingEnsureSize,
                                            k.ops->ResizeExact, &RecordingRelease};
        g_tableCalls = TableCalls{k.ops};
        b->ops = &recording;

        EXPECT_NE(b.ResizeExact(k.inlineSize + 100, true), nullptr);
        EXPECT_EQ(g_tableCalls.ensureSize, 1);
        EXPECT_EQ(g_tableCalls.ensureN, k.inlineSize + 100);
        EXPECT_EQ(g_tableCalls.ensureKeep, 1);
        EXPECT_EQ(g_tableCalls.release, 0);

        EXPECT_EQ(b.ResizeExact(0, false), nullptr);
        EXPECT_EQ(g_tableCalls.release, 1);
        EXPECT_EQ(g_tableCalls.ensureSize, 1);
        ExpectEmpty(b, k);

        b->ops = k.ops;
    }
}

TEST_F(BufferObjectTest, ReleaseGivesBackTheBlockAndRestoresTheInlineStorage) {
    for (const KindCase& k : KINDS) {
        for (Start start : {Start::Fresh, Start::Filled, Start::Heap, Start::Failed}) {
            SCOPED_TRACE(std::string(k.name) + ", " + StartName(start));
            BufferObject b = Make(k, start);
            bool onHeap = WhereIs(b, k) == Where::Heap;
            uint8_t* old = b->data;
            HeapCalls calls(heap(), owner_);

            b.Release();
            ExpectEmpty(b, k);
            EXPECT_EQ(calls.Allocations(), 0u);
            EXPECT_EQ(calls.BlockChange(), onHeap ? -1 : 0);
            if (onHeap) {
                EXPECT_FALSE(heap().Owns(old));
            }
            ExpectInlineKept(b, k);

            b.Release();  // again: nothing left to give back
            ExpectEmpty(b, k);
            EXPECT_EQ(calls.Allocations(), 0u);
            EXPECT_EQ(calls.BlockChange(), onHeap ? -1 : 0);
        }
    }
}

TEST_F(BufferObjectTest, DestroyLeavesNoStorageAndFreesTheObjectOnlyWithBitZero) {
    for (const KindCase& k : KINDS) {
        for (Start start : {Start::Fresh, Start::Filled, Start::Heap, Start::Failed}) {
            SCOPED_TRACE(std::string(k.name) + ", " + StartName(start));
            std::optional<BufferObject> b(Make(k, start));
            bool onHeap = WhereIs(*b, k) == Where::Heap;
            HeapCalls calls(heap(), owner_);
            g_watched = b->get();
            g_watchedFreed = false;

            (*b)->ops->Destroy(b->get(), 0);
            EXPECT_FALSE(g_watchedFreed);
            ExpectState(*b, k, Where::Null, 0, 0);
            EXPECT_EQ(calls.Allocations(), 0u);
            EXPECT_EQ(calls.BlockChange(), onHeap ? -1 : 0);
            ExpectInlineKept(*b, k);

            b.reset();  // Destroy with bit 0
            EXPECT_TRUE(g_watchedFreed);
            g_watched = nullptr;
            EXPECT_EQ(calls.Allocations(), 0u);
            EXPECT_EQ(calls.BlockChange(), onHeap ? -1 : 0);
        }
    }
}

TEST_F(BufferObjectTest, DestroyWithBitZeroGivesBackTheBlockAndTheObject) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.name);
        std::optional<BufferObject> b(Make(k, Start::Heap));
        g_watched = b->get();
        g_watchedFreed = false;
        EXPECT_EQ(heap().LiveBlocks(owner_), rootBlocks_ + 1);
        b.reset();
        EXPECT_TRUE(g_watchedFreed);
        g_watched = nullptr;
        EXPECT_EQ(heap().LiveBlocks(owner_), rootBlocks_);
    }
}

// Blocks belong to the buffer's owner, here a string object, and go back to it.
TEST_F(BufferObjectTest, BlocksComeFromTheOwnersHeap) {
    Object text = host_.CreateString(u"owner");
    ASSERT_NE(text, nullptr);
    const size_t textBlocks = heap().LiveBlocks(text);
    const size_t textBytes = heap().LiveBytes(text);
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.name);
        {
            BufferObject b = Make(k, Start::Fresh, text);
            ASSERT_NE(b.EnsureSize(k.inlineSize + 64), nullptr);
            EXPECT_STREQ(WhereName(WhereIs(b, k)), "heap");
            EXPECT_EQ(heap().LiveBlocks(text), textBlocks + 1);
            EXPECT_EQ(heap().LiveBytes(text), textBytes + k.inlineSize + 64);
            EXPECT_EQ(heap().LiveBlocks(owner_), rootBlocks_);

            ASSERT_NE(b.ResizeExact(k.inlineSize + 8, true), nullptr);
            EXPECT_EQ(heap().LiveBlocks(text), textBlocks + 1);
            EXPECT_EQ(heap().LiveBytes(text), textBytes + k.inlineSize + 8);
            b.Release();
            EXPECT_EQ(heap().LiveBlocks(text), textBlocks);

            ASSERT_NE(b.EnsureSize(k.inlineSize + 32, true), nullptr);
        }  // destroyed holding a block
        EXPECT_EQ(heap().LiveBlocks(text), textBlocks);
    }
    EXPECT_EQ(host_.CloseObject(text), 0);
}

TEST_F(BufferObjectTest, BytesAndHoldsInlineFollowTheStorage) {
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.name);
        BufferObject b = Make(k, Start::Filled);
        EXPECT_EQ(b.bytes().size(), 40u);
        EXPECT_EQ(static_cast<const void*>(b.bytes().data()), b->data);
        EXPECT_EQ(b.HoldsInline(), k.inlineSize != 0);
        ASSERT_NE(b.EnsureSize(k.inlineSize + 1), nullptr);
        EXPECT_FALSE(b.HoldsInline());
        EXPECT_EQ(b.bytes().size(), k.inlineSize + 1);
        b.Release();
        EXPECT_EQ(b.HoldsInline(), k.inlineSize != 0);
        EXPECT_TRUE(b.bytes().empty());

        BufferObject moved(std::move(b));
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_TRUE(b.bytes().empty());
        EXPECT_EQ(moved.HoldsInline(), k.inlineSize != 0);
    }
}

}  // namespace
