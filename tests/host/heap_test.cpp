// The checking heap, reached as plug-ins reach it: through an object's system table, with
// the handle or the address of its second word as first argument.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

constexpr std::byte FILL{0xCD};

// The second-word form that scratch buffers pass.
SystemSelf SecondWord(Object object) {
    // The address lies inside the handle, so it is usable only as long as the object is.
    return &object->system;
}

// Takes the table from one argument and passes the other as the call's first argument. This lets a
// test choose the form of that argument, or pass a pointer that is no object at all while the
// table stays a real one.
Status AllocVia(SystemSelf self, Object object, void** out, uint32_t size) {
    return TableEntry<MemAllocFn>(object->system, system_pos::MemAlloc)(self, out, size);
}

// The freeing counterpart of AllocVia, with the same split between table and first argument.
Status FreeVia(SystemSelf self, Object object, void* block) {
    return TableEntry<MemFreeFn>(object->system, system_pos::MemFree)(self, block);
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

class HeapTest : public ::testing::Test {
  protected:
    Heap& heap() { return host_.heap(); }

    Host host_;
    tessel::testing::HostProbe probe_{host_};
    Object a_ = host_.CreateSample();
    Object b_ = host_.CreateSample();
};

TEST_F(HeapTest, BlocksAreTrackedPerOwnerAndFilledWithTheFreshPattern) {
    void* first = reinterpret_cast<void*>(0xdeadbeef);
    void* second = reinterpret_cast<void*>(0xdeadbeef);
    ASSERT_EQ(SysMemAlloc(a_, &first, 24), 0);
    ASSERT_EQ(SysMemAlloc(b_, &second, 8), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first, reinterpret_cast<void*>(0xdeadbeef));
    for (size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(static_cast<std::byte*>(first)[i], FILL) << i;
    }
    EXPECT_EQ(heap().LiveBlocks(a_), 1u);
    EXPECT_EQ(heap().LiveBlocks(b_), 1u);
    EXPECT_EQ(heap().LiveBytes(a_), 24u);
    EXPECT_EQ(heap().LiveBlocks(), 2u);
    EXPECT_EQ(heap().LiveBytes(), 32u) << "both owners, without the guards";

    EXPECT_EQ(SysMemFree(a_, first), 0);
    EXPECT_EQ(heap().LiveBlocks(a_), 0u);
    EXPECT_EQ(heap().LiveBlocks(b_), 1u);
    EXPECT_EQ(heap().LiveBytes(), 8u) << "a freed block counts no more, in quarantine or not";
    EXPECT_EQ(SysMemFree(b_, second), 0);
    EXPECT_EQ(heap().LiveBlocks(), 0u);
    EXPECT_EQ(heap().LiveBytes(), 0u);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, BothFirstArgumentFormsNameTheSameOwner) {
    void* block = nullptr;
    // Allocated through the second-word form and freed through the handle below, then the other
    // way round. Both work only if the heap resolves each form to the same object.
    ASSERT_EQ(AllocVia(SecondWord(a_), a_, &block, 16), 0);
    EXPECT_EQ(heap().LiveBlocks(a_), 1u);
    EXPECT_EQ(FreeVia(a_, a_, block), 0);  // freed through the handle form

    ASSERT_EQ(AllocVia(a_, a_, &block, 16), 0);
    EXPECT_EQ(FreeVia(SecondWord(a_), a_, block), 0);
    EXPECT_EQ(heap().LiveBlocks(), 0u);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, ZeroSizeGivesADistinctBlockThatMustBeFreed) {
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &first, 0), 0);
    ASSERT_EQ(SysMemAlloc(a_, &second, 0), 0);
    EXPECT_NE(first, nullptr);
    // Even blocks without bytes need addresses of their own, since the heap tells blocks apart by
    // address.
    EXPECT_NE(first, second);
    EXPECT_EQ(heap().LiveBlocks(a_), 2u);
    // Two live blocks with 0 bytes together: the size counts as asked for, not rounded up.
    EXPECT_EQ(heap().LiveBytes(), 0u);
    EXPECT_EQ(SysMemFree(a_, first), 0);
    EXPECT_EQ(SysMemFree(a_, second), 0);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, FreeOfNullIsAccepted) {
    EXPECT_EQ(SysMemFree(a_, nullptr), 0);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, GuardsCatchAWriteOneBytePastEitherEnd) {
    struct Case {
        const char* name;
        ptrdiff_t offset;  // from the block's start; the block has 10 bytes
        const char* kind;
    };
    // The block's bytes are 0 to 9, so -1 and 10 are the nearest offsets outside it.
    const Case cases[] = {
        {"one byte before", -1, "underrun:"},
        {"one byte after", 10, "overrun:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a block and leaves two errors, which must not count towards the next
        // case.
        heap().ClearErrors();
        void* block = nullptr;
        ASSERT_EQ(SysMemAlloc(a_, &block, 10), 0);
        // Lands in the guard bytes that the heap keeps around the block.
        static_cast<char*>(block)[c.offset] = 'x';

        EXPECT_EQ(heap().CheckGuards(), 1u);
        // A damaged guard is recorded, but the free still succeeds and releases the block.
        EXPECT_EQ(SysMemFree(a_, block), 0);
        std::vector<std::string> errors = heap().Errors();
        ASSERT_EQ(errors.size(), 2u);  // found by the check and again by the free
        EXPECT_TRUE(StartsWith(errors[0], c.kind)) << errors[0];
        EXPECT_TRUE(StartsWith(errors[1], c.kind)) << errors[1];
        EXPECT_EQ(heap().LiveBlocks(), 0u);
    }
}

// The counterpart of the guard test: offsets 0 to 9 all belong to the caller, so the check must
// not report them.
TEST_F(HeapTest, WritingTheWholeBlockLeavesTheGuardsIntact) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 10), 0);
    std::memset(block, 'x', 10);
    EXPECT_EQ(heap().CheckGuards(), 0u);
    EXPECT_EQ(SysMemFree(a_, block), 0);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, DoubleFreeIsRecordedAndRefused) {
    void* block = nullptr;
    void* other = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    ASSERT_EQ(SysMemAlloc(a_, &other, 8), 0);
    ASSERT_EQ(SysMemFree(a_, block), 0);

    // The heap still knows the address as a freed block, so the error says double free and not
    // unknown block.
    EXPECT_EQ(SysMemFree(a_, block), ERR_BAD_PARAMETER);
    ASSERT_EQ(heap().Errors().size(), 1u);
    EXPECT_TRUE(StartsWith(heap().Errors()[0], "double free:")) << heap().Errors()[0];
    EXPECT_EQ(heap().LiveBlocks(a_), 1u);  // the other block is untouched
    EXPECT_EQ(SysMemFree(a_, other), 0);
}

