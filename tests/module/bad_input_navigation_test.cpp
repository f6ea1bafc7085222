// The navigation methods given null out-parameters, buffer sizes of 0, 1, one short of the
// need and 0xFFFFFFFF, indexes past the end, non-zero reserved words and over-long names.
// Caller buffers carry guard bytes of their own; what a call may write is checked byte for
// byte, and the registry is read back directly.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/bad_input_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// One call of a method that writes a name into a caller buffer.
struct NameCase {
    const char* what;
    bool buffer;  // a 64-byte guarded buffer, else null
    // The size the method is told, which may be larger than the real buffer. With ALL_BITS the
    // method has to write no more than the name needs, or it runs into the guard bytes.
    uint32_t bufferSize;
    bool sizeOut;  // a size out-parameter, else null
    uint32_t reserved;
    Status status;
    std::optional<uint32_t> size;  // unset: whatever the registry left
    // Set: the buffer starts with these bytes and holds the sentinel after them. Unset: at
    // most min(bufferSize, 64) bytes were written.
    std::optional<std::string> written;
};

using NameCall =
    std::function<Status(uint32_t* size, char* buffer, uint32_t bufferSize, uint32_t reserved)>;

// Runs one table of buffer cases against whichever name-reading method the test passes in as a
// NameCall. The lambda fixes the key and index, so the table holds only what changes between
// cases.
class NavigationInputTest : public BadInputTest {
  protected:
    void SweepNames(const std::vector<NameCase>& cases, const NameCall& call) {
        for (const NameCase& c : cases) {
            RunCase(c.what, [&] {
                GuardedBuffer buffer(64);
                // Seeded with a marker, so that an expected 0 proves that the method cleared the
                // size and did not just leave it.
                uint32_t size = UNTOUCHED;
                const Status status =
                    call(c.sizeOut ? &size : nullptr, c.buffer ? buffer.data() : nullptr,
                         c.bufferSize, c.reserved);
                EXPECT_EQ(status, c.status);
                if (c.sizeOut && c.size) {
                    EXPECT_EQ(size, *c.size);
                }
                // An empty string is a strict expectation, not a missing one: the buffer must hold
                // the sentinel from its first byte on.
                if (c.written) {
                    EXPECT_TRUE(buffer.Holds(*c.written))
                        << std::string(buffer.data(), buffer.Extent());
                } else {
                    // With a told size of 1 at most one byte may have changed. The 64 keeps the
                    // bound within the real buffer when the told size is larger.
                    EXPECT_LE(buffer.Extent(), std::min<size_t>(c.bufferSize, 64));
                }
                EXPECT_TRUE(buffer.GuardsIntact());
            });
        }
    }

    uint32_t SubKeys(HKEY key) const { return SubKeyCount(key); }
};

TEST_F(NavigationInputTest, OpenKeyOutKeyNamesAndCreateFlag) {
    struct Case {
        const char* what;
        bool outKey;
        const char* name;
        uint32_t create;
        Status status;
        const char* created;  // a sub-key of Src that exists afterwards, or null
    };
    // WARN_KEY_CREATED is a success that tells a new key from an existing one. It comes back
    // whenever create is non-zero in this table, even with the null name, which stands for the
    // parent. The second case creates its key although the caller takes no handle.
    const Case cases[] = {
        {"no out key, existing", false, "Sub", 0, 0, nullptr},
        {"no out key, created", false, "MadeWithoutOut", 1, WARN_KEY_CREATED, "MadeWithoutOut"},
        {"null name: the parent itself", true, nullptr, 0, 0, nullptr},
        {"empty name: the parent itself", true, "", 0, 0, nullptr},
        {"null name with create", true, nullptr, 1, WARN_KEY_CREATED, nullptr},
        {"create flag all bits", true, "MadeAllBits", ALL_BITS, WARN_KEY_CREATED, "MadeAllBits"},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            HKEY out = KeyValue(UNTOUCHED);
            EXPECT_EQ(registry_.OpenKey(c.outKey ? &out : nullptr, nullptr, c.name, c.create),
                      c.status);
            if (c.outKey) {
                ASSERT_NE(out, nullptr);
                if (c.name == nullptr || c.name[0] == '\0') {
                    // Compared with the count at this moment and not with a fixed 1, because
                    // earlier cases add keys to Src. When the null-name case runs Src has two
                    // sub-keys, Sub and MadeWithoutOut, while Sub has one, so a handle on Sub
                    // would be noticed.
                    EXPECT_EQ(SubKeys(out), SubKeys(src_)) << "the handle names the parent";
                }
                EXPECT_EQ(registry_.CloseKey(out), 0);
            }
            if (c.created != nullptr) {
                EXPECT_TRUE(KeyExists(src_, c.created));
            }
        });
    }
}

