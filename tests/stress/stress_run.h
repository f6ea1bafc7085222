// What the threads of one stress run share, and what each of them reports when it is done.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "stress/stress_config.h"
#include "stress/stress_content.h"
#include "stress/stress_model.h"
#include "support/interposer.h"
#include "support/thread_barrier.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"

namespace win32_reg::test::stress {

// The areas below the run's top key (ASCII names): each thread's own tree, the copies it
// makes, the inbox into which the thread before it copies, and the tree they all share.
std::string WorkArea(int thread);    // "t3\work"
std::string CopiesArea(int thread);  // "t3\copies"
std::string InboxArea(int thread);   // "t3\inbox"
// Where thread `from` copies into the inbox of the thread after it: "t4\inbox\from3".
std::string OutboxArea(int from);
constexpr const char* SHARED_AREA = "shared";

// An object that one thread creates and the thread before it borrows as a copy's
// destination: whoever holds the mutex is the one caller the object serves.
struct Lent {
    std::mutex mutex;
    tessel::RegistryObject object;  // ready from the readied barrier until the done one
};

struct Run {
    Run(tessel::Host& h, const Interposer& i, HKEY topKey, std::string path, uint64_t runSeed)
        : host(h), interposer(i), top(topKey), topPath(std::move(path)), seed(runSeed) {}

    tessel::Host& host;
    const Interposer& interposer;
    HKEY top;             // the run's top key, the test program's own handle
    std::string topPath;  // below HKEY_CURRENT_USER
    uint64_t seed;
    // Every thread waits at each: before its first module call; after making its objects and
    // again after its first method call, so that the calls that fill the module's caches come
    // together; after its first calls; once its objects are ready; and when its operations are
    // done, before any object closes.
    ThreadBarrier start{THREADS};
    ThreadBarrier cold{THREADS};
    ThreadBarrier traced{THREADS};
    ThreadBarrier ready{THREADS};
    ThreadBarrier readied{THREADS};
    ThreadBarrier done{THREADS};
    std::array<Lent, THREADS> inboxes;
    // GetVersion calls once every thread has made its first calls: the OS family's cache
    // misses (later on, deletions ask GetVersion each time).
    uint32_t versionCallsAtStart = 0;
    // The value reads of the first calls, one wide read each: an ANSI one would be the 9x
    // family's way, taken on a wrong answer of the OS family.
    uint32_t ansiReadsAtStart = 0;
    uint32_t wideReadsAtStart = 0;
};

// One write into the shared tree that the registry took, with the value it leaves.
struct SharedWrite {
    std::string path;  // below the shared area
    std::string name;  // "" for SetValueByIndex, which names the value itself
    Stamp stamp;
    StoredValue value;
};

// An unexpected outcome: the operation, what went wrong, and the operations before it.
struct Failure {
    int thread = 0;
    uint32_t operation = 0;
    std::string what;
    std::vector<std::string> recent;
};

struct Report {
    uint64_t operations = 0;
    std::map<std::string, uint64_t> byKind;
    uint64_t keysCreated = 0;
    uint64_t valuesWritten = 0;
    uint64_t copies = 0;
    uint64_t rootChanges = 0;
    uint64_t sharedWrites = 0;
    uint64_t sharedRefusals = 0;  // shared-tree calls refused as their race allows
    // Each traces one line.
    uint64_t setRootStrCalls = 0;
    uint64_t setRootPointCalls = 0;
    double seconds = 0;
    // FNV-1a of the descriptions of the first HASHED_OPERATIONS operations.
    uint64_t sequenceHash = 14695981039346656037ull;
    uint64_t failures = 0;
    std::vector<Failure> firstFailures;
    std::vector<SharedWrite> sharedLog;
    Model model;                     // of the areas below
    std::vector<std::string> areas;  // the areas the model covers exactly
};

}  // namespace win32_reg::test::stress
