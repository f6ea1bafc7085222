// Sub-keys and values by index: the registry calls each read costs (the walk from index 0,
// the sub-key cache of the last index read, the count check above index 10), reads past the
// end, the sizes reported, long value names, failing walks and OpenKeyByIndex.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/module_fixture.h"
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

// Tests reset the interposer's log, make a read and compare the logged indexes with the expected
// ones. The sub-key cache belongs to the RegistryObject, so a new object from ReadyOnScratch()
// starts cold, while reads on one object depend on the reads before them.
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

    static uint32_t LastWinError(const RegistryObject& registry) {
        return registry.LastWinError().value;
    }

    ScratchKey scratch_;
};

// Each read finds the cache on the index before it and so needs just its own call. With 14
// sub-keys the walk also covers indexes 11 to 13, where the count is asked first even though the
// cache could serve the read.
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
        // One entry covers the whole read. Index 0 has nothing to walk over, and from 1 on the
        // cache stands on i - 1.
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{i});
        EXPECT_EQ(interposer_->Calls("RegEnumKeyExW"), 1u) << "the name is read in UTF-16";
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), i > 10 ? 1u : 0u);
    }

    interposer_->ResetCounts();
    // Index 14 equals the count. The count query settles that, so the cached index 13 is not used
    // to try an enumeration call.
    EXPECT_EQ(Read(registry, Kind::SubKeys, nullptr, 14).status, ERR_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), 0u);
}

