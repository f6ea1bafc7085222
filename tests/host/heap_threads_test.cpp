// One checking heap shared by several threads: every allocation, reallocation and free of
// each thread is kept account of, and the checks (guards, owners, leaks) hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "tessel/heap.h"

namespace {

using tessel::Heap;
using tessel::Object;

// Eight threads work on one heap at once, each under its own owner and with its own list of
// blocks. Every thread fills its blocks with its index and looks for that byte again before it
// resizes or frees them, so a block handed to two threads shows up as a mismatch. The counters are
// vectors with one element per thread, which is why they need no lock. They are read only after
// the joins, when the totals are compared with the heap's own accounts.
constexpr int THREADS = 8;
constexpr int ROUNDS = 3000;

TEST(HeapThreads, ThreadsSharingAHeapKeepItsAccountsWhole) {
    // The seed differs on every run and is printed so that a failing run's random choices can be
    // repeated; the interleaving of the threads can still differ.
    const uint64_t seed = std::random_device{}();
    std::printf("heap threads: seed %llu\n", static_cast<unsigned long long>(seed));
    Heap heap;
    // A distinct owner for each thread; the heap only compares them.
    std::vector<tessel::ObjectHandle> owners(THREADS);
    std::vector<uint64_t> allocations(THREADS, 0);
    std::vector<int> mismatches(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 random(seed + static_cast<uint64_t>(t));
            Object owner = &owners[static_cast<size_t>(t)];
            std::vector<std::pair<void*, uint32_t>> held;
            for (int round = 0; round < ROUNDS; ++round) {
                // 0 and 1 allocate, 2 reallocates and 3 frees. A thread that holds nothing
                // allocates whatever was drawn, which also keeps the modulo by held.size() below
                // from dividing by zero.
                const auto choice = random() % 4;
                if (choice < 2 || held.empty()) {
                    const auto size = static_cast<uint32_t>(random() % 300);
                    void* block = nullptr;
                    // Counted before the call, whatever it returns, because the final total is
                    // compared with the heap's own count.
                    ++allocations[static_cast<size_t>(t)];
                    if (heap.Alloc(owner, &block, size) == 0 && block != nullptr) {
                        std::memset(block, t, size);
                        held.emplace_back(block, size);
                    }
                    continue;
                }
                const size_t pick = random() % held.size();
                auto [block, size] = held[pick];
                // What this thread wrote is still there: no other thread got the block.
                for (uint32_t i = 0; i < size; ++i) {
                    if (static_cast<uint8_t*>(block)[i] != static_cast<uint8_t>(t)) {
                        ++mismatches[static_cast<size_t>(t)];
                        break;
                    }
                }
                if (choice == 2) {
                    const auto grown = static_cast<uint32_t>(size + random() % 100);
                    void* moved = nullptr;
                    ++allocations[static_cast<size_t>(t)];
                    if (heap.Realloc(owner, &moved, block, grown) == 0 && moved != nullptr) {
                        // The whole block is filled again, so the next check may cover the grown
                        // bytes too, which hold nothing known until then.
                        std::memset(moved, t, grown);
                        held[pick] = {moved, grown};
                    }
                } else {
                    EXPECT_EQ(heap.Free(owner, block), 0);
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(pick));
                }
            }
            for (auto [block, size] : held) {
                EXPECT_EQ(heap.Free(owner, block), 0);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    uint64_t total = 0;
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
        total += allocations[static_cast<size_t>(t)];
    }
    EXPECT_EQ(heap.Allocations(), total);
    EXPECT_EQ(heap.LiveBlocks(), 0u);
    EXPECT_EQ(heap.CheckGuards(), 0u);
    EXPECT_TRUE(heap.Errors().empty()) << heap.Errors().front();
}

}  // namespace
