// One host serving several threads at once, each with its own objects: strings, samples,
// their serialized forms, blocks of the root object's heap, host booleans, child objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/status.h"
#include "tessel/host.h"

namespace {

using namespace tessel;

// Eight threads use one host together, but each creates, uses and closes its own objects in every
// round. A round takes a string, a sample with its serialized copy, a heap block, a host boolean
// and a child object through their whole life. Failures are added up in one counter per thread and
// asserted after the joins. At the end only the root may be live and the heap must hold no blocks,
// so whatever a round creates it must also close or free.
constexpr int THREADS = 8;
constexpr int ROUNDS = 400;

// Imports UTF-16 text through the string's own method table. The length goes over in bytes, so the
// 8 characters of "thread a" are passed as 16.
Status Import(Object string, const std::u16string& text) {
    uint32_t size = 0;
    return TableEntry<ImportStringFn>(string->methods, string_pos::ImportString)(
        string, &size, text.data(), static_cast<uint32_t>(2 * text.size()), CP_HOST_UTF16,
        STRING_FLAGS);
}

TEST(HostThreads, ThreadsWithTheirOwnObjectsShareOneHost) {
    const uint64_t seed = std::random_device{}();
    std::printf("host threads: seed %llu\n", static_cast<unsigned long long>(seed));
    Host host;
    std::vector<int> faults(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 random(seed + static_cast<uint64_t>(t));
            int& fault = faults[static_cast<size_t>(t)];
            for (int round = 0; round < ROUNDS; ++round) {
                const std::u16string text = u"thread " +
                                            std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                            std::u16string(random() % 40, u'x');
                Object string = host.CreateString();
                // Each such line adds at most one fault, and the || stops at the first failure, so
                // a null string is never imported into or read.
                fault += string == nullptr || Import(string, text) != 0 ||
                         host.StringText(string) != text;

                // A payload has 0 to 63 bytes, so the empty one is covered too, and its bytes
                // carry the thread's index to tell it from other threads' payloads.
                std::vector<std::byte> payload(random() % 64, std::byte(t));
                Object sample = host.CreateSample(payload);
                Object copy = host.CreateSample();
                uint32_t count = 0;
                std::vector<std::byte> bytes(256);
                fault += RootSerializeObject(host.root(), sample, bytes.data(), 256, &count) != 0;
                // The call takes the address of an object pointer. A separate variable is passed
                // so that copy still names the object that is compared here and closed at the end
                // of the round.
                Object target = copy;
                fault += RootDeserializeObject(host.root(), &target, bytes.data(), count) != 0 ||
                         host.SamplePayload(copy) != payload;

                void* block = nullptr;
                // At least 1, so that size - 1 below is a valid index.
                const auto size = static_cast<uint32_t>(1 + random() % 200);
                fault += SysMemAlloc(host.root(), &block, size) != 0 || block == nullptr;
                if (block != nullptr) {
                    std::memset(block, t, size);
                    fault += static_cast<uint8_t*>(block)[size - 1] != static_cast<uint8_t>(t);
                    SysMemFree(host.root(), block);
                }

                // The value alternates by round: false in round 0, true in round 1. The object is
                // new each time, so a true answer must come from this call.
                host.SetHostBool(string, 0x10600002, (round & 1) != 0);
                fault += SysGetBoolProperty(string, 0x10600002) != (round & 1);

                Object token = nullptr;
                if (SysCreateChildObject(sample, &token, IID_TOKEN) == 0) {
                    char name[256];
                    fault += SysGetStringProperty(token, PROP_TOKEN_FULL_NAME, name, sizeof name,
                                                  CP_HOST_ANSI) != 0;
                    SysCloseObject(token);
                } else {
                    ++fault;
                }
                host.CloseObject(string);
                host.CloseObject(sample);
                host.CloseObject(copy);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(faults[static_cast<size_t>(t)], 0) << "thread " << t;
    }
    // The root object counts as live, so 1 means that every object made by the threads is gone.
    EXPECT_EQ(host.LiveObjects(), 1u);
    EXPECT_EQ(host.heap().LiveBlocks(), 0u);
    EXPECT_EQ(host.heap().CheckGuards(), 0u);
    const std::vector<std::string> errors = host.heap().Errors();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