// The registry takes no key name longer than 255 characters: an over-long name opens and
// creates nothing, whatever the family of status.
TEST_F(NavigationInputTest, OpenKeyOverLongNames) {
    // Taken before the sweep because half of the calls ask for the key to be created; the count at
    // the end shows that none of them left one behind.
    const uint32_t before = SubKeys(src_);
    for (size_t length : LONG_NAME_LENGTHS) {
        const std::string name = LongName(length);
        for (uint32_t create : {0u, 1u}) {
            RunCase(std::to_string(length) + " characters, create " + std::to_string(create), [&] {
                HKEY out = KeyValue(UNTOUCHED);
                const Status status = registry_.OpenKey(&out, nullptr, name.c_str(), create);
                EXPECT_TRUE(Failed(status)) << status;
                // Up to 32767 characters the registry gives the answer, so any failure is
                // accepted. Beyond that one fixed status is expected, with or without create.
                if (length > 32767) {
                    EXPECT_EQ(status, ERR_BAD_PARAMETER) << "longer than any registry name";
                }
                // A failed open has to overwrite the caller's handle with null, so that a caller
                // who ignores the status does not go on with an old value.
                EXPECT_EQ(out, nullptr);
            });
        }
    }
    EXPECT_EQ(SubKeys(src_), before);
}

TEST_F(NavigationInputTest, OpenKeyByIndexOutKeyIndexesAndCloseParent) {
    struct Case {
        const char* what;
        bool outKey;
        bool ownParent;  // a key of the test's own, handed over to be closed; else null
        uint32_t index;
        uint32_t closeParent;
        Status status;
        bool parentClosed;
    };
    // The parent is closed only when the open succeeds: with an index of all bits and close-parent
    // 1 the caller keeps its handle. A null parent means the root key, which stays open whatever
    // the flag says.
    const Case cases[] = {
        {"no out key", false, false, 0, 0, 0, false},
        {"no out key, own parent closed", false, true, 0, 1, 0, true},
        {"close-parent all bits", true, true, 0, ALL_BITS, 0, true},
        {"close-parent with the root key", true, false, 0, 1, 0, false},
        {"index past the end", true, false, 1, 0, ERR_KEY_NOT_FOUND, false},
        {"index 10", true, false, 10, 0, ERR_KEY_NOT_FOUND, false},
        {"index 11", true, false, 11, 0, ERR_INDEX_OUT_OF_RANGE, false},
        {"index all bits", true, false, ALL_BITS, 1, ERR_INDEX_OUT_OF_RANGE, false},
        {"index all bits, own parent", true, true, ALL_BITS, 1, ERR_INDEX_OUT_OF_RANGE, false},
    };
    for (const Case& c : cases) {
        // Opened outside the case because its owner at the end depends on the outcome: either the
        // module has closed it, or the test closes it below.
        HKEY parent = c.ownParent ? OpenOwn("Src") : nullptr;
        RunCase(c.what, [&] {
            if (c.ownParent && c.parentClosed) {
                // The interposer is given the handle only in the cases where the module is
                // expected to close it.
                interposer_->Adopt(parent);
            }
            HKEY out = KeyValue(UNTOUCHED);
            EXPECT_EQ(
                registry_.OpenKeyByIndex(c.outKey ? &out : nullptr, parent, c.index, c.closeParent),
                c.status);
            if (c.outKey && Failed(c.status)) {
                EXPECT_EQ(out, nullptr);
            } else if (c.outKey) {
                // Index 0 of Src is Sub, and its single sub-key Deeper tells it from its parent's
                // other possible answers.
                EXPECT_EQ(SubKeys(out), 1u) << "Sub, with Deeper below it";
                EXPECT_EQ(registry_.CloseKey(out), 0);
            }
        });
        if (c.ownParent && !c.parentClosed) {
            // Frees the handle and also proves that it was still open. When parentClosed is set
            // this must be skipped, since a second close could hit another key that has been given
            // the same handle value.
            EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS) << "the parent stayed open";
        }
    }
    EXPECT_EQ(SubKeys(registry_.RootHandle().value), 1u) << "the root key stays open";
}

