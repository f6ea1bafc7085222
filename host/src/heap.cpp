#include "tessel/heap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "frame/status.h"

namespace tessel {
namespace {

using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_NO_MEMORY;

std::string Hex(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

bool IsGuard(const std::byte* bytes) {
    return std::all_of(bytes, bytes + Heap::GUARD_BYTES,
                       [](std::byte b) { return b == Heap::GUARD; });
}

}  // namespace

// Takes the mutex itself because the host reports its own findings here too; calls from inside the
// heap lock it a second time, which needs a recursive mutex.
void Heap::ReportError(std::string message) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    errors_.push_back(std::move(message));
}

std::byte* Heap::NewBlock(Object owner, uint32_t size, Status* status) {
    ++allocations_;
    const bool injected =
        observer_ != nullptr && observer_->AllocationRequested(allocations_, size);
    if (injected || size > MAX_BLOCK) {
        *status = ERR_NO_MEMORY;
        return nullptr;
    }
    std::unique_ptr<std::byte[]> storage;
    try {
        storage = std::make_unique<std::byte[]>(size + 2 * GUARD_BYTES);
    } catch (const std::bad_alloc&) {
        *status = ERR_NO_MEMORY;
        return nullptr;
    }
    std::byte* user = storage.get() + GUARD_BYTES;
    std::memset(storage.get(), static_cast<int>(GUARD), GUARD_BYTES);
    std::memset(user, static_cast<int>(FILL), size);
    std::memset(user + size, static_cast<int>(GUARD), GUARD_BYTES);
    blocks_.emplace(user, Block{owner, size, std::move(storage)});
    *status = 0;
    return user;
}

void Heap::CheckBlock(const std::byte* user, const Block& block, std::string_view when) {
    std::string where = "block " + Hex(user) + " (" + std::to_string(block.size) +
                        " bytes, object " + Hex(block.owner) + ")";
    if (!IsGuard(user - GUARD_BYTES)) {
        ReportError("underrun: guard before " + where + " overwritten, found at " +
                    std::string(when));
    }
    if (!IsGuard(user + block.size)) {
        ReportError("overrun: guard after " + where + " overwritten, found at " +
                    std::string(when));
    }
}

bool Heap::CheckDead(const std::byte* user, const Block& block) {
    if (std::all_of(user, user + block.size, [](std::byte b) { return b == DEAD; })) {
        return true;
    }
    ReportError("use after free: block " + Hex(user) + " (" + std::to_string(block.size) +
                " bytes, object " + Hex(block.owner) + ") written after it was freed");
    return false;
}

void Heap::ReleaseBlock(std::map<const std::byte*, Block>::iterator it) {
    std::byte* user = it->second.storage.get() + GUARD_BYTES;
    std::memset(user, static_cast<int>(DEAD), it->second.size);
    quarantineBytes_ += it->second.size;
    quarantineOrder_.push_back(it->first);
    quarantine_.insert(blocks_.extract(it));
    while (quarantineOrder_.size() > QUARANTINE_BLOCKS || quarantineBytes_ > QUARANTINE_BYTES) {
        auto oldest = quarantine_.find(quarantineOrder_.front());
        quarantineOrder_.pop_front();
        CheckDead(oldest->first, oldest->second);
        quarantineBytes_ -= oldest->second.size;
        quarantine_.erase(oldest);
    }
}

Status Heap::Alloc(Object owner, void** out, uint32_t size) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    if (out == nullptr) {
        ReportError("bad argument: MemAlloc for object " + Hex(owner) + " without out pointer");
        return ERR_BAD_PARAMETER;
    }
    Status status = 0;
    *out = NewBlock(owner, size, &status);
    return status;
}

