// Sub-keys and values by index: the registry calls each read costs (the walk from index 0,
// the sub-key cache of the last index read, the count check above index 10), reads past the
// end, the sizes reported, long value names, failing walks and OpenKeyByIndex.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
#include "support/value_fixture.h"
#include "support/wide_names.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Not zero, so a buffer that was never written has no terminator and NameRead::name() returns it
// whole instead of an empty string.
constexpr char FILL = 'x';
// The name buffers the module passes itself: 260 characters and the terminating zero.
constexpr uint32_t NAME_BUFFER = 261;

// Lets one test body run against both families of calls. They differ in cost: sub-key reads can
// continue from a cached index, value reads walk from 0 each time.
enum class Kind { SubKeys, Values };

const char* KindName(Kind kind) {
    return kind == Kind::SubKeys ? "sub-keys" : "values";
}

// Gives the ANSI name. Indexes() and CallsInBothForms() also match the wide form, so callers need
// not know which form a given step used.
std::string_view EnumFunction(Kind kind) {
    return kind == Kind::SubKeys ? "RegEnumKeyExA" : "RegEnumValueA";
}

// Both ends are included: Range(0, 3) is 0, 1, 2, 3, the calls a cold read of index 3 makes. A
// first above last gives an empty list, and last must stay below the largest uint64_t or the loop
// would not end.
std::vector<uint64_t> Range(uint64_t first, uint64_t last) {
    std::vector<uint64_t> indexes;
    for (uint64_t i = first; i <= last; ++i) {
        indexes.push_back(i);
    }
    return indexes;
}

// The names in the registry's own order, read with the test program's registry calls.
std::vector<std::string> DirectNames(Kind kind, HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        // Large enough for a value name at the registry's limit of 16,383 characters plus its
        // zero, so names too long for the module's own buffers can be read here.
        std::vector<char> name(16384 + 1);
        // Goes in as the buffer size and comes back as the name's length without the zero, so it
        // has to be set again for each index.
        DWORD length = static_cast<DWORD>(name.size());
        LONG result =
            kind == Kind::SubKeys
                ? RegEnumKeyExA(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                : RegEnumValueA(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        EXPECT_EQ(result, ERROR_SUCCESS) << KindName(kind) << " index " << i;
        // EXPECT_EQ records a failure but carries on. Without this break an error that persists
        // would keep the loop running.
        if (result != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name.data(), length);
    }
    return names;
}

void SetText(HKEY key, const std::string& name, const std::string& text) {
    // The size includes the terminating zero, as REG_SZ data should: "data" is stored as 5 bytes.
    ASSERT_EQ(
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)),
        ERROR_SUCCESS)
        << name;
}

std::string Numbered(const char* prefix, int i) {
    char name[32];
    // Two digits keep names below 100 the same length, so key02 sorts before key10. Tests still
    // take the expected order from DirectNames and do not rely on this.
    std::snprintf(name, sizeof(name), "%s%02d", prefix, i);
    return name;
}

// What one by-index name read gave. The buffer is filled with FILL before the call.
struct NameRead {
    Status status = 0;
    // Starts as a marker, so a test can tell a size the module set to 0 from one it never wrote.
    uint32_t size = UNTOUCHED;
    std::vector<char> buffer;
    // The text up to the first zero, or the whole buffer when none was written.
    std::string name() const {
        // The search is bounded by the buffer, so a read that wrote no terminator cannot run past
        // its end.
        return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
    }
};

class EnumerationTest : public LoadedModuleTest {
  protected:
    // A read-only object made ready on the scratch key.
    RegistryObject ReadyOnScratch() { return ReadyObject(host_, scratch_.RootText()); }

    void AddSubKeys(int count) {
        for (int i = 0; i < count; ++i) {
            CreateSubKey(scratch_.key(), Numbered("key", i));
        }
    }
    void AddValues(int count) {
        for (int i = 0; i < count; ++i) {
            SetText(scratch_.key(), Numbered("value", i), "data");
        }
    }

    // GetKeyNameByIndex or GetValueNameByIndex into a buffer of `bufferSize` bytes with
    // `extra` more bytes behind it, all filled with FILL.
    static NameRead Read(const RegistryObject& registry, Kind kind, HKEY key, uint32_t index,
                         uint32_t bufferSize = NAME_BUFFER, uint32_t extra = 8) {
        NameRead read;
        // The module is told only bufferSize, while the vector is `extra` bytes longer. A write
        // past the stated size lands in memory the test owns, where UntouchedFrom can find it: a
        // size of 8 with 16 extra gives 24 bytes, and bytes 8 to 23 must stay FILL.
        read.buffer.assign(bufferSize + extra, FILL);
        read.status =
            kind == Kind::SubKeys
                ? registry.GetKeyNameByIndex(&read.size, key, index, read.buffer.data(), bufferSize)
                : registry.GetValueNameByIndex(&read.size, key, index, read.buffer.data(),
                                               bufferSize);
        return read;
    }
    // A size query: a null buffer.
    static NameRead Query(const RegistryObject& registry, Kind kind, HKEY key, uint32_t index) {
        NameRead read;
        // This buffer is not handed to the module. The single zero just makes name() return an
        // empty string after a query.
        read.buffer.assign(1, '\0');
        read.status = kind == Kind::SubKeys
                          ? registry.GetKeyNameByIndex(&read.size, key, index, nullptr, 0)
                          : registry.GetValueNameByIndex(&read.size, key, index, nullptr, 0);
        return read;
    }

