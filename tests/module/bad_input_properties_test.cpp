// Every property's getter and setter given a null buffer, buffer sizes of 0, 1, one short of
// the need and 0xFFFFFFFF, and a null count; the module's own accessors (PROP_ROOT_POINT,
// PROP_MAX_VALUE_SIZE) also called straight from the property table, with a null count, and
// the root path setter given text that ends where readable memory ends and over-long paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "frame/host/tables.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/bad_input_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::PropertyAccessor;
using tessel::Status;

// What a client should see of one property, written out here and not taken from the module's
// table, so that a change in that table makes the tests fail.
struct Row {
    const char* name;
    uint32_t id;
    uint32_t bytes;  // what the getter writes
    bool writable;   // a field clients read and write
};

// PROP_ROOT_POINT is left out because its length depends on the path; it has tests of its own
// below. The cases rely on two facts about these rows: the smallest is 4 bytes, so a size of 1 is
// too small for each, and the writable ones are exactly 4 bytes.
const Row ROWS[] = {
    {"PROP_INTERFACE_VERSION", PROP_INTERFACE_VERSION, 4, false},
    {"PROP_INTERFACE_COMMENT", PROP_INTERFACE_COMMENT, 27, false},
    {"PROP_READ_ONLY", PROP_READ_ONLY, 4, true},
    {"PROP_MAX_NAME_LEN", PROP_MAX_NAME_LEN, 4, false},
    {"PROP_CLEAN", PROP_CLEAN, 4, true},
    {"PROP_CONSTANT_TRUE", PROP_CONSTANT_TRUE, 4, false},
    {"PROP_ROOT_HANDLE", PROP_ROOT_HANDLE, 8, false},
    {"PROP_MAX_VALUE_SIZE", PROP_MAX_VALUE_SIZE, 4, false},
    {"PROP_LAST_WIN_ERROR", PROP_LAST_WIN_ERROR, 4, false},
    {"PROP_FLAG_2001", PROP_FLAG_2001, 4, true},
    {"PROP_WOW64_64KEY", PROP_WOW64_64KEY, 4, true},
    {"PROP_WOW64_32KEY", PROP_WOW64_32KEY, 4, true},
    {"PROP_EMPTY_NAME_ANY_TYPE", PROP_EMPTY_NAME_ANY_TYPE, 4, true},
};

class PropertyInputTest : public BadInputTest {
  protected:
    // Finds a property's row by its id, so that a test can call the getter or setter stored there
    // without the host in between.
    const tessel::PropertyRow& TableRow(uint32_t id) const {
        for (const tessel::PropertyRow& row : host_.FindInterface(IID_REGISTRY)->properties) {
            if (row.id == id) {
                return row;
            }
        }
        // A missing row is recorded as a failure, and the first row is returned only because a
        // reference has to refer to something. Checks made through it afterwards mean nothing.
        ADD_FAILURE() << "no row " << id;
        return host_.FindInterface(IID_REGISTRY)->properties[0];
    }
    // The getter's answer for the whole value.
    std::string Value(const tessel::RegistryObject& registry, uint32_t id) const {
        // Much larger than the longest row, 27 bytes, so the whole value fits and count is its
        // true length.
        GuardedBuffer buffer(600);
        uint32_t count = 0;
        EXPECT_EQ(registry.GetProperty(id, buffer.data(), buffer.size(), &count), 0);
        // Built from the count and not up to a zero, since numbers and handles contain zero bytes.
        return std::string(buffer.data(), count);
    }
};

