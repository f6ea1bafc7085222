// Values through host objects (string objects, samples, buffer objects), both ways, and new
// values under the name the module makes for them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "support/read_values.h"
#include "support/reg_tool.h"
#include "support/registry_tree.h"
#include "support/value_bytes.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

namespace reg = tessel::reg;
namespace vt = reg::value_type;
using reg::Key;
using reg::Registry;
using reg::Result;
using reg::Value;

using ObjectsTest = ClientTest;

const std::u16string FOREIGN_TEXT(FOREIGN.begin(), FOREIGN.end());

Bytes Utf16Of(std::u16string_view text) {
    return WideBytes(text, false);
}

bool Contains(const Bytes& whole, const Bytes& part) {
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// Each object form written under ASCII and non-ASCII names, with text the code page lacks and
// empty data: what the registry holds, and what the object read gives back.
TEST_F(ObjectsTest, ObjectValuesRoundTrip) {
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    const size_t objects = host_.LiveObjects();
    struct Case {
        const char* what;
        std::string name;
        uint32_t typeId;
        Bytes data;  // the text's UTF-16LE units for id 56
    };
    const Case cases[] = {
        {"string", "Text", vt::StringObject, Utf16Of(u"plain")},
        {"string foreign", COUNTER, vt::StringObject, Utf16Of(FOREIGN_TEXT)},
        {"string empty", SIZE_NAME, vt::StringObject, {}},
        {"sample", "Sample", vt::Serialized, Pattern(40)},
        {"sample empty", GREETING, vt::Serialized, {}},
        {"buffer", "Buffer", vt::Buffer, Pattern(300)},
        {"buffer empty", SUMMER, vt::Buffer, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<void> written;
        std::function<Result<Value>()> read;
        if (c.typeId == vt::StringObject) {
            std::u16string text(c.data.size() / 2, u'\0');
            std::memcpy(text.data(), c.data.data(), c.data.size());
            written = root.WriteStringObject(c.name, text);
            read = [&] { return root.ReadStringObject(c.name); };
        } else if (c.typeId == vt::Serialized) {
            written = root.WriteSample(c.name, HostBytes(c.data));
            read = [&] { return root.ReadSample(c.name); };
        } else {
            written = root.WriteBufferObject(c.name, HostBytes(c.data));
            read = [&] { return root.ReadBufferObject(c.name); };
        }
        ASSERT_TRUE(Succeeded(written));
        EXPECT_EQ(host_.LiveObjects(), objects);  // the write's object is closed

        const std::optional<StoredValue> stored = Stored(c.name);
        ASSERT_TRUE(stored.has_value());
        if (c.typeId == vt::StringObject) {
            EXPECT_EQ(*stored,
                      WideValue(std::u16string(reinterpret_cast<const char16_t*>(c.data.data()),
                                               c.data.size() / 2)));
        } else if (c.typeId == vt::Serialized) {
            EXPECT_EQ(stored->type, static_cast<DWORD>(REG_BINARY));
            EXPECT_TRUE(Contains(stored->bytes, c.data));
        } else {
            EXPECT_EQ(*stored, BinaryValue(c.data));
        }

        Result<Value> back = read();
        ASSERT_TRUE(Succeeded(back));
        // The id reported is the stored type's: wide text for REG_SZ, bytes for REG_BINARY.
        EXPECT_EQ(back->typeId, c.typeId == vt::StringObject ? vt::WideText : vt::Bytes);
        EXPECT_EQ(BytesOf(back->bytes), c.data);
        EXPECT_EQ(host_.LiveObjects(), objects);
    }
    // Wine's reg sees the string object's text as REG_SZ.
    const RegToolResult query = RunRegTool("query \"HKCU\\" + scratch_.path() + "\" /v Text");
    EXPECT_EQ(query.exitCode, 0) << query.output;
    EXPECT_NE(query.output.find("REG_SZ    plain"), std::string::npos) << query.output;
}

// Values the registry holds, read through the objects; the size is the module's.
TEST_F(ObjectsTest, ObjectReadsOfStoredValues) {
    PutWideNamedText(scratch_.key(), L"Z\u00e4hler", FOREIGN);
    PutBytes(scratch_.key(), "Blob", Pattern(5));
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();

    Result<Value> text = root.ReadStringObject(COUNTER);
    ASSERT_TRUE(Succeeded(text));
    EXPECT_EQ(text->typeId, vt::WideText);
    EXPECT_EQ(BytesOf(text->bytes), Utf16Of(FOREIGN_TEXT));
    EXPECT_EQ(text->size, (FOREIGN_TEXT.size() + 1) * 2);

    Result<Value> blob = root.ReadBufferObject("Blob");
    ASSERT_TRUE(Succeeded(blob));
    EXPECT_EQ(blob->typeId, vt::Bytes);
    EXPECT_EQ(blob->size, 5u);
    EXPECT_EQ(BytesOf(blob->bytes), Pattern(5));
}

// Missing values are the value's; a read-only object and no key write nothing.
TEST_F(ObjectsTest, ObjectRefusalsChangeNothing) {
    PutDword(scratch_.key(), "Kept", 1);
    const Tree before = Snapshot(scratch_.key());
    {
        Registry registry = OpenScratch({.readOnly = true});
        ASSERT_TRUE(registry);
        const Key& root = registry.Root();
        for (const Result<Value>& read :
             {root.ReadStringObject(GREETING), root.ReadSample("Missing"),
              root.ReadBufferObject(GREETING)}) {
            EXPECT_TRUE(FailsWith(read, ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND));
            EXPECT_TRUE(read.error().ValueNotFound());
        }
        const Bytes four = Pattern(4);
        EXPECT_TRUE(FailsWith(root.WriteStringObject("Kept", u"x"), ERR_READ_ONLY, 0));
        EXPECT_TRUE(FailsWith(root.WriteSample(COUNTER, HostBytes(four)), ERR_READ_ONLY, 0));
        EXPECT_TRUE(FailsWith(root.WriteBufferObject("New", HostBytes(four)), ERR_READ_ONLY, 0));
        EXPECT_TRUE(FailsWith(root.WriteNew(vt::U32, HostBytes(four)), ERR_READ_ONLY, 0));
    }
    EXPECT_TRUE(FailsWith(Key().WriteStringObject("Kept", u"x"), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(FailsWith(Key().WriteNew(vt::U32, {}), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(FailsWith(Key().WriteSample("x", {}), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(FailsWith(Key().ReadBufferObject("x"), ERR_BAD_PARAMETER, 0));
    EXPECT_TRUE(SameTree(before, Snapshot(scratch_.key())));
}

// Each new value gets a name no value had, with the data as given; one value more each time.
TEST_F(ObjectsTest, WriteNewNamesTheValueItAdds) {
    PutDword(scratch_.key(), "Kept", 1);
    PutWideNamedDword(scratch_.key(), L"Z\u00e4hler", 2);
    Registry registry = OpenScratch();
    ASSERT_TRUE(registry);
    const Key& root = registry.Root();
    struct Case {
        const char* what;
        uint32_t typeId;
        Bytes data;
        StoredValue stored;
    };
    const Case cases[] = {
        {"number", vt::U32, BytesOf("\x07\0\0\0", 4), DwordValue(7)},
        {"bytes", vt::Bytes, Pattern(3), BinaryValue(Pattern(3))},
        {"string object", vt::StringObject, Utf16Of(FOREIGN_TEXT), WideValue(FOREIGN_TEXT)},
        {"buffer object", vt::Buffer, Pattern(9), BinaryValue(Pattern(9))},
        {"empty bytes", vt::Bytes, {}, BinaryValue({})},
    };
    std::set<std::string> names = {"Kept", COUNTER};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<std::string> added = root.WriteNew(c.typeId, HostBytes(c.data));
        ASSERT_TRUE(Succeeded(added));
        EXPECT_FALSE(names.contains(*added)) << *added;
        names.insert(*added);
        EXPECT_EQ(Stored(*added), c.stored) << *added;
        EXPECT_EQ(ValueNames(scratch_.key()).size(), names.size());
    }
    EXPECT_EQ(Stored("Kept"), DwordValue(1));
}

}  // namespace
}  // namespace win32_reg::test