    // The indexes of the module's calls of `function` since the last ResetCounts; every one
    // of them must be on `key`.
    std::vector<uint64_t> Indexes(std::string_view function, HKEY key) const {
        // Indexes are kept in call order, so a test can check the sequence as well as the number.
        // For the enumeration functions the record's detail is the index asked for; for
        // RegQueryInfoKeyA callers use just the number of entries.
        std::vector<uint64_t> indexes;
        for (const CallRecord& call : interposer_->Log()) {
            // The walk names no entry and goes through the ANSI function; the final call
            // names its entry through the wide one.
            if (call.function == function || call.function == WideFormOf(function)) {
                EXPECT_EQ(call.key, key) << Describe(call);
                indexes.push_back(call.detail);
            }
        }
        return indexes;
    }

    // The module's enumeration calls on `key` since the last ResetCounts, in order, each as
    // its function and index: "RegEnumKeyExA 0".
    std::vector<std::string> Enumerations(Kind kind, HKEY key) const {
        std::vector<std::string> calls;
        const std::string wide = WideFormOf(EnumFunction(kind));
        for (const CallRecord& call : interposer_->Log()) {
            if (call.function == EnumFunction(kind) || call.function == wide) {
                EXPECT_EQ(call.key, key) << Describe(call);
                calls.push_back(std::string(call.function) + " " + std::to_string(call.detail));
            }
        }
        return calls;
    }
    // The calls of a read of `index` whose walk starts at `from`: the ANSI function for each
    // index below, which names no entry, and the wide function for the index itself.
    static std::vector<std::string> Walked(Kind kind, uint64_t from, uint64_t index) {
        std::vector<std::string> calls;
        for (uint64_t i = from; i < index; ++i) {
            calls.push_back(std::string(EnumFunction(kind)) + " " + std::to_string(i));
        }
        calls.push_back(WideFormOf(EnumFunction(kind)) + " " + std::to_string(index));
        return calls;
    }
    // The code pages of the module's WideCharToMultiByte calls since the last ResetCounts.
    std::vector<uint64_t> Conversions() const {
        std::vector<uint64_t> codePages;
        for (const CallRecord& call : interposer_->Log()) {
            if (call.function == "WideCharToMultiByte") {
                codePages.push_back(call.detail);
            }
        }
        return codePages;
    }

    // Every byte from `from` on is still FILL.
    static bool UntouchedFrom(const NameRead& read, size_t from) {
        // A start at or past the end of the buffer checks nothing and gives true.
        for (size_t i = from; i < read.buffer.size(); ++i) {
            if (read.buffer[i] != FILL) {
                return false;
            }
        }
        return true;
    }

    // The names of the module's RegOpenKeyExA calls since the last ResetCounts.
    std::vector<std::string> NamesOpened() const {
        std::vector<std::string> names;
        for (const CallRecord& call : interposer_->Log()) {
            if (call.function == "RegOpenKeyExA") {
                names.push_back(call.name);
            }
        }
        return names;
    }

    static uint32_t LastWinError(const RegistryObject& registry) {
        return registry.LastWinError().value;
    }

    ScratchKey scratch_;
};

TEST_F(EnumerationTest, AscendingSubKeyWalkMakesOneCallPerIndex) {
    AddSubKeys(14);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());
    ASSERT_EQ(names.size(), 14u);
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;

    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        interposer_->ResetCounts();
        // Null and the root handle are the same key: the cache holds the resolved key.
        const NameRead read = Read(registry, Kind::SubKeys, i % 2 == 0 ? nullptr : root, i);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[i]);
        EXPECT_EQ(read.size, names[i].size() + 1);
        EXPECT_EQ(Enumerations(Kind::SubKeys, root), Walked(Kind::SubKeys, i, i))
            << "the name is read in UTF-16";
        EXPECT_EQ(Conversions(), std::vector<uint64_t>(2, CP_ACP)) << "measured, converted";
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), i > 10 ? 1u : 0u);
    }

    interposer_->ResetCounts();
    EXPECT_EQ(Read(registry, Kind::SubKeys, nullptr, 14).status, ERR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), 0u);
}

TEST_F(EnumerationTest, ColdReadOfIndexNWalksFromIndexZero) {
    AddSubKeys(14);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());
    ASSERT_EQ(names.size(), 14u);
    for (uint32_t index : {0u, 1u, 2u, 7u, 10u, 11u, 13u}) {
        SCOPED_TRACE("index " + std::to_string(index));
        RegistryObject registry = ReadyOnScratch();
        const HKEY root = registry.RootHandle().value;
        interposer_->ResetCounts();

        const NameRead read = Read(registry, Kind::SubKeys, nullptr, index);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[index]);
        EXPECT_EQ(Enumerations(Kind::SubKeys, root), Walked(Kind::SubKeys, 0, index));
        if (index > 10) {
            ASSERT_EQ(Indexes("RegQueryInfoKeyA", root).size(), 1u);
            EXPECT_EQ(interposer_->Log().front().function, "RegQueryInfoKeyA")
                << "the count is asked before the walk";
        } else {
            EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 0u);
        }
    }
}

TEST_F(EnumerationTest, SizeQueriesAndRereadsLeaveTheCacheOnTheIndexRead) {
    AddSubKeys(6);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());
    ASSERT_EQ(names.size(), 6u);
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, i).status, 0);
    }

    struct Step {
        const char* what;
        uint32_t index;
        bool sizeQuery;
        std::vector<uint64_t> calls;
    };
    const Step steps[] = {
        {"size query of the next index", 3, true, {3}},
        {"read of the index just queried", 3, false, Range(0, 3)},
        {"same index again", 3, false, Range(0, 3)},
        {"next index", 4, false, {4}},
        {"index 0, which never walks", 0, false, {0}},
        {"index 0 again", 0, false, {0}},
        {"index 1 after index 0", 1, false, {1}},
        {"a lower index", 0, false, {0}},
        {"skipping an index", 2, false, Range(0, 2)},
        {"size query of a lower index", 1, true, Range(0, 1)},
        {"next index after a size query", 2, false, {2}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        interposer_->ResetCounts();
        const NameRead read = step.sizeQuery ? Query(registry, Kind::SubKeys, nullptr, step.index)
                                             : Read(registry, Kind::SubKeys, nullptr, step.index);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.size, names[step.index].size() + 1);
        if (!step.sizeQuery) {
            EXPECT_EQ(read.name(), names[step.index]);
        }
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), step.calls);
        EXPECT_EQ(Enumerations(Kind::SubKeys, root),
                  Walked(Kind::SubKeys, step.calls.front(), step.index));
    }
}