// The rows the host serves from the table, and PROP_MAX_VALUE_SIZE from its getter: each
// size below the value's is too small, and nothing is written then.
TEST_F(PropertyInputTest, GettersOfEveryRow) {
    for (const Row& row : ROWS) {
        // The two kinds of getter differ when the buffer is too small. The host still reports the
        // need, the module's own getter reports 0: with size 1 PROP_READ_ONLY gives a count of 4
        // and PROP_MAX_VALUE_SIZE a count of 0.
        const bool moduleGetter = row.id == PROP_MAX_VALUE_SIZE;
        const std::string whole = Value(registry_, row.id);
        // Stops the test on a mismatch, because the cases below derive their sizes from row.bytes.
        ASSERT_EQ(whole.size(), row.bytes) << row.name;
        struct Case {
            const char* what;
            bool buffer;
            uint32_t size;
            bool count;
        };
        const Case cases[] = {
            {"null buffer", false, 0, true},
            {"null buffer and count", false, 0, false},
            {"size 0", true, 0, true},
            {"size 1", true, 1, true},
            {"one short", true, row.bytes - 1, true},
            {"the need", true, row.bytes, true},
            {"size all bits", true, ALL_BITS, true},
            {"null count", true, row.bytes, false},
        };
        for (const Case& c : cases) {
            RunCase(std::string(row.name) + ", " + c.what, [&] {
                GuardedBuffer buffer(64);
                uint32_t count = UNTOUCHED;
                const Status status = registry_.GetProperty(
                    row.id, c.buffer ? buffer.data() : nullptr, c.size, c.count ? &count : nullptr);
                // A null buffer makes the call a size query, which succeeds with a size of 0 as
                // well.
                const bool fits = !c.buffer || c.size >= row.bytes;
                EXPECT_EQ(status, fits ? 0 : ERR_BUFFER_TOO_SMALL);
                if (c.count) {
                    EXPECT_EQ(count, !fits && moduleGetter ? 0u : row.bytes);
                }
                if (c.buffer && fits) {
                    EXPECT_TRUE(buffer.Holds(whole));
                } else {
                    EXPECT_EQ(buffer.Extent(), 0u);
                }
                EXPECT_TRUE(buffer.GuardsIntact());
            });
        }
    }
}

// Rows clients only read refuse every write; field rows take exactly their four bytes.
TEST_F(PropertyInputTest, SettersOfEveryRow) {
    for (const Row& row : ROWS) {
        const std::string before = Value(registry_, row.id);
        // 3 and 5 lie on either side of the one accepted size. For 5 and all bits the source is
        // still a four-byte variable, so the setter has to refuse them before it reads the value.
        for (uint32_t size : {0u, 1u, 3u, 4u, 5u, ALL_BITS}) {
            for (bool buffer : {false, true}) {
                RunCase(std::string(row.name) + ", size " + std::to_string(size) +
                            (buffer ? "" : ", null buffer"),
                        [&] {
                            const uint32_t value = 0;
                            uint32_t count = UNTOUCHED;
                            const Status status = registry_.SetProperty(
                                row.id, buffer ? &value : nullptr, size, &count);
                            // Tested first because access comes before the arguments: a row that
                            // is not writable gives ERR_ACCESS_DENIED even for a null buffer or a
                            // wrong size.
                            if (!row.writable) {
                                EXPECT_EQ(status, ERR_ACCESS_DENIED);
                            } else if (!buffer || size != 4) {
                                EXPECT_EQ(status, ERR_BAD_PARAMETER);
                            } else {
                                EXPECT_EQ(status, 0);
                            }
                            // The count is written only on success; after a refusal the caller's
                            // variable still holds its marker.
                            EXPECT_EQ(count, status == 0 ? 4u : UNTOUCHED);
                        });
            }
        }
        if (!row.writable) {
            EXPECT_EQ(Value(registry_, row.id), before) << row.name;
        } else {
            // Of the twelve calls for a field row only one is accepted, size 4 with a buffer, and
            // it writes 0. The field must therefore read as four zero bytes.
            EXPECT_EQ(Value(registry_, row.id), std::string(4, '\0')) << row.name;
        }
    }
}