// Always moves to a new block, even when shrinking. If the new block cannot be had, the old one
// stays live and still belongs to the caller, although out is set to null.
Status Heap::Realloc(Object owner, void** out, void* old, uint32_t size) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    if (out == nullptr) {
        ReportError("bad argument: MemRealloc for object " + Hex(owner) + " without out pointer");
        return ERR_BAD_PARAMETER;
    }
    if (old == nullptr) {
        return Alloc(owner, out, size);
    }
    auto it = blocks_.find(static_cast<const std::byte*>(old));
    if (it == blocks_.end()) {
        // Only blocks still in quarantine can be told apart as double frees; after eviction the
        // same mistake reads as an unknown block.
        ReportError(std::string(quarantine_.count(static_cast<const std::byte*>(old))
                                    ? "double free: "
                                    : "unknown block: ") +
                    "MemRealloc of " + Hex(old) + " through object " + Hex(owner));
        *out = nullptr;
        return ERR_BAD_PARAMETER;
    }
    if (it->second.owner != owner) {
        ReportError("wrong owner: MemRealloc of block " + Hex(old) + " of object " +
                    Hex(it->second.owner) + " through object " + Hex(owner));
        *out = nullptr;
        return ERR_BAD_PARAMETER;
    }
    CheckBlock(it->first, it->second, "MemRealloc");
    Status status = 0;
    std::byte* fresh = NewBlock(owner, size, &status);
    if (fresh == nullptr) {
        *out = nullptr;
        return status;
    }
    // Growing from 16 to 24 bytes copies 16 and leaves the last 8 at kFill; shrinking to 10 copies
    // 10. The copy must come before ReleaseBlock, which overwrites the old bytes.
    std::memcpy(fresh, old, std::min(size, it->second.size));
    ReleaseBlock(it);
    *out = fresh;
    return 0;
}

// Freeing null succeeds silently. On an unknown address or a wrong owner nothing is released, so a
// block of another object stays live.
Status Heap::Free(Object owner, void* block) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    if (block == nullptr) {
        return 0;
    }
    auto it = blocks_.find(static_cast<const std::byte*>(block));
    if (it == blocks_.end()) {
        ReportError(std::string(quarantine_.count(static_cast<const std::byte*>(block))
                                    ? "double free: "
                                    : "unknown block: ") +
                    "MemFree of " + Hex(block) + " through object " + Hex(owner));
        return ERR_BAD_PARAMETER;
    }
    if (it->second.owner != owner) {
        ReportError("wrong owner: MemFree of block " + Hex(block) + " of object " +
                    Hex(it->second.owner) + " through object " + Hex(owner));
        return ERR_BAD_PARAMETER;
    }
    CheckBlock(it->first, it->second, "MemFree");
    ReleaseBlock(it);
    return 0;
}

// Frees what an object still holds when it closes and reports it as one leak with the totals.
// Returns the number of blocks, 0 when the owner had freed everything.
size_t Heap::ReleaseOwner(Object owner, std::string_view what) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    size_t count = 0;
    uint64_t bytes = 0;
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        // Fetched first, because ReleaseBlock takes the current node out of this map.
        auto next = std::next(it);
        if (it->second.owner == owner) {
            ++count;
            bytes += it->second.size;
            CheckBlock(it->first, it->second, "close");
            ReleaseBlock(it);
        }
        it = next;
    }
    if (count > 0) {
        ReportError("leak: " + std::string(what) + " closed with " + std::to_string(count) +
                    " block(s), " + std::to_string(bytes) + " bytes, not freed");
    }
    return count;
}

// Returns the number of damaged blocks, live and quarantined, not the number of errors.
size_t Heap::CheckGuards() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    size_t damaged = 0;
    for (const auto& [user, block] : blocks_) {
        size_t before = errors_.size();
        CheckBlock(user, block, "check");
        // Comparing the error count makes a block with both guards overwritten count once.
        damaged += errors_.size() != before ? 1 : 0;
    }
    for (const auto& [user, block] : quarantine_) {
        damaged += CheckDead(user, block) ? 0 : 1;
    }
    return damaged;
}

size_t Heap::LiveBlocks(Object owner) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    return static_cast<size_t>(std::count_if(
        blocks_.begin(), blocks_.end(), [&](const auto& b) { return b.second.owner == owner; }));
}

// Sums the requested sizes; guards and quarantined blocks are not included.
size_t Heap::LiveBytes() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    size_t bytes = 0;
    for (const auto& [user, block] : blocks_) {
        bytes += block.size;
    }
    return bytes;
}

size_t Heap::LiveBytes(Object owner) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    size_t bytes = 0;
    for (const auto& [user, block] : blocks_) {
        if (block.owner == owner) {
            bytes += block.size;
        }
    }
    return bytes;
}

// True only for the exact start address of a live block, not for an address inside one or for a
// freed block.
bool Heap::Owns(const void* block) const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);

    return blocks_.count(static_cast<const std::byte*>(block)) != 0;
}

void Heap::SetObserver(HeapObserver* observer) {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    observer_ = observer;
}

size_t Heap::LiveBlocks() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return blocks_.size();
}

uint64_t Heap::Allocations() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return allocations_;
}

std::vector<std::string> Heap::Errors() const {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    return errors_;
}

void Heap::ClearErrors() {
    const std::lock_guard<std::recursive_mutex> lock(mutex_);
    errors_.clear();
}

}  // namespace tessel