TEST_F(EnumerationTest, TheCacheHoldsOneKeyPerObject) {
    AddSubKeys(4);
    const std::string childPath = scratch_.path() + "\\" + Numbered("key", 0);
    HKEY direct = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, childPath.c_str(), 0, KEY_ALL_ACCESS, &direct),
              ERROR_SUCCESS);
    CreateSubKey(direct, "inner0");
    CreateSubKey(direct, "inner1");
    const std::vector<std::string> inner = DirectNames(Kind::SubKeys, direct);
    RegCloseKey(direct);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());

    RegistryObject first = ReadyOnScratch();
    RegistryObject second = ReadyOnScratch();
    const HKEY root = first.RootHandle().value;
    HKEY child = nullptr;
    // The child is opened through `first`, so its handle and the root handle are two keys
    // competing for the same object's cache.
    ASSERT_EQ(first.OpenKey(&child, nullptr, Numbered("key", 0).c_str(), 0), 0);
    ASSERT_NE(child, nullptr);

    ASSERT_EQ(Read(first, Kind::SubKeys, nullptr, 0).status, 0);
    // The cache of `first` now stands on index 1 of the root. If it kept a place per key, the
    // later read of root index 2 would cost one call.
    ASSERT_EQ(Read(first, Kind::SubKeys, nullptr, 1).status, 0);

    // Another key of the same object takes the cache over.
    interposer_->ResetCounts();
    NameRead read = Read(first, Kind::SubKeys, child, 0);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), inner[0]);
    // Index 0 takes one call in any case, so this alone does not show that the cache moved. The
    // walk on the root that follows does.
    EXPECT_EQ(Indexes("RegEnumKeyExA", child), std::vector<uint64_t>{0});

    interposer_->ResetCounts();
    read = Read(first, Kind::SubKeys, nullptr, 2);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), names[2]);
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), Range(0, 2)) << "the root's place was lost";

    interposer_->ResetCounts();
    read = Read(first, Kind::SubKeys, child, 1);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), inner[1]);
    // Child index 0 was read earlier, but the root read in between replaced that entry, so index 1
    // walks from 0 again.
    EXPECT_EQ(Indexes("RegEnumKeyExA", child), Range(0, 1));

    // A second object enumerating the very same handle has a cache of its own.
    ASSERT_EQ(Read(first, Kind::SubKeys, root, 0).status, 0);
    ASSERT_EQ(Read(first, Kind::SubKeys, root, 1).status, 0);
    interposer_->ResetCounts();
    ASSERT_EQ(Read(second, Kind::SubKeys, root, 0).status, 0);
    read = Read(first, Kind::SubKeys, root, 2);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), names[2]);
    read = Read(second, Kind::SubKeys, root, 1);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), names[1]);
    // The reads alternate between the objects: second 0, first 2, second 1, each with one call.
    // With a shared cache, the second object's read of 0 would have moved the place from 1 to 0,
    // and the first object's read of 2 would then have walked 0, 1, 2.
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), (std::vector<uint64_t>{0, 2, 1}));

    EXPECT_EQ(first.CloseKey(child), 0);
}

TEST_F(EnumerationTest, EveryValueReadWalksFromIndexZero) {
    AddValues(12);
    const std::vector<std::string> names = DirectNames(Kind::Values, scratch_.key());
    ASSERT_EQ(names.size(), 12u);
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;

    interposer_->ResetCounts();
    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        const size_t before = interposer_->Log().size();
        const NameRead read = Read(registry, Kind::Values, nullptr, i);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[i]);
        EXPECT_EQ(read.size, names[i].size() + 1);
        std::vector<std::string> enumerations;
        uint32_t queries = 0;
        for (size_t c = before; c < interposer_->Log().size(); ++c) {
            const CallRecord& call = interposer_->Log()[c];
            if (call.function == "RegEnumValueA" || call.function == "RegEnumValueW") {
                EXPECT_EQ(call.key, root) << Describe(call);
                enumerations.push_back(std::string(call.function) + " " +
                                       std::to_string(call.detail));
            } else if (call.function == "RegQueryInfoKeyA") {
                EXPECT_EQ(call.key, root) << Describe(call);
                ++queries;
            }
        }
        EXPECT_EQ(enumerations, Walked(Kind::Values, 0, i));
        EXPECT_EQ(queries, i > 10 ? 1u : 0u);
    }
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 12u * 13u / 2u)
        << "n(n+1)/2 for 12 values";
    EXPECT_EQ(interposer_->Calls("RegEnumValueW"), 12u) << "one wide call a name";
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 1u);

    for (bool sizeQuery : {true, false, false}) {
        interposer_->ResetCounts();
        const NameRead read = sizeQuery ? Query(registry, Kind::Values, nullptr, 5)
                                        : Read(registry, Kind::Values, nullptr, 5);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.size, names[5].size() + 1);
        EXPECT_EQ(Enumerations(Kind::Values, root), Walked(Kind::Values, 0, 5))
            << (sizeQuery ? "size query" : "read");
    }
}

