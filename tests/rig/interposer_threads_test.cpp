// The Interposer while several threads call through the interposed fixture at once: counts,
// log, key accounting and failure schedules stay exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixture/rig_fixture.h"
#include "support/interposer.h"
#include "support/scratch_key.h"
#include "support/thread_barrier.h"

namespace win32_reg::test {
namespace {

// The thread count is also the barrier's count in OnThreads, so a smaller barrier would let some
// threads start early and a larger one would never open.
constexpr int THREADS = 8;
constexpr uint32_t ROUNDS = 3000;
// 8 threads times 3000 rounds make 24000, the exact count of a function that every thread calls
// once a round.
constexpr uint32_t CALLS = THREADS * ROUNDS;

// Runs `work(thread)` on THREADS threads that start together behind a barrier.
void OnThreads(const std::function<void(int)>& work) {
    // The barrier lets no thread begin its work before all 8 have arrived, so the first thread
    // can't be done before the last has started.
    ThreadBarrier start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The index t is copied because the loop changes it while threads run. The barrier and the
        // work may be references, since the joins below end each thread before either goes away.
        threads.emplace_back([&start, &work, t] {
            start.ArriveAndWait();
            work(t);
        });
    }
    // The joins also make everything the threads wrote visible here, so the tests read their
    // results afterwards without a lock.
    for (std::thread& thread : threads) {
        thread.join();
    }
}

class InterposerThreads : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no thread runs on a null key.
        ASSERT_NE(scratch_.key(), nullptr);
        CreateSubKey(scratch_.key(), "child");
    }

    // Declared before rig_, so the scratch key is made before the interposer exists and removed
    // after it is gone. In the other order its own calls would fall within the interposer's life.
    ScratchKey scratch_;
    Interposer rig_{RigFixtureModule()};
};

TEST_F(InterposerThreads, CountsLogAndKeysStayExact) {
    // Each round opens a key, asks for its count, closes it, and makes two kernel32 calls
    // that cost the interposer nothing but its bookkeeping.
    std::atomic<uint32_t> wrong{0};
    OnThreads([&](int) {
        for (uint32_t i = 0; i < ROUNDS; ++i) {
            HKEY key = nullptr;
            // A value no empty key would report: the check for 0 below then proves that the call
            // wrote the count.
            DWORD count = 0xdeadbeef;
            // The chain stops at the first step that goes wrong, so later functions are not called
            // in that round and their counts below fall short as well.
            if (RigOpenKey(scratch_.key(), "child", KEY_READ, &key) != ERROR_SUCCESS ||
                RigCountSubKeys(key, &count) != ERROR_SUCCESS || count != 0 ||
                RigCloseKey(key) != ERROR_SUCCESS || RigLength("abc") != 3) {
                ++wrong;
            }
            RigVersion();
        }
    });
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(rig_.KeysOpened(), CALLS);
    for (const char* function :
         {"RegOpenKeyExA", "RegQueryInfoKeyA", "RegCloseKey", "lstrlenA", "GetVersion"}) {
        EXPECT_EQ(rig_.Calls(function), CALLS) << function;
    }
    const std::vector<CallRecord> log = rig_.LogCopy();
    // Five functions called once a round: 5 * 24000 = 120000 records. One lost or doubled append
    // from any thread changes the sum.
    ASSERT_EQ(log.size(), 5 * CALLS);
    uint32_t opens = 0;
    for (const CallRecord& call : log) {
        if (call.function == "RegOpenKeyExA") {
            ++opens;
            EXPECT_EQ(call.name, "child");
            EXPECT_NE(call.opened, nullptr) << Describe(call);
        }
        EXPECT_FALSE(call.injected) << Describe(call);
    }
    EXPECT_EQ(opens, CALLS);
    // Windows may give a handle value that one thread has just closed to the next open on another
    // thread. The list ends empty only if closes and opens of one value are booked in the right
    // order.
    EXPECT_TRUE(rig_.OpenKeys().empty());
    EXPECT_TRUE(rig_.HandleErrors().empty());
    rig_.ExpectBalanced();
}