TEST_F(NavigationInputTest, OpenKeyReservedOutKey) {
    ASSERT_EQ(registry_.GetKeyCount(nullptr, KeyValue(0x80000002)), ERR_KEY_NOT_FOUND);
    RunCase("null out key", [&] {
        // A failed open comes first so that there is a registry error to reset; on a fresh object
        // a last error of 0 would prove nothing.
        ASSERT_EQ(registry_.OpenKey(nullptr, nullptr, "Missing", 0), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry_.OpenKeyReserved(nullptr), ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(LastError(registry_), 0u);
    });
    RunCase("out key", [&] {
        HKEY out = KeyValue(UNTOUCHED);
        EXPECT_EQ(registry_.OpenKeyReserved(&out), ERR_NOT_IMPLEMENTED);
        EXPECT_EQ(out, nullptr);
    });
}

// Sub: NameLength 6, three characters. The module asks for a buffer of NameLength bytes.
TEST_F(NavigationInputTest, GetKeyNameBuffersAndReserved) {
    // The length is given because a plain C string would end at the zero, and the terminator could
    // then not be compared.
    const std::string sub("Sub\0", 4);
    // Two units are in play. The size query reports NameLength, 6 bytes for three wide characters,
    // while a read reports 3, the characters without the zero. The text with its zero needs only 4
    // bytes, yet 4 and 5 are still refused. A refusal sets the size to 0, and a non-zero reserved
    // word is refused even in a size query.
    SweepNames(
        {
            {"size query", false, 0, true, 0, 0, 6u, ""},
            {"size query without size out", false, 0, false, 0, 0, std::nullopt, ""},
            {"size 0", true, 0, true, 0, ERR_BAD_PARAMETER, 0u, ""},
            {"size 1", true, 1, true, 0, ERR_BUFFER_TOO_SMALL, 0u, ""},
            {"size of the characters", true, 3, true, 0, ERR_BUFFER_TOO_SMALL, 0u, ""},
            {"size of the text", true, 4, true, 0, ERR_BUFFER_TOO_SMALL, 0u, ""},
            {"one short of NameLength", true, 5, true, 0, ERR_BUFFER_TOO_SMALL, 0u, ""},
            {"NameLength", true, 6, true, 0, 0, 3u, sub},
            {"size all bits", true, ALL_BITS, true, 0, 0, 3u, sub},
            {"no size out", true, 64, false, 0, 0, std::nullopt, sub},
            {"reserved 1", true, 64, true, 1, ERR_BAD_PARAMETER, 0u, ""},
            {"reserved all bits", false, 0, true, ALL_BITS, ERR_BAD_PARAMETER, 0u, ""},
        },
        [&](uint32_t* size, char* buffer, uint32_t bufferSize, uint32_t reserved) {
            return registry_.GetKeyName(size, foreign_, buffer, bufferSize, reserved);
        });
}

// The longest key name the registry takes: 255 characters, NameLength 510.
TEST_F(NavigationInputTest, GetKeyNameOfTheLongestName) {
    const std::string name = LongName(255);
    CreateSubKey(src_, name);
    HKEY key = OpenOwn("Src\\" + name);
    // 256 bytes would hold the 255 characters and their zero, but the method wants NameLength, 2 *
    // 255 = 510. So 256 and 509 are refused, and 510 is the first size that works.
    for (uint32_t bufferSize : {256u, 509u, 510u, ALL_BITS}) {
        RunCase("size " + std::to_string(bufferSize), [&] {
            // Larger than the 510 bytes asked for, so the call with a size of all bits still has
            // real room for the name.
            GuardedBuffer buffer(600);
            uint32_t size = UNTOUCHED;
            const Status status = registry_.GetKeyName(&size, key, buffer.data(), bufferSize);
            if (bufferSize < 510) {
                EXPECT_EQ(status, ERR_BUFFER_TOO_SMALL);
                EXPECT_EQ(size, 0u);
                EXPECT_EQ(buffer.Extent(), 0u);
            } else {
                EXPECT_EQ(status, 0);
                // The count leaves out the terminating zero, although the zero is written, as the
                // next check shows.
                EXPECT_EQ(size, 255u);
                EXPECT_TRUE(buffer.Holds(name + '\0'));
            }
            EXPECT_TRUE(buffer.GuardsIntact());
        });
    }
    RegCloseKey(key);
}

// Index 0 of Src is Sub: four bytes with the terminating zero. A refused read writes at most
// the first byte, which is cleared before the final registry call: index 1, the first past
// the end, gets there; a later one ends in the walk or at the count.
TEST_F(NavigationInputTest, GetKeyNameByIndexBuffersIndexesAndReserved) {
    const std::string sub("Sub\0", 4);
    // The rules differ from GetKeyName: the query and the read both report 4, the characters with
    // their zero, and exactly 4 bytes are enough. A size of 0 is ERR_BUFFER_TOO_SMALL here and not
    // ERR_BAD_PARAMETER, and a reserved word gives ERR_NOT_IMPLEMENTED.
    SweepNames(
        {
            {"size query", false, 0, true, 0, 0, 4u, ""},
            {"size query without size out", false, 0, false, 0, 0, std::nullopt, ""},
            {"size 0", true, 0, true, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, ""},
            {"size 1", true, 1, true, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, std::nullopt},
            {"one short", true, 3, true, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, std::nullopt},
            {"the need", true, 4, true, 0, 0, 4u, sub},
            {"size all bits", true, ALL_BITS, true, 0, 0, 4u, sub},
            {"no size out", true, 64, false, 0, 0, std::nullopt, sub},
            {"reserved 1", true, 64, true, 1, ERR_NOT_IMPLEMENTED, 0u, ""},
            {"reserved all bits", true, 64, true, ALL_BITS, ERR_NOT_IMPLEMENTED, 0u, ""},
        },
        [&](uint32_t* size, char* buffer, uint32_t bufferSize, uint32_t reserved) {
            return registry_.GetKeyNameByIndex(size, nullptr, 0, buffer, bufferSize, reserved);
        });
    for (uint32_t index : {1u, 10u, 11u, ALL_BITS}) {
        // NameCase keeps only a pointer to its label. The temporary string lives until the end of
        // this whole call, so the label stays valid while SweepNames runs; a table built in an
        // earlier statement would be left with a dangling pointer.
        SweepNames({{("index " + std::to_string(index)).c_str(), true, 64, true, 0,
                     index > 10 ? ERR_INDEX_OUT_OF_RANGE : ERR_KEY_NOT_FOUND,
                     index > 10 ? std::optional<uint32_t>(0) : std::nullopt,
                     index == 1 ? std::string(1, '\0') : std::string()}},
                   [&](uint32_t* size, char* buffer, uint32_t bufferSize, uint32_t reserved) {
                       return registry_.GetKeyNameByIndex(size, nullptr, index, buffer, bufferSize,
                                                          reserved);
                   });
    }
}

// Index 0 of Src's values is Inner: six bytes with the terminating zero.
TEST_F(NavigationInputTest, GetValueNameByIndexBuffersAndIndexes) {
    const std::string inner("Inner\0", 6);
    // The sizes follow GetKeyNameByIndex: 5 characters and the zero make 6, both in the query and
    // in the read. This method has no reserved word, so the lambda drops that argument and the
    // table leaves it 0.
    SweepNames(
        {
            {"size query", false, 0, true, 0, 0, 6u, ""},
            {"size query without size out", false, 0, false, 0, 0, std::nullopt, ""},
            {"size 0", true, 0, true, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, ""},
            {"size 1", true, 1, true, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, std::nullopt},
            {"one short", true, 5, true, 0, ERR_BUFFER_TOO_SMALL, std::nullopt, std::nullopt},
            {"the need", true, 6, true, 0, 0, 6u, inner},
            {"size all bits", true, ALL_BITS, true, 0, 0, 6u, inner},
            {"no size out", true, 64, false, 0, 0, std::nullopt, inner},
        },
        [&](uint32_t* size, char* buffer, uint32_t bufferSize, uint32_t) {
            return registry_.GetValueNameByIndex(size, nullptr, 0, buffer, bufferSize);
        });
    // Here index 1 expects an untouched buffer, unlike the key names, where the first index past
    // the end leaves one zero byte.
    for (uint32_t index : {1u, 10u, 11u, ALL_BITS}) {
        SweepNames({{("index " + std::to_string(index)).c_str(), true, 64, true, 0,
                     index > 10 ? ERR_INDEX_OUT_OF_RANGE : ERR_KEY_NOT_FOUND,
                     index > 10 ? std::optional<uint32_t>(0) : std::nullopt, ""}},
                   [&](uint32_t* size, char* buffer, uint32_t bufferSize, uint32_t) {
                       return registry_.GetValueNameByIndex(size, nullptr, index, buffer,
                                                            bufferSize);
                   });
    }
}

// Value names of 300 and 16383 characters (the registry's longest) by index, into buffers of
// exactly their size, one byte short and all bits.
TEST_F(NavigationInputTest, GetValueNameByIndexOfLongNames) {
    // Foreign is used because the long value has to be the only one in its key: the calls below
    // ask for index 0.
    HKEY key = OpenOwn("Dst\\Foreign");
    for (size_t length : {size_t{300}, size_t{16383}}) {
        const std::string name = LongName(length);
        // Makes sure that there is no default value, which would take up an index of its own.
        ASSERT_EQ(RegDeleteValueA(key, nullptr), ERROR_FILE_NOT_FOUND);
        SetText(key, name, "long");
        // One byte for each character and one for the zero: 301 for the shorter name and 16384 for
        // the longer.
        const auto need = static_cast<uint32_t>(length + 1);
        for (uint32_t bufferSize : {need - 1, need, ALL_BITS}) {
            RunCase(std::to_string(length) + " characters, size " + std::to_string(bufferSize),
                    [&] {
                        GuardedBuffer buffer(need + 64);
                        uint32_t size = UNTOUCHED;
                        const Status status =
                            registry_.GetValueNameByIndex(&size, key, 0, buffer.data(), bufferSize);
                        if (bufferSize < need) {
                            EXPECT_EQ(status, ERR_BUFFER_TOO_SMALL);
                            // A refused read may leave part of a name behind, but not beyond the
                            // size it was told.
                            EXPECT_LE(buffer.Extent(), bufferSize);
                        } else {
                            EXPECT_EQ(status, 0);
                            EXPECT_EQ(size, need);
                            EXPECT_TRUE(buffer.Holds(name + '\0'));
                        }
                        EXPECT_TRUE(buffer.GuardsIntact());
                    });
        }
        // Empties the key again, so that the next length is also found at index 0.
        EXPECT_EQ(RegDeleteValueA(key, name.c_str()), ERROR_SUCCESS);
    }
    RegCloseKey(key);
}

TEST_F(NavigationInputTest, CountsWithoutACount) {
    // The count is the first argument and the key the second. Leaving out the count is not an
    // error, and the null key stands for the root key.
    RunCase("GetKeyCount", [&] { EXPECT_EQ(registry_.GetKeyCount(nullptr, nullptr), 0); });
    RunCase("GetValueCount", [&] { EXPECT_EQ(registry_.GetValueCount(nullptr, nullptr), 0); });
}

}  // namespace
}  // namespace win32_reg::test