TEST_F(EnumerationTest, ValueReadsNeitherUseNorMoveTheSubKeyCache) {
    AddSubKeys(4);
    AddValues(4);
    const std::vector<std::string> values = DirectNames(Kind::Values, scratch_.key());
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, 0).status, 0);
    // Leaves the sub-key cache on index 1 of the root, so the value read of index 2 below would
    // look like its continuation if values used that cache.
    ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, 1).status, 0);

    interposer_->ResetCounts();
    const NameRead read = Read(registry, Kind::Values, nullptr, 2);
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), values[2]);
    EXPECT_EQ(Indexes("RegEnumValueA", root), Range(0, 2)) << "same key, next index: still walks";

    interposer_->ResetCounts();
    ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, 2).status, 0);
    // One call means the cache still stood on 1. Had the value read moved it to 2, this repeated
    // index would have walked 0 to 2.
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{2});
    ASSERT_EQ(Read(registry, Kind::Values, nullptr, 3).status, 0);
    // The log was not reset after the sub-key read, so its one call is still listed. A value read
    // that touched the sub-key enumeration would add to it.
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{2});
}

TEST_F(EnumerationTest, IndexesPastTheEnd) {
    AddSubKeys(3);
    AddValues(3);
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    HKEY empty = nullptr;  // key01 has neither sub-keys nor values
    ASSERT_EQ(registry.OpenKey(&empty, nullptr, Numbered("key", 1).c_str(), 0), 0);

    struct Case {
        uint32_t index;
        Status status;
    };
    const Case cases[] = {
        {3, ERR_KEY_NOT_FOUND},
        {4, ERR_KEY_NOT_FOUND},
        {10, ERR_KEY_NOT_FOUND},
        {11, ERR_INDEX_OUT_OF_RANGE},
        {12, ERR_INDEX_OUT_OF_RANGE},
        {1000, ERR_INDEX_OUT_OF_RANGE},
        {0xFFFFFFFFu, ERR_INDEX_OUT_OF_RANGE},
    };
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(KindName(kind)) + " index " + std::to_string(c.index));
            interposer_->ResetCounts();
            const NameRead read = Read(registry, kind, nullptr, c.index);
            EXPECT_EQ(read.status, c.status);
            if (c.status == ERR_KEY_NOT_FOUND) {
                EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
                EXPECT_EQ(Indexes(EnumFunction(kind), root), Range(0, 3))
                    << "the walk stops at the first missing index";
                // Index 3 is the one asked for, or a step of the walk.
                const std::vector<std::string> walkedPast = {
                    std::string(EnumFunction(kind)) + " 0", std::string(EnumFunction(kind)) + " 1",
                    std::string(EnumFunction(kind)) + " 2", std::string(EnumFunction(kind)) + " 3"};
                EXPECT_EQ(Enumerations(kind, root), c.index == 3 ? Walked(kind, 0, 3) : walkedPast);
                EXPECT_EQ(Conversions(), std::vector<uint64_t>{}) << "no name to convert";
                EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 0u);
                if (c.index == 3 && kind == Kind::SubKeys) {
                    // The final call was made: a sub-key read clears the first byte first.
                    EXPECT_EQ(read.buffer[0], '\0');
                    EXPECT_TRUE(UntouchedFrom(read, 1));
                } else {
                    EXPECT_TRUE(UntouchedFrom(read, 0));
                }
            } else {
                EXPECT_EQ(LastWinError(registry), 0u) << "the count query succeeded";
                EXPECT_EQ(interposer_->CallsInBothForms(EnumFunction(kind)), 0u);
                EXPECT_EQ(Indexes("RegQueryInfoKeyA", root).size(), 1u);
                EXPECT_EQ(read.size, 0u);
                EXPECT_TRUE(UntouchedFrom(read, 0));
            }
        }

        SCOPED_TRACE(std::string(KindName(kind)) + " of an empty key");
        interposer_->ResetCounts();
        const NameRead read = Read(registry, kind, empty, 0);
        EXPECT_EQ(read.status, ERR_KEY_NOT_FOUND);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
        EXPECT_EQ(Enumerations(kind, empty), Walked(kind, 0, 0));
        EXPECT_EQ(Read(registry, kind, empty, 11).status, ERR_INDEX_OUT_OF_RANGE);
    }

    EXPECT_EQ(registry.CloseKey(empty), 0);
}

TEST_F(EnumerationTest, SizesCountTheTerminatorAndBuffersAreWrittenNoFurther) {
    CreateSubKey(scratch_.key(), "Software");
    SetText(scratch_.key(), "Software", "data");
    RegistryObject registry = ReadyOnScratch();

    struct Case {
        const char* what;
        uint32_t bufferSize;
        Status status;
    };
    // "Software" has 8 characters and needs 9 bytes with its zero, so 9 is the smallest buffer
    // that works and 8 the largest that fails.
    const Case cases[] = {
        {"room to spare", 32, 0},
        {"exactly the name and its zero", 9, 0},
        {"one byte short", 8, ERR_BUFFER_TOO_SMALL},
        {"zero-sized buffer", 0, ERR_BUFFER_TOO_SMALL},
    };
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        SCOPED_TRACE(KindName(kind));
        NameRead query = Query(registry, kind, nullptr, 0);
        EXPECT_EQ(query.status, 0);
        EXPECT_EQ(query.size, 9u) << "size query";

        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const NameRead read = Read(registry, kind, nullptr, 0, c.bufferSize, 16);
            EXPECT_EQ(read.status, c.status);
            if (c.status == 0) {
                EXPECT_EQ(read.size, 9u);
                // Compares nine bytes, so the terminator is checked together with the text.
                EXPECT_EQ(std::string(read.buffer.data(), 9), std::string("Software", 9));
                EXPECT_TRUE(UntouchedFrom(read, 9)) << "past the terminator";
                EXPECT_EQ(LastWinError(registry), 0u);
            } else {
                EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_MORE_DATA));
                // After a failure the bytes inside the stated size may have changed, so the check
                // begins behind them. With a size of 0 that covers the whole buffer.
                EXPECT_TRUE(UntouchedFrom(read, c.bufferSize)) << "past the buffer size";
            }
        }

        // A null size out is not written.
        char buffer[16];
        std::memset(buffer, FILL, sizeof(buffer));
        const Status status =
            kind == Kind::SubKeys
                ? registry.GetKeyNameByIndex(nullptr, nullptr, 0, buffer, sizeof(buffer))
                : registry.GetValueNameByIndex(nullptr, nullptr, 0, buffer, sizeof(buffer));
        EXPECT_EQ(status, 0);
        EXPECT_STREQ(buffer, "Software");
    }
}