TEST_F(HeapTest, ADoubleFreeAfterNewAllocationsFreesNoneOfThem) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    ASSERT_EQ(SysMemFree(a_, block), 0);
    // Many blocks of the same size as the freed one, which would invite an allocator to hand out
    // its address again.
    std::array<void*, 16> fresh;
    for (void*& p : fresh) {
        ASSERT_EQ(SysMemAlloc(a_, &p, 8), 0);
        EXPECT_NE(p, block);  // a freed address is not handed out again at once
    }

    // Were the address reused, this stale free would release one of the fresh blocks. The
    // quarantine keeps it a recorded error, and the count below shows that all 16 are still live.
    EXPECT_EQ(SysMemFree(a_, block), ERR_BAD_PARAMETER);
    EXPECT_EQ(heap().LiveBlocks(a_), fresh.size());
    ASSERT_EQ(heap().Errors().size(), 1u);
    EXPECT_TRUE(StartsWith(heap().Errors()[0], "double free:")) << heap().Errors()[0];
    for (void* p : fresh) {
        EXPECT_EQ(SysMemFree(a_, p), 0);
    }
}

TEST_F(HeapTest, AWriteAfterFreeIsFound) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    ASSERT_EQ(SysMemFree(a_, block), 0);
    static_cast<char*>(block)[3] = 'x';  // the block is still reserved by the quarantine
    // Offset 3 is inside the block, so the check must look at the contents of quarantined blocks
    // as well as at guards.
    EXPECT_EQ(heap().CheckGuards(), 1u);
    ASSERT_EQ(heap().Errors().size(), 1u);
    EXPECT_TRUE(StartsWith(heap().Errors()[0], "use after free:")) << heap().Errors()[0];
}

