// The host's checking heap: every block belongs to one owner object, is fenced by guard
// bytes and is checked when it is freed, reallocated or left behind by a closing object.
// Misuse is recorded in Errors() and never crashes the process. The heap keeps no record of
// its requests: an observer (null by default) hears of each one and may fail it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host/object.h"

namespace tessel {

// What a test-side observer of a heap implements; called under the heap's lock.
class HeapObserver {
  public:
    HeapObserver() = default;
    HeapObserver(const HeapObserver&) = delete;
    HeapObserver& operator=(const HeapObserver&) = delete;
    virtual ~HeapObserver() = default;

    // Every MemAlloc and MemRealloc request that reaches the heap, failed ones included,
    // before it is served: `number` is Allocations() with this one counted. True: the request
    // fails with ERR_NO_MEMORY.
    virtual bool AllocationRequested(uint64_t number, uint32_t size) = 0;
};

class Heap {
  public:
    static constexpr std::byte FILL{0xCD};   // fresh block contents
    static constexpr std::byte GUARD{0xFD};  // fence before and after each block
    static constexpr std::byte DEAD{0xDD};   // contents of a block being released
    static constexpr size_t GUARD_BYTES = 16;
    static constexpr uint32_t MAX_BLOCK = 256u << 20;  // larger requests fail as out of memory
    // Freed blocks stay reserved (filled with DEAD) for a while, so that their addresses are
    // not handed out again at once: a double free is told from a free of a new block, and a
    // write after the free is found when the block leaves the quarantine.
    static constexpr size_t QUARANTINE_BLOCKS = 1024;
    static constexpr size_t QUARANTINE_BYTES = 16u << 20;

    Heap() = default;
    ~Heap() = default;
    Heap(const Heap&) = delete;
    Heap& operator=(const Heap&) = delete;

    // A block of size bytes for owner, filled with FILL; size 0 gives a valid block of no
    // bytes that must be freed like any other. On failure *out is null.
    Status Alloc(Object owner, void** out, uint32_t size);
    // A null old block allocates. Otherwise a new block (always at a new address) receives
    // the old contents up to the smaller size, the rest filled with FILL, and the old block
    // is freed. On failure *out is null and the old block stays allocated.
    Status Realloc(Object owner, void** out, void* old, uint32_t size);
    // A null block is accepted and ignored. Double frees, unknown blocks and blocks of
    // another owner are recorded and refused; nothing the heap does not own is released.
    Status Free(Object owner, void* block);

    // Reports the blocks that owner still holds as a leak and releases them. Returns how
    // many there were. what names the owner in the message.
    size_t ReleaseOwner(Object owner, std::string_view what);
    // Checks the guards of every live block and the contents of every quarantined one,
    // recording each damaged block; returns the count.
    size_t CheckGuards();

    // The observer of every request from now on; null (the default) ends it. One at a time.
    void SetObserver(HeapObserver* observer);

    size_t LiveBlocks() const;
    size_t LiveBlocks(Object owner) const;
    // The bytes that live blocks hold, guards not counted: of every owner, or of one.
    size_t LiveBytes() const;
    size_t LiveBytes(Object owner) const;
    // True when block is a live block of this heap (any owner).
    bool Owns(const void* block) const;
    // Every MemAlloc and MemRealloc request that reached the heap, failed ones included.
    uint64_t Allocations() const;

    // Each message starts with its kind: "double free:", "unknown block:", "wrong owner:",
    // "underrun:", "overrun:", "use after free:", "leak:", "unknown owner:" or
    // "bad argument:".
    std::vector<std::string> Errors() const;
    void ClearErrors();
    void ReportError(std::string message);

  private:
    struct Block {
        Object owner;
        uint32_t size;
        std::unique_ptr<std::byte[]> storage;  // guard, size bytes, guard
    };

    std::byte* NewBlock(Object owner, uint32_t size, Status* status);
    void CheckBlock(const std::byte* user, const Block& block, std::string_view when);
    bool CheckDead(const std::byte* user, const Block& block);
    void ReleaseBlock(std::map<const std::byte*, Block>::iterator it);

    // Every public operation holds it: several threads may share one heap.
    mutable std::recursive_mutex mutex_;
    std::map<const std::byte*, Block> blocks_;      // by the address handed out
    std::map<const std::byte*, Block> quarantine_;  // freed, by address
    std::deque<const std::byte*> quarantineOrder_;  // oldest first
    size_t quarantineBytes_ = 0;
    std::vector<std::string> errors_;
    uint64_t allocations_ = 0;
    HeapObserver* observer_ = nullptr;
};

}  // namespace tessel