TEST_F(EnumerationTest, FailuresBeforeTheRegistryIsAsked) {
    AddSubKeys(2);
    AddValues(2);
    RegistryObject registry = ReadyOnScratch();
    // On 64-bit Windows the predefined hive handles are sign-extended from 32 bits. With the upper
    // half zero this value is not HKEY_LOCAL_MACHINE, and the module answers ERR_KEY_NOT_FOUND
    // without passing it to the registry.
    const HKEY zeroExtendedHklm = KeyValue(0x80000002u);

    struct Case {
        const char* what;
        Kind kind;
        HKEY key;
        uint32_t reserved;
        Status status;
        uint32_t size;
    };
    const Case cases[] = {
        {"key name, zero-extended hive", Kind::SubKeys, zeroExtendedHklm, 0, ERR_KEY_NOT_FOUND, 0},
        {"key name, reserved argument", Kind::SubKeys, nullptr, 1, ERR_NOT_IMPLEMENTED, 0},
        {"value name, zero-extended hive", Kind::Values, zeroExtendedHklm, 0, ERR_KEY_NOT_FOUND,
         UNTOUCHED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interposer_->ResetCounts();
        char buffer[16];
        std::memset(buffer, FILL, sizeof(buffer));
        uint32_t size = UNTOUCHED;
        const Status status =
            c.kind == Kind::SubKeys
                ? registry.GetKeyNameByIndex(&size, c.key, 0, buffer, sizeof(buffer), c.reserved)
                : registry.GetValueNameByIndex(&size, c.key, 0, buffer, sizeof(buffer));
        EXPECT_EQ(status, c.status);
        // The two reads differ here: the sub-key read sets the size to 0 before it gives up, while
        // the value read leaves the marker in place.
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), FILL));
        EXPECT_EQ(LastWinError(registry), 0u);
        // Looks at the prefix and not at single names, so a call to any registry function the
        // interposer logs fails the test.
        for (const CallRecord& call : interposer_->Log()) {
            EXPECT_NE(call.function.substr(0, 3), "Reg") << Describe(call);
        }
    }
}

TEST_F(EnumerationTest, AValueNameTooLongForTheWalkDoesNotStopIt) {
    const std::string longName(300, 'v');
    for (const char* name : {"a1", "a2"}) {
        SetText(scratch_.key(), name, "before");
    }
    SetText(scratch_.key(), longName, "long");
    for (const char* name : {"x1", "y2", "z3"}) {
        SetText(scratch_.key(), name, "after");
    }
    const std::vector<std::string> names = DirectNames(Kind::Values, scratch_.key());
    ASSERT_EQ(names.size(), 6u);
    uint32_t longIndex = 0;
    while (longIndex < names.size() && names[longIndex] != longName) {
        ++longIndex;
    }
    ASSERT_LT(longIndex + 1, names.size()) << "the long name needs values after it";
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;

    for (uint32_t i = longIndex + 1; i < names.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        interposer_->ResetCounts();
        const NameRead read = Read(registry, Kind::Values, nullptr, i);
        EXPECT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[i]);
        EXPECT_EQ(read.size, names[i].size() + 1);
        EXPECT_EQ(Indexes("RegEnumValueA", root), Range(0, i));
        EXPECT_EQ(LastWinError(registry), 0u);
    }

    // The long name itself: too long for the module's own buffers, fine in a big one. Its
    // UTF-16 form is read into as many units as the caller's buffer has bytes: inline up to
    // 261, a block of the object's heap beyond.
    uint64_t allocations = host_.heap().Allocations();
    NameRead read = Read(registry, Kind::Values, nullptr, longIndex, NAME_BUFFER);
    EXPECT_EQ(read.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_EQ(read.size, NAME_BUFFER) << "the buffer's size, as the registry leaves it";
    EXPECT_TRUE(UntouchedFrom(read, 0));
    EXPECT_EQ(probe_.RequestSizes(allocations), std::vector<uint32_t>{});

    EXPECT_EQ(Query(registry, Kind::Values, nullptr, longIndex).status, ERR_BUFFER_TOO_SMALL)
        << "a size query holds names of up to 259 characters";

    allocations = host_.heap().Allocations();
    const size_t live = host_.heap().LiveBlocks(registry.get());
    read = Read(registry, Kind::Values, nullptr, longIndex, 400, 16);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), longName);
    EXPECT_EQ(read.size, 301u);
    EXPECT_TRUE(UntouchedFrom(read, 301));
    EXPECT_EQ(probe_.RequestSizes(allocations), std::vector<uint32_t>{800});
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), live) << "and given back";

    // Without that block the name is not read at all.
    probe_.FailAllocationAfter(1);
    interposer_->ResetCounts();
    read = Read(registry, Kind::Values, nullptr, longIndex, 400, 16);
    probe_.FailAllocationAfter(0);
    EXPECT_EQ(read.status, ERR_NO_MEMORY);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(UntouchedFrom(read, 0));
    EXPECT_EQ(interposer_->Calls("RegEnumValueW"), 0u);
    EXPECT_EQ(host_.heap().LiveBlocks(registry.get()), live);
}