TEST_F(HeapTest, UnknownPointersAreRecordedAndLeftAlone) {
    std::array<char, 32> local;
    // A known content on both sides of the pointer passed below, so that a write by the heap would
    // show.
    local.fill('s');
    EXPECT_EQ(SysMemFree(a_, local.data() + 8), ERR_BAD_PARAMETER);

    void* moved = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(SysMemRealloc(a_, &moved, local.data(), 64), ERR_BAD_PARAMETER);
    // A refused reallocation writes null over the start value.
    EXPECT_EQ(moved, nullptr);

    std::vector<std::string> errors = heap().Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(StartsWith(errors[0], "unknown block:")) << errors[0];
    EXPECT_TRUE(StartsWith(errors[1], "unknown block:")) << errors[1];
    for (char c : local) {
        EXPECT_EQ(c, 's');
    }
}

TEST_F(HeapTest, ABlockFreedThroughAnotherOwnerStaysWithItsOwner) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    std::memset(block, 'k', 8);

    // Refused although the block is live: being a valid block is not enough, it must belong to the
    // caller.
    EXPECT_EQ(SysMemFree(b_, block), ERR_BAD_PARAMETER);
    void* moved = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(SysMemRealloc(b_, &moved, block, 16), ERR_BAD_PARAMETER);
    EXPECT_EQ(moved, nullptr);

    std::vector<std::string> errors = heap().Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(StartsWith(errors[0], "wrong owner:")) << errors[0];
    EXPECT_TRUE(StartsWith(errors[1], "wrong owner:")) << errors[1];
    EXPECT_EQ(heap().LiveBlocks(a_), 1u);
    // The last byte still has its value, so neither refused call released or refilled the block.
    EXPECT_EQ(static_cast<char*>(block)[7], 'k');
    // The real owner can still free it, and that adds no third error.
    EXPECT_EQ(SysMemFree(a_, block), 0);
    EXPECT_EQ(heap().Errors().size(), 2u);
}

TEST_F(HeapTest, BlocksLeftAtCloseAreReportedAndReleased) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    // Overwrites the first address on purpose. Both blocks of a_ stay live, 8 + 4 = 12 bytes, as
    // the report must say.
    ASSERT_EQ(SysMemAlloc(a_, &block, 4), 0);
    ASSERT_EQ(SysMemAlloc(b_, &block, 4), 0);
    ASSERT_EQ(SysMemFree(b_, block), 0);

    EXPECT_EQ(host_.CloseObject(b_), 0);
    EXPECT_TRUE(heap().Errors().empty());  // b freed all it had

    EXPECT_EQ(host_.CloseObject(a_), 0);
    std::vector<std::string> errors = heap().Errors();
    // One report for each closed owner with the totals, not one for each block.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(StartsWith(errors[0], "leak:")) << errors[0];
    EXPECT_NE(errors[0].find("2 block(s), 12 bytes"), std::string::npos) << errors[0];
    EXPECT_EQ(heap().LiveBlocks(), 0u);
}