// The root path getter of an object on Src: its path below the user's hive, without a short
// name, and its terminating zero.
TEST_F(PropertyInputTest, RootPointGetter) {
    const std::string path = scratch_.path() + "\\Src";
    const auto need = static_cast<uint32_t>(path.size() + 1);
    const PropertyAccessor getter = TableRow(PROP_ROOT_POINT).getter;
    struct Case {
        const char* what;
        bool buffer;
        uint32_t size;
        bool count;
        Status status;
        uint32_t reported;
        bool written;
    };
    // The size query reports five bytes more than a read needs; a buffer of need bytes is enough,
    // and the read then reports need. A size of 0 with a buffer is a bad parameter, while 1 and
    // need - 1 are too small. A refusal sets the count to 0 and writes no text.
    const Case cases[] = {
        {"null buffer", false, 0, true, 0, need + 5, false},
        {"null buffer and count", false, 0, false, 0, 0, false},
        {"size 0", true, 0, true, ERR_BAD_PARAMETER, 0, false},
        {"size 1", true, 1, true, ERR_BUFFER_TOO_SMALL, 0, false},
        {"one short", true, need - 1, true, ERR_BUFFER_TOO_SMALL, 0, false},
        {"the need", true, need, true, 0, need, true},
        {"size all bits", true, ALL_BITS, true, 0, need, true},
        {"null count", true, need, false, 0, 0, true},
        {"null count, one short", true, need - 1, false, ERR_BUFFER_TOO_SMALL, 0, false},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            GuardedBuffer buffer(200);
            uint32_t count = UNTOUCHED;
            // Straight from the table: the host's own getter always hands a count of its own.
            EXPECT_EQ(getter(registry_.get(), c.count ? &count : nullptr, PROP_ROOT_POINT,
                             c.buffer ? buffer.data() : nullptr, c.size),
                      c.status);
            if (c.count) {
                EXPECT_EQ(count, c.reported);
            }
            if (c.written) {
                EXPECT_TRUE(buffer.Holds(path + '\0'));
            } else {
                EXPECT_EQ(buffer.Extent(), 0u);
            }
            EXPECT_TRUE(buffer.GuardsIntact());
        });
    }
}

TEST_F(PropertyInputTest, MaxValueSizeGetterWithoutACount) {
    const PropertyAccessor getter = TableRow(PROP_MAX_VALUE_SIZE).getter;
    // The value takes four bytes, so 3 is the largest size refused and 4 the smallest accepted.
    // The null count must make no difference to either.
    for (uint32_t size : {0u, 3u, 4u, ALL_BITS}) {
        RunCase("size " + std::to_string(size), [&] {
            GuardedBuffer buffer(64);
            EXPECT_EQ(getter(registry_.get(), nullptr, PROP_MAX_VALUE_SIZE, buffer.data(), size),
                      size >= 4 ? 0 : ERR_BUFFER_TOO_SMALL);
            // The value is 0xFFFFFFFF, so its four bytes are all 0xFF whatever the byte order.
            EXPECT_TRUE(size >= 4 ? buffer.Holds("\xFF\xFF\xFF\xFF") : buffer.Extent() == 0);
            EXPECT_TRUE(buffer.GuardsIntact());
        });
    }
    RunCase("null buffer", [&] {
        // Without a buffer and without a count there is nothing to write, and the call still
        // succeeds.
        EXPECT_EQ(getter(registry_.get(), nullptr, PROP_MAX_VALUE_SIZE, nullptr, ALL_BITS), 0);
    });
}