TEST_F(EnumerationTest, AFailingCallEndsTheReadAndLeavesTheCacheAlone) {
    AddSubKeys(12);
    AddValues(12);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());
    ASSERT_EQ(names.size(), 12u);

    struct Case {
        LONG winError;
        Status status;
    };
    for (const Case& c : {Case{ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
                          Case{ERROR_INVALID_HANDLE, ERR_UNEXPECTED}}) {
        SCOPED_TRACE("Windows error " + std::to_string(c.winError));
        RegistryObject registry = ReadyOnScratch();
        const HKEY root = registry.RootHandle().value;
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, i).status, 0);
        }

        // The second call of a walk fails: nothing more is asked.
        interposer_->ResetCounts();
        interposer_->FailCall("RegEnumKeyExA", 2, c.winError);
        NameRead read = Read(registry, Kind::SubKeys, nullptr, 6);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), Range(0, 1));
        EXPECT_EQ(read.size, 0u);
        EXPECT_TRUE(UntouchedFrom(read, 0)) << "the caller's buffer is not reached";

        interposer_->ResetCounts();
        read = Read(registry, Kind::SubKeys, nullptr, 3);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[3]);
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{3})
            << "the cache still held index 2";

        // The final call fails, on the cached path and after a walk.
        for (uint32_t index : {4u, 8u}) {
            SCOPED_TRACE("final call of index " + std::to_string(index));
            interposer_->ResetCounts();
            interposer_->FailCall("RegEnumKeyExW", 1, c.winError);
            EXPECT_EQ(Read(registry, Kind::SubKeys, nullptr, index).status, c.status);
            EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
            EXPECT_EQ(Indexes("RegEnumKeyExA", root),
                      index == 4 ? std::vector<uint64_t>{4} : Range(0, index));
        }
        interposer_->ResetCounts();
        read = Read(registry, Kind::SubKeys, nullptr, 4);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[4]);
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{4})
            << "the cache still held index 3";

        // Values stop the same way, in the walk and at the final call.
        interposer_->ResetCounts();
        interposer_->FailCall("RegEnumValueA", 2, c.winError);
        read = Read(registry, Kind::Values, nullptr, 6);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
        EXPECT_EQ(Indexes("RegEnumValueA", root), Range(0, 1));
        EXPECT_TRUE(UntouchedFrom(read, 0));
        interposer_->ResetCounts();
        interposer_->FailCall("RegEnumValueW", 1, c.winError);
        read = Read(registry, Kind::Values, nullptr, 6);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
        EXPECT_EQ(Enumerations(Kind::Values, root), Walked(Kind::Values, 0, 6));
        EXPECT_EQ(Conversions(), std::vector<uint64_t>{});
        EXPECT_TRUE(UntouchedFrom(read, 0));

        // A failed count query above index 10 ends the read before any enumeration.
        for (Kind kind : {Kind::SubKeys, Kind::Values}) {
            SCOPED_TRACE(std::string("count query for ") + KindName(kind));
            interposer_->ResetCounts();
            interposer_->FailCall("RegQueryInfoKeyA", 1, c.winError);
            read = Read(registry, kind, nullptr, 11);
            EXPECT_EQ(read.status, c.status);
            EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
            EXPECT_EQ(interposer_->CallsInBothForms(EnumFunction(kind)), 0u);
            EXPECT_EQ(read.size, 0u);
        }
        interposer_->ResetCounts();
        EXPECT_EQ(Read(registry, Kind::SubKeys, nullptr, 5).status, 0);
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{5});
    }
}

TEST_F(EnumerationTest, OpenKeyByIndexSharesTheCache) {
    AddSubKeys(5);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());
    ASSERT_EQ(names.size(), 5u);
    for (const std::string& name : names) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(scratch_.key(), name.c_str(), 0, KEY_SET_VALUE, &key),
                  ERROR_SUCCESS);
        SetText(key, "id", name);
        RegCloseKey(key);
    }
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;

    // Which key a handle is open on, read through the handle itself.
    auto idOf = [](HKEY key) {
        char text[64] = {};
        DWORD size = sizeof(text) - 1;
        EXPECT_EQ(
            RegQueryValueExA(key, "id", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
        return std::string(text);
    };

    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        interposer_->ResetCounts();
        HKEY key = KeyValue(UNTOUCHED);
        ASSERT_EQ(registry.OpenKeyByIndex(&key, nullptr, i, 0), 0);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(idOf(key), names[i]);
        EXPECT_EQ(Enumerations(Kind::SubKeys, root), Walked(Kind::SubKeys, i, i));
        EXPECT_EQ(NamesOpened(), std::vector<std::string>{names[i]}) << "by the name read";
        EXPECT_EQ(registry.CloseKey(key), 0);
    }

    // Name reads and opens continue one another's walk.
    ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, 1).status, 0);
    interposer_->ResetCounts();
    HKEY key = nullptr;
    ASSERT_EQ(registry.OpenKeyByIndex(&key, nullptr, 2, 0), 0);
    EXPECT_EQ(idOf(key), names[2]);
    const NameRead read = Read(registry, Kind::SubKeys, nullptr, 3);
    EXPECT_EQ(read.name(), names[3]);
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(registry.CloseKey(key), 0);

    // A cold open walks; an open past the end hands out null.
    interposer_->ResetCounts();
    key = nullptr;
    ASSERT_EQ(registry.OpenKeyByIndex(&key, nullptr, 2, 0), 0);
    EXPECT_EQ(idOf(key), names[2]);
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), Range(0, 2));
    EXPECT_EQ(registry.CloseKey(key), 0);

    key = KeyValue(UNTOUCHED);
    EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, 5, 0), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