TEST_F(HeapTest, FailAllocationAfterFailsExactlyTheNthAllocation) {
    for (uint64_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        probe_.FailAllocationAfter(n);
        uint64_t before = heap().Allocations();
        std::array<void*, 4> blocks;
        for (size_t i = 0; i < blocks.size(); ++i) {
            blocks[i] = reinterpret_cast<void*>(0xdeadbeef);
            Status status = i % 2 == 0 ? SysMemAlloc(a_, &blocks[i], 8)
                                       : SysMemRealloc(a_, &blocks[i], nullptr, 8);
            if (i + 1 == n) {
                EXPECT_EQ(status, ERR_NO_MEMORY) << i;
                EXPECT_EQ(blocks[i], nullptr) << i;
            } else {
                EXPECT_EQ(status, 0) << i;
                EXPECT_NE(blocks[i], nullptr) << i;
            }
        }
        EXPECT_EQ(heap().Allocations() - before, 4u);
        EXPECT_EQ(heap().LiveBlocks(a_), 3u);
        for (void* block : blocks) {
            EXPECT_EQ(SysMemFree(a_, block), 0);
        }
    }
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, RequestSizesListEveryAllocationAndReallocationInOrder) {
    const uint64_t before = heap().Allocations();
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &first, 24), 0);
    ASSERT_EQ(SysMemRealloc(b_, &second, nullptr, 7), 0);
    ASSERT_EQ(SysMemRealloc(a_, &first, first, 300), 0);
    probe_.FailAllocationAfter(1);
    void* failed = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(SysMemAlloc(a_, &failed, 5), ERR_NO_MEMORY);
    void* tooLarge = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(SysMemAlloc(a_, &tooLarge, Heap::MAX_BLOCK + 1), ERR_NO_MEMORY);
    EXPECT_EQ(SysMemFree(a_, first), 0);
    EXPECT_EQ(SysMemFree(b_, second), 0);

    EXPECT_EQ(probe_.RequestSizes(before),
              (std::vector<uint32_t>{24, 7, 300, 5, Heap::MAX_BLOCK + 1}));
    EXPECT_EQ(probe_.RequestSizes(before + 3), (std::vector<uint32_t>{5, Heap::MAX_BLOCK + 1}));
    EXPECT_TRUE(probe_.RequestSizes(heap().Allocations()).empty());
    EXPECT_TRUE(probe_.RequestSizes(heap().Allocations() + 10).empty());
    EXPECT_EQ(probe_.RequestSizes().size(), heap().Allocations());
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, ReallocMovesTheBlockAndKeepsItsContents) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    std::memcpy(block, "abcdefgh", 8);

    void* grown = nullptr;
    ASSERT_EQ(SysMemRealloc(a_, &grown, block, 16), 0);
    EXPECT_NE(grown, block);
    EXPECT_EQ(std::memcmp(grown, "abcdefgh", 8), 0);
    for (size_t i = 8; i < 16; ++i) {
        EXPECT_EQ(static_cast<std::byte*>(grown)[i], FILL) << i;
    }
    EXPECT_EQ(heap().LiveBlocks(a_), 1u);
    EXPECT_EQ(SysMemFree(a_, block), ERR_BAD_PARAMETER);  // the old block is gone
    heap().ClearErrors();

    // The module's usual form: the out pointer is the old block's own variable.
    ASSERT_EQ(SysMemRealloc(a_, &grown, grown, 3), 0);
    EXPECT_EQ(std::memcmp(grown, "abc", 3), 0);
    EXPECT_EQ(heap().LiveBytes(a_), 3u);
    EXPECT_EQ(heap().LiveBytes(), 3u) << "the old blocks count no more";
    EXPECT_EQ(SysMemFree(a_, grown), 0);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, FailedReallocWritesNullAndKeepsTheOldBlock) {
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(a_, &block, 8), 0);
    std::memcpy(block, "keepthis", 8);
    probe_.FailAllocationAfter(1);

    void* moved = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(SysMemRealloc(a_, &moved, block, 64), ERR_NO_MEMORY);
    EXPECT_EQ(moved, nullptr);
    EXPECT_EQ(heap().LiveBlocks(a_), 1u);
    EXPECT_EQ(std::memcmp(block, "keepthis", 8), 0);
    EXPECT_EQ(SysMemFree(a_, block), 0);
    EXPECT_TRUE(heap().Errors().empty());
}

TEST_F(HeapTest, CallsForAPointerThatIsNoObjectAreRecorded) {
    // Zeroed memory that is neither an object nor a block. It serves below as both the first
    // argument and the block to free.
    std::array<AnyFn, 64> fake{};
    // Carries a real system table, so the contents alone cannot expose it. The heap has to know
    // its owners by address.
    ObjectHandle impostor{nullptr, a_->system, nullptr};  // looks like a handle, is none
    void* block = reinterpret_cast<void*>(0xdeadbeef);
    EXPECT_EQ(AllocVia(&impostor, a_, &block, 8), ERR_BAD_PARAMETER);
    EXPECT_EQ(block, nullptr);
    // Both arguments are unknown, but the owner is what gets reported, with a single error for the
    // call.
    EXPECT_EQ(FreeVia(fake.data(), a_, fake.data()), ERR_BAD_PARAMETER);
    std::vector<std::string> errors = heap().Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(StartsWith(errors[0], "unknown owner:")) << errors[0];
    EXPECT_TRUE(StartsWith(errors[1], "unknown owner:")) << errors[1];
    EXPECT_EQ(heap().LiveBlocks(), 0u);
}

}  // namespace