// Root path texts measured within their size: the text ends at the end of readable memory
// with no zero byte after it, so a read past the size ends the test program.
TEST_F(PropertyInputTest, RootPointSetterWithinItsSize) {
    const PropertyAccessor setter = TableRow(PROP_ROOT_POINT).setter;
    struct Case {
        const char* what;
        std::string text;              // at the end of readable memory
        std::optional<uint32_t> size;  // unset: the text's length
        Status status;
        uint32_t count;                       // the setter's out size
        std::optional<std::string> recorded;  // what the getter shows afterwards
    };
    const std::string longPath(300, 'p');
    const std::vector<Case> cases = {
        {"unterminated, its length", "hklm\\Software\\X", std::nullopt, 0, 10, "hklm\\Software\\X"},
        {"unterminated hive alone", "hklm", std::nullopt, ERR_BAD_PARAMETER, UNTOUCHED, ""},
        {"unterminated short prefix", "hku", std::nullopt, ERR_BAD_PARAMETER, UNTOUCHED, ""},
        {"unterminated, cut before the prefix ends", "hkl", std::nullopt, 0, 3, "hkl"},
        {"unterminated lone backslash", "\\", std::nullopt, ERR_BAD_PARAMETER, UNTOUCHED, ""},
        {"unterminated hive and backslashes", "hkcr\\\\\\", std::nullopt, ERR_BAD_PARAMETER,
         UNTOUCHED, ""},
        {"unterminated backslashes", "\\\\\\", std::nullopt, ERR_BAD_PARAMETER, UNTOUCHED, ""},
        {"backslashes cut before a name", "hklm\\\\\\X", 7u, ERR_BAD_PARAMETER, UNTOUCHED, ""},
        {"size 1", "hklm\\Software\\X", 1u, 0, 1, "h"},
        {"one short", "hklm\\Software\\X", 14u, 0, 8, "hklm\\Software"},
        {"terminated, size all bits", std::string("hklm\\Software\\Y\0", 16), ALL_BITS, 0, 10,
         "hklm\\Software\\Y"},
        {"size 0", "hklm\\Software\\X", 0u, ERR_BAD_PARAMETER, 0, ""},
        {"300 characters", "hklm\\" + longPath, std::nullopt, 0, 300, "hklm\\" + longPath},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            tessel::RegistryObject object = Unready();
            PageEndBytes text(c.text);
            uint32_t count = UNTOUCHED;
            EXPECT_EQ(setter(object.get(), &count, PROP_ROOT_POINT, text.data(),
                             c.size.value_or(text.size())),
                      c.status);
            EXPECT_EQ(count, c.count);
            EXPECT_EQ(object.RootPoint().value, c.recorded);
        });
    }
}

TEST_F(PropertyInputTest, RootPointSetterOverLongPaths) {
    const PropertyAccessor setter = TableRow(PROP_ROOT_POINT).setter;
    for (size_t length : LONG_NAME_LENGTHS) {
        for (bool terminated : {true, false}) {
            RunCase(std::to_string(length) + (terminated ? " characters" : ", unterminated"), [&] {
                tessel::RegistryObject object = Unready();
                const std::string path = LongName(length);
                // With terminated set, the zero is the last readable byte; without it, the last
                // character of the path is. The length is found by the zero in one case and by the
                // size in the other.
                PageEndBytes text("hklm\\" + path + (terminated ? std::string(1, '\0') : ""));
                uint32_t count = UNTOUCHED;
                const Status status =
                    setter(object.get(), &count, PROP_ROOT_POINT, text.data(), text.size());
                // The limit is compared with the path alone: the five characters of "hklm\" count
                // neither towards 32767 nor in the size reported.
                if (length <= 32767) {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(count, length);
                    EXPECT_EQ(object.RootPoint().value, "hklm\\" + path);
                } else {
                    EXPECT_EQ(status, ERR_BAD_PARAMETER) << "longer than any registry name";
                    EXPECT_EQ(count, UNTOUCHED);
                    EXPECT_EQ(object.RootPoint().value, "");
                }
            });
        }
    }
    RunCase("null buffer, null count", [&] {
        // A null buffer turns the setter into a query too. It succeeds with any size and with no
        // count, and gives 260 when a count is there.
        EXPECT_EQ(setter(registry_.get(), nullptr, PROP_ROOT_POINT, nullptr, ALL_BITS), 0);
        uint32_t count = UNTOUCHED;
        EXPECT_EQ(setter(registry_.get(), &count, PROP_ROOT_POINT, nullptr, 0), 0);
        EXPECT_EQ(count, 260u);
        // The address of count serves only as a buffer that is not null. With a size of 0 the call
        // is refused, where the null buffer above was accepted with the same size.
        EXPECT_EQ(setter(registry_.get(), nullptr, PROP_ROOT_POINT, &count, 0), ERR_BAD_PARAMETER);
        EXPECT_EQ(registry_.RootPoint().value, scratch_.path() + "\\Src") << "nothing recorded";
    });
}

}  // namespace
}  // namespace win32_reg::test