// Names in the code page's own characters are handed out in their exact form: the bytes of
// code page 1252, which name the entry again when handed back.
TEST_F(EnumerationTest, NamesAreHandedOutInTheirExactCodePageForm) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    struct Name {
        std::wstring wide;
        std::string ansi;
    };
    const Name names[] = {
        {L"Gr\u00fc\u00dfe",
         "Gr\xfc\xdf"
         "e"},
        {L"\u20acuro", "\x80uro"},
        {L"plain", "plain"},
        {L"na\u00efve caf\u00e9", "na\xefve caf\xe9"},
    };
    for (const Name& name : names) {
        CreateWideKey(scratch_.key(), name.wide);
        PutWideNamedDword(scratch_.key(), name.wide, 7);
    }
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        SCOPED_TRACE(KindName(kind));
        const std::vector<std::wstring> order =
            kind == Kind::SubKeys ? WideSubKeyNames(root) : WideValueNames(root);
        ASSERT_EQ(order.size(), std::size(names));
        for (uint32_t i = 0; i < order.size(); ++i) {
            const Name* name = nullptr;
            for (const Name& each : names) {
                name = each.wide == order[i] ? &each : name;
            }
            ASSERT_NE(name, nullptr);
            SCOPED_TRACE(name->ansi);
            interposer_->ResetCounts();
            const NameRead query = Query(registry, kind, nullptr, i);
            EXPECT_EQ(query.status, 0);
            EXPECT_EQ(query.size, name->ansi.size() + 1);

            interposer_->ResetCounts();
            const NameRead read = Read(registry, kind, nullptr, i, 32, 8);
            ASSERT_EQ(read.status, 0);
            EXPECT_EQ(std::string(read.buffer.data(), name->ansi.size() + 1),
                      std::string(name->ansi.c_str(), name->ansi.size() + 1));
            EXPECT_TRUE(UntouchedFrom(read, name->ansi.size() + 1));
            EXPECT_EQ(read.size, name->ansi.size() + 1);
            EXPECT_EQ(Enumerations(kind, root), Walked(kind, 0, i))
                << "the size query read the same index, not the one before";
            EXPECT_EQ(Conversions(), std::vector<uint64_t>(2, CP_ACP));
            EXPECT_EQ(LastWinError(registry), 0u);

            // The name names its entry again.
            if (kind == Kind::SubKeys) {
                HKEY key = nullptr;
                EXPECT_EQ(registry.OpenKey(&key, nullptr, read.name().c_str(), 0), 0);
                EXPECT_EQ(registry.CloseKey(key), 0);
            } else {
                uint32_t size = UNTOUCHED;
                uint32_t type = 4;
                uint32_t value = 0;
                EXPECT_EQ(registry.GetValue(&size, nullptr, read.name().c_str(), &type, &value, 4),
                          0);
                EXPECT_EQ(value, 7u);
            }
        }
    }
}

// A name with no exact form in the code page (中, none at all; Łódź, a best fit "Lodz") is not
// handed out: the read is ERR_UNEXPECTED with ERROR_NO_UNICODE_TRANSLATION, the buffer holds
// nothing of it (a sub-key read clears its first byte, as it does before every final call),
// and the size is the buffer's, as after a name too long. The walk over such a name to a later
// index goes on: the names below the index are not handed out.
TEST_F(EnumerationTest, NameWithoutAnExactFormIsRefusedAndTheWalkStepsOverIt) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    const std::wstring all[] = {L"a", L"\u4e2d", L"\u0141\u00f3d\u017a", L"Lodz", L"z"};
    for (const std::wstring& name : all) {
        CreateWideKey(scratch_.key(), name);
        PutWideNamedDword(scratch_.key(), name, 1);
    }
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        SCOPED_TRACE(KindName(kind));
        const std::vector<std::wstring> order =
            kind == Kind::SubKeys ? WideSubKeyNames(root) : WideValueNames(root);
        ASSERT_EQ(order.size(), std::size(all));
        // The sub-key index the cache holds: the last one read with success.
        std::optional<uint32_t> cached;
        for (uint32_t i = 0; i < order.size(); ++i) {
            SCOPED_TRACE(Utf8(order[i]));
            const bool exact = order[i] == L"a" || order[i] == L"Lodz" || order[i] == L"z";
            for (bool sizeQuery : {true, false}) {
                SCOPED_TRACE(sizeQuery ? "size query" : "read");
                interposer_->ResetCounts();
                const NameRead read = sizeQuery ? Query(registry, kind, nullptr, i)
                                                : Read(registry, kind, nullptr, i, 32, 8);
                const bool next = kind == Kind::SubKeys && cached.has_value() && *cached + 1 == i;
                EXPECT_EQ(Enumerations(kind, root), Walked(kind, next ? i : 0, i))
                    << "a refused name leaves the cache where it was";
                if (exact) {
                    cached = i;
                    EXPECT_EQ(read.status, 0);
                    EXPECT_EQ(read.size, order[i].size() + 1);
                    if (!sizeQuery) {
                        EXPECT_EQ(read.name(), Utf8(order[i]));
                    }
                    EXPECT_EQ(LastWinError(registry), 0u);
                    continue;
                }
                EXPECT_EQ(read.status, ERR_UNEXPECTED);
                EXPECT_EQ(LastWinError(registry),
                          static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
                EXPECT_EQ(Conversions(), std::vector<uint64_t>{CP_ACP}) << "measured only";
                if (!sizeQuery) {
                    EXPECT_EQ(read.size, 32u);
                    const size_t cleared = kind == Kind::SubKeys ? 1 : 0;
                    EXPECT_EQ(std::string(read.buffer.data(), cleared), std::string(cleared, '\0'));
                    EXPECT_TRUE(UntouchedFrom(read, cleared));
                }
            }
        }
    }
}