TEST_F(EnumerationTest, ColdReadOfIndexNWalksFromIndexZero) {
    AddSubKeys(14);
    const std::vector<std::string> names = DirectNames(Kind::SubKeys, scratch_.key());
    ASSERT_EQ(names.size(), 14u);
    // 10 and 11 lie on either side of the limit above which the count is asked first; 13 is the
    // last sub-key.
    for (uint32_t index : {0u, 1u, 2u, 7u, 10u, 11u, 13u}) {
        SCOPED_TRACE("index " + std::to_string(index));
        // A new object per pass keeps the cache cold. With a shared one, index 1 after index 0
        // would cost one call and not two.
        RegistryObject registry = ReadyOnScratch();
        const HKEY root = registry.RootHandle().value;
        interposer_->ResetCounts();

        const NameRead read = Read(registry, Kind::SubKeys, nullptr, index);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[index]);
        // The list includes the final call. A read of index 7 makes eight calls: 0 to 6 walk there
        // and 7 fetches the name.
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), Range(0, index));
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
    // Leaves the cache on index 2, which the first step below continues from.
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, i).status, 0);
    }

    struct Step {
        const char* what;
        uint32_t index;
        bool sizeQuery;
        std::vector<uint64_t> calls;
    };
    // Each step starts where the one before left the cache, so their order matters. A single call
    // is enough just when the index is 0 or one above the cached one. The size query of 3 follows
    // 2 and costs {3}, but it moves the cache to 3, so reading 3 next has to walk 0 to 3 again.
    // Index 2 after index 0 skips one and walks as well.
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
        // A size query hands back no text, so there is a name to compare only after a real read.
        if (!step.sizeQuery) {
            EXPECT_EQ(read.name(), names[step.index]);
        }
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), step.calls);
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

    // Reset once and not per pass, because the totals after the loop cover the twelve reads
    // together.
    interposer_->ResetCounts();
    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("index " + std::to_string(i));
        // Marks where this read's records begin in the growing log, so the loop below looks at
        // this read alone.
        const size_t before = interposer_->Log().size();
        const NameRead read = Read(registry, Kind::Values, nullptr, i);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[i]);
        EXPECT_EQ(read.size, names[i].size() + 1);
        std::vector<uint64_t> indexes;
        uint32_t queries = 0;
        for (size_t c = before; c < interposer_->Log().size(); ++c) {
            const CallRecord& call = interposer_->Log()[c];
            // Matches the ANSI function alone, yet the list must still reach index i: for values
            // the final call goes through the ANSI form too, unlike the final call for a sub-key.
            if (call.function == "RegEnumValueA") {
                EXPECT_EQ(call.key, root) << Describe(call);
                indexes.push_back(call.detail);
            } else if (call.function == "RegQueryInfoKeyA") {
                EXPECT_EQ(call.key, root) << Describe(call);
                ++queries;
            }
        }
        EXPECT_EQ(indexes, Range(0, i));
        EXPECT_EQ(queries, i > 10 ? 1u : 0u);
    }
    // The reads cost 1, 2, 3 and so on up to 12 calls, 78 in total. Both forms are counted, so a
    // stray wide call would raise the sum.
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 12u * 13u / 2u)
        << "n(n+1)/2 for 12 values";
    // Of the indexes 0 to 11, just 11 is above 10.
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 1u);

    // A size query, a read after it and a repeated read each cost the same six calls, 0 to 5.
    // Nothing is carried over from one to the next.
    for (bool sizeQuery : {true, false, false}) {
        interposer_->ResetCounts();
        const NameRead read = sizeQuery ? Query(registry, Kind::Values, nullptr, 5)
                                        : Read(registry, Kind::Values, nullptr, 5);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.size, names[5].size() + 1);
        EXPECT_EQ(Indexes("RegEnumValueA", root), Range(0, 5))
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
    // With three entries, 3 is the first missing index. Up to 10 the module finds that out by
    // walking; from 11 on it compares with the count and gives a different status. The largest
    // uint32_t checks that the index does not wrap round.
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
                // Indexes 3, 4 and 10 cost the same four calls: 0, 1 and 2 succeed and 3 fails, so
                // asking for 10 does not try 4 to 9.
                EXPECT_EQ(Indexes(EnumFunction(kind), root), Range(0, 3))
                    << "the walk stops at the first missing index";
                EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 0u);
                // For index 3 the failing call is the final one, which has the caller's buffer.
                // For 4 and 10 the walk fails at 3, before that buffer is used.
                if (c.index == 3 && kind == Kind::SubKeys) {
                    // The final call was made: a sub-key read clears the first byte first.
                    EXPECT_EQ(read.buffer[0], '\0');
                    EXPECT_TRUE(UntouchedFrom(read, 1));
                } else {
                    EXPECT_TRUE(UntouchedFrom(read, 0));
                }
            } else {
                // The status is the module's own verdict and not a Windows error, so the last
                // error stays 0 although the read failed.
                EXPECT_EQ(LastWinError(registry), 0u) << "the count query succeeded";
                EXPECT_EQ(interposer_->CallsInBothForms(EnumFunction(kind)), 0u);
                EXPECT_EQ(Indexes("RegQueryInfoKeyA", root).size(), 1u);
                EXPECT_EQ(read.size, 0u);
                EXPECT_TRUE(UntouchedFrom(read, 0));
            }
        }

        SCOPED_TRACE(std::string(KindName(kind)) + " of an empty key");
        interposer_->ResetCounts();
        // In an empty key even index 0 is missing, so the first call already fails. Index 11 is
        // turned down by the count, as in the root.
        const NameRead read = Read(registry, kind, empty, 0);
        EXPECT_EQ(read.status, ERR_KEY_NOT_FOUND);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
        EXPECT_EQ(Indexes(EnumFunction(kind), empty), std::vector<uint64_t>{0});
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
    // Values go in on both sides of the long one, but the test relies on no particular order: it
    // looks up the long name's index below.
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
    // Without a value behind the long name the loop below would make no pass and the test would
    // prove nothing. With the long name at index 2 of 6, the loop reads 3, 4 and 5.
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
        // The long name's index is asked once like the others: the walk neither stops there nor
        // skips it, and the last error afterwards is 0.
        EXPECT_EQ(Indexes("RegEnumValueA", root), Range(0, i));
        EXPECT_EQ(LastWinError(registry), 0u);
    }

    // The long name itself: too long for the module's own buffers, fine in a big one.
    NameRead read = Read(registry, Kind::Values, nullptr, longIndex, NAME_BUFFER);
    EXPECT_EQ(read.status, ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_MORE_DATA));
    EXPECT_TRUE(UntouchedFrom(read, NAME_BUFFER));

    EXPECT_EQ(Query(registry, Kind::Values, nullptr, longIndex).status, ERR_BUFFER_TOO_SMALL)
        << "a size query holds names of up to 259 characters";

    read = Read(registry, Kind::Values, nullptr, longIndex, 400, 16);
    EXPECT_EQ(read.status, 0);
    EXPECT_EQ(read.name(), longName);
    // 300 characters and the zero.
    EXPECT_EQ(read.size, 301u);
    EXPECT_TRUE(UntouchedFrom(read, 301));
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
    // Two errors, so that the translation is checked as well: access denied has a status of its
    // own, while an invalid handle is reported as ERR_UNEXPECTED. Both must have the same effect
    // on the walk and the cache.
    for (const Case& c : {Case{ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
                          Case{ERROR_INVALID_HANDLE, ERR_UNEXPECTED}}) {
        SCOPED_TRACE("Windows error " + std::to_string(c.winError));
        RegistryObject registry = ReadyOnScratch();
        const HKEY root = registry.RootHandle().value;
        // Leaves the cache on index 2. The failures that follow are judged by whether index 3 can
        // still be read with one call.
        for (uint32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(Read(registry, Kind::SubKeys, nullptr, i).status, 0);
        }

        // The second call of a walk fails: nothing more is asked.
        interposer_->ResetCounts();
        interposer_->FailCall("RegEnumKeyExA", 2, c.winError);
        NameRead read = Read(registry, Kind::SubKeys, nullptr, 6);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
        // The failed call is logged too. A read of index 6 would ask for 0 to 6, but it ends at 1.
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
            // The walk uses the ANSI function, so failing the first wide call hits the final call
            // whatever the index. Index 4 continues from the cached 3 and makes one call; index 8
            // completes its walk over 0 to 7 before the failure.
            interposer_->FailCall("RegEnumKeyExW", 1, c.winError);
            EXPECT_EQ(Read(registry, Kind::SubKeys, nullptr, index).status, c.status);
            EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
            // A failed final call must not store its index, not even after a walk that got
            // through: the cache has to stay on 3.
            EXPECT_EQ(Indexes("RegEnumKeyExA", root),
                      index == 4 ? std::vector<uint64_t>{4} : Range(0, index));
        }
        interposer_->ResetCounts();
        read = Read(registry, Kind::SubKeys, nullptr, 4);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.name(), names[4]);
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{4})
            << "the cache still held index 3";

        // Values stop the same way.
        interposer_->ResetCounts();
        // Value reads use the ANSI function throughout, so the second call is index 1 of the walk.
        interposer_->FailCall("RegEnumValueA", 2, c.winError);
        read = Read(registry, Kind::Values, nullptr, 6);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
        EXPECT_EQ(Indexes("RegEnumValueA", root), Range(0, 1));
        EXPECT_TRUE(UntouchedFrom(read, 0));

        // A failed count query above index 10 ends the read before any enumeration.
        for (Kind kind : {Kind::SubKeys, Kind::Values}) {
            SCOPED_TRACE(std::string("count query for ") + KindName(kind));
            interposer_->ResetCounts();
            interposer_->FailCall("RegQueryInfoKeyA", 1, c.winError);
            // The key has 12 entries of each kind, so index 11 exists and the failed count query
            // alone ends the read.
            read = Read(registry, kind, nullptr, 11);
            EXPECT_EQ(read.status, c.status);
            EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(c.winError));
            EXPECT_EQ(interposer_->CallsInBothForms(EnumFunction(kind)), 0u);
            EXPECT_EQ(read.size, 0u);
        }
        interposer_->ResetCounts();
        EXPECT_EQ(Read(registry, Kind::SubKeys, nullptr, 5).status, 0);
        // The cache still stands on 4, the last sub-key read that succeeded. Neither the value
        // reads nor the failed count queries moved it.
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
        // Each sub-key stores its own name under "id", so a handle can later be matched to a name
        // without trusting the index it was opened by.
        SetText(key, "id", name);
        RegCloseKey(key);
    }
    RegistryObject registry = ReadyOnScratch();
    const HKEY root = registry.RootHandle().value;

    // Which key a handle is open on, read through the handle itself.
    auto idOf = [](HKEY key) {
        char text[64] = {};
        // Holds back the last byte of the zeroed array, so the text is terminated whatever was
        // stored.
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
        // Opens move the cache just as name reads do: each index from 1 on continues from the open
        // before it, and closing the opened handle does not disturb that.
        EXPECT_EQ(Indexes("RegEnumKeyExA", root), std::vector<uint64_t>{i});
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
    // One call each: the open continues from the name read of 1, and the name read of 3 continues
    // from the open.
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(registry.CloseKey(key), 0);

    // A cold open walks; an open past the end hands out null.
    interposer_->ResetCounts();
    key = nullptr;
    // The cache stands on 3, so index 2 does not follow it and the open walks from 0, as a name
    // read would.
    ASSERT_EQ(registry.OpenKeyByIndex(&key, nullptr, 2, 0), 0);
    EXPECT_EQ(idOf(key), names[2]);
    EXPECT_EQ(Indexes("RegEnumKeyExA", root), Range(0, 2));
    EXPECT_EQ(registry.CloseKey(key), 0);

    // The marker shows that the failing open really writes null instead of leaving the caller's
    // variable alone. Index 5 is the first one past the five sub-keys.
    key = KeyValue(UNTOUCHED);
    EXPECT_EQ(registry.OpenKeyByIndex(&key, nullptr, 5, 0), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
}

}  // namespace
}  // namespace win32_reg::test