TEST_F(InterposerThreads, KeysLeftOpenOnEveryThreadAreAllListed) {
    constexpr uint32_t KEPT = 50;
    // The outer vector has its 8 elements before the threads start and each thread appends to its
    // own element, so no lock is needed.
    std::vector<std::vector<HKEY>> kept(THREADS);
    OnThreads([&](int t) {
        for (uint32_t i = 0; i < ROUNDS; ++i) {
            HKEY key = nullptr;
            if (RigOpenKey(scratch_.key(), "child", KEY_READ, &key) != ERROR_SUCCESS) {
                continue;
            }
            // 3000 / 50 = 60, so rounds 0, 60, ... 2940 keep their key: 50 for each thread and 400
            // in all.
            if (i % (ROUNDS / KEPT) == 0) {
                kept[t].push_back(key);
            } else {
                RigCloseKey(key);
            }
        }
    });
    std::vector<HKEY> expected;
    for (const std::vector<HKEY>& keys : kept) {
        EXPECT_EQ(keys.size(), KEPT);
        expected.insert(expected.end(), keys.begin(), keys.end());
    }
    std::vector<HKEY> open = rig_.OpenKeys();
    // The order in which the threads' opens are listed differs from run to run. Sorting both sides
    // compares the handles alone, and a handle listed twice still shows.
    std::sort(open.begin(), open.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(open, expected);
    EXPECT_TRUE(rig_.HandleErrors().empty());
    OnThreads([&](int t) {
        for (HKEY key : kept[t]) {
            RigCloseKey(key);
        }
    });
    EXPECT_TRUE(rig_.OpenKeys().empty());
    EXPECT_TRUE(rig_.HandleErrors().empty());
    // This counts opens, not keys now open, so closing the kept keys has not lowered it.
    EXPECT_EQ(rig_.KeysOpened(), CALLS);
}

TEST_F(InterposerThreads, AScheduledFailureHitsExactlyOneCallOfAllThreads) {
    // The two schedules fail call number 12000 of one function and number 8000 among the registry
    // functions. This test makes no other registry call on the threads, so both counts advance
    // together, and different numbers keep the failures on different calls.
    rig_.FailCall("RegQueryInfoKeyA", CALLS / 2, ERROR_ACCESS_DENIED);
    rig_.FailNthAmong(Interposer::RegistryFunctions(), CALLS / 3, ERROR_OUTOFMEMORY);
    std::atomic<uint32_t> denied{0};
    std::atomic<uint32_t> outOfMemory{0};
    std::atomic<uint32_t> other{0};
    OnThreads([&](int) {
        for (uint32_t i = 0; i < ROUNDS; ++i) {
            DWORD count = 0;
            // Sorting the results by code shows which schedule struck; a call that failed for
            // both, or twice for one, would upset the tallies.
            switch (RigCountSubKeys(scratch_.key(), &count)) {
                case ERROR_SUCCESS:
                    break;
                case ERROR_ACCESS_DENIED:
                    ++denied;
                    break;
                case ERROR_OUTOFMEMORY:
                    ++outOfMemory;
                    break;
                default:
                    ++other;
            }
        }
    });
    EXPECT_EQ(denied.load(), 1u);
    EXPECT_EQ(outOfMemory.load(), 1u);
    EXPECT_EQ(other.load(), 0u);
    // Injected failures count as calls too, so the total is still 24000.
    EXPECT_EQ(rig_.CallsAmong(), CALLS);
    ASSERT_TRUE(rig_.FailedAmong().has_value());
    EXPECT_EQ(rig_.FailedAmong()->result, ERROR_OUTOFMEMORY);
    EXPECT_TRUE(rig_.FailedAmong()->injected);
    uint32_t injected = 0;
    for (const CallRecord& call : rig_.LogCopy()) {
        injected += call.injected ? 1 : 0;
    }
    // One record from each schedule: the mark in the log must agree with the codes the callers
    // saw.
    EXPECT_EQ(injected, 2u);
}

TEST_F(InterposerThreads, WithoutTheLogCallsAndKeysAreStillCounted) {
    rig_.KeepLog(false);
    OnThreads([&](int) {
        for (uint32_t i = 0; i < ROUNDS; ++i) {
            HKEY key = nullptr;
            if (RigOpenKey(scratch_.key(), "child", KEY_READ, &key) == ERROR_SUCCESS) {
                RigCloseKey(key);
            }
        }
    });
    EXPECT_TRUE(rig_.LogCopy().empty());
    EXPECT_EQ(rig_.Calls("RegOpenKeyExA"), CALLS);
    EXPECT_EQ(rig_.Calls("RegCloseKey"), CALLS);
    EXPECT_EQ(rig_.KeysOpened(), CALLS);
    EXPECT_TRUE(rig_.OpenKeys().empty());

    // A key left open is listed with the function that opened it.
    HKEY key = nullptr;
    ASSERT_EQ(RigOpenKey(scratch_.key(), "child", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(rig_.OpenKeys(), std::vector<HKEY>{key});
    // The log comes back between the open and the close, so it holds the close alone. The balance
    // checked at the end therefore rests on accounting that went on while the log was off.
    rig_.KeepLog(true);
    EXPECT_EQ(RigCloseKey(key), ERROR_SUCCESS);
    ASSERT_EQ(rig_.LogCopy().size(), 1u);
    EXPECT_EQ(rig_.LogCopy()[0].function, "RegCloseKey");
    rig_.ExpectBalanced();
}

}  // namespace
}  // namespace win32_reg::test