// The by-index methods act on the entry at the index or on none: where its name has no exact
// form they make no call on a name and change nothing, not even the entry whose name is the
// best fit of it (Lodz for Łódź), which an ANSI name would have reached.
TEST_F(EnumerationTest, ByIndexMethodsNeverReachAnotherEntryThroughABestFit) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    const std::wstring polish = L"\u0141\u00f3d\u017a";
    for (const std::wstring& name : {polish, std::wstring(L"Lodz")}) {
        CreateWideKey(scratch_.key(), name);
        PutWideNamedDword(scratch_.key(), name, 1);
    }
    RegistryObject registry = ReadyObject(host_, scratch_.RootText(), true);
    const HKEY root = registry.RootHandle().value;
    auto indexOf = [&](const std::vector<std::wstring>& order) {
        const auto found = std::find(order.begin(), order.end(), polish);
        EXPECT_NE(found, order.end());
        return static_cast<uint32_t>(found - order.begin());
    };
    const uint32_t keyIndex = indexOf(WideSubKeyNames(root));
    const uint32_t valueIndex = indexOf(WideValueNames(root));
    const uint32_t number = 9;
    struct Case {
        const char* what;
        std::function<Status()> call;
        const char* nameCall;  // the call that would take the name
    };
    HKEY opened = KeyValue(UNTOUCHED);
    uint32_t size = UNTOUCHED;
    uint32_t type = 4;
    uint32_t data = UNTOUCHED;
    const Case cases[] = {
        {"OpenKeyByIndex", [&] { return registry.OpenKeyByIndex(&opened, nullptr, keyIndex, 0); },
         "RegOpenKeyExA"},
        {"DeleteKeyByIndex", [&] { return registry.DeleteKeyByIndex(nullptr, keyIndex); },
         "RegDeleteKeyA"},
        {"GetValueByIndex",
         [&] { return registry.GetValueByIndex(&size, nullptr, valueIndex, &type, &data, 4); },
         "RegQueryValueExA"},
        {"SetValueByIndex, rewriting",
         [&] { return registry.SetValueByIndex(nullptr, valueIndex, 4, &number, 4, 0); },
         "RegSetValueExA"},
        {"DeleteValueByIndex", [&] { return registry.DeleteValueByIndex(nullptr, valueIndex); },
         "RegDeleteValueA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        interposer_->ResetCounts();
        EXPECT_EQ(c.call(), ERR_UNEXPECTED);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
        EXPECT_EQ(interposer_->CallsInBothForms(c.nameCall), 0u) << interposer_->LogText();
    }
    EXPECT_EQ(opened, nullptr) << "a failed open hands out null";
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, UNTOUCHED);
    EXPECT_EQ(WideSubKeyNames(root).size(), 2u);
    for (const std::wstring& name : {polish, std::wstring(L"Lodz")}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_TRUE(WideKeyExists(root, name));
        DWORD value = 0;
        DWORD length = sizeof(value);
        EXPECT_EQ(RegQueryValueExW(root, name.c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&value), &length),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, 1u) << "unchanged";
    }
}

// A conversion that fails ends the read with its code: ERR_UNEXPECTED, the code as the last
// error, nothing written.
TEST_F(EnumerationTest, AFailedConversionEndsTheReadWithItsCode) {
    CreateWideKey(scratch_.key(), L"Gr\u00fc\u00dfe");
    PutWideNamedDword(scratch_.key(), L"Gr\u00fc\u00dfe", 1);
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    struct Case {
        uint32_t nth;  // 1: the measure, 2: the conversion
        LONG code;
    };
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        for (const Case& c : {Case{1, ERROR_INVALID_FLAGS}, Case{2, ERROR_INSUFFICIENT_BUFFER}}) {
            SCOPED_TRACE(std::string(KindName(kind)) + ", conversion call " +
                         std::to_string(c.nth));
            interposer_->ResetCounts();
            interposer_->FailCall("WideCharToMultiByte", c.nth, c.code);
            const NameRead read = Read(registry, kind, nullptr, 0, 32, 8);
            EXPECT_EQ(read.status, ERR_UNEXPECTED);
            EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.code));
            EXPECT_EQ(Enumerations(kind, root), Walked(kind, 0, 0));
            EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), c.nth);
            const size_t cleared = kind == Kind::SubKeys ? 1 : 0;
            EXPECT_TRUE(UntouchedFrom(read, cleared));
        }
    }
    interposer_->ResetCounts();
    const NameRead read = Read(registry, Kind::SubKeys, nullptr, 0);
    EXPECT_EQ(read.status, 0) << "the next read works";
    EXPECT_EQ(read.name(),
              "Gr\xfc\xdf"
              "e");
}

// The 9x family's registry is ANSI itself: every call of a read, the last one too, is the ANSI
// function, and its names are handed out as it gives them, without a conversion.
TEST_F(EnumerationTest, NineXFamilyNamesEntriesWithTheAnsiFunctionOnly) {
    AddSubKeys(3);
    AddValues(3);
    CreateSubKey(scratch_.key(),
                 "Gr\xfc\xdf"
                 "e");
    const std::vector<std::string> keys = DirectNames(Kind::SubKeys, scratch_.key());
    const std::vector<std::string> values = DirectNames(Kind::Values, scratch_.key());
    interposer_->SetVersion(NINE_X_VERSION);
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        const std::vector<std::string>& names = kind == Kind::SubKeys ? keys : values;
        for (uint32_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(std::string(KindName(kind)) + " index " + std::to_string(i));
            interposer_->ResetCounts();
            const NameRead read = Read(registry, kind, nullptr, i);
            ASSERT_EQ(read.status, 0);
            EXPECT_EQ(read.name(), names[i]);
            std::vector<uint64_t> indexes;
            for (const CallRecord& call : interposer_->Log()) {
                EXPECT_NE(call.function, WideFormOf(EnumFunction(kind))) << Describe(call);
            }
            EXPECT_EQ(Indexes(EnumFunction(kind), root),
                      kind == Kind::SubKeys ? std::vector<uint64_t>{i} : Range(0, i));
            EXPECT_EQ(interposer_->Calls("WideCharToMultiByte"), 0u);
        }
    }
}

}  // namespace
}  // namespace win32_reg::test
