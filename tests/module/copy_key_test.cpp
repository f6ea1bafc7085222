// CopyKey: a key's values and sub-keys, read raw from the source object and written through the
// destination object; the destination is checked first, and the first failure ends the walk
// with what was written so far left in place.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/copy_fixture.h"
#include "support/method_table_spy.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/reg_tool.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "support/value_change.h"
#include "support/value_fixture.h"
#include "support/wide_names.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::Object;
using tessel::RegistryObject;

StoredValue Text(std::string_view ascii) {
    return WideValue(Wide(ascii));
}

// The source log's RegEnumValueA calls reached no index beyond `last`.
bool EnumeratedUpTo(const Interposer& interposer, uint64_t last) {
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == "RegEnumValueA" && call.detail > last) {
            return false;
        }
    }
    return true;
}

// The index in the log of the RegCloseKey of the key that the call at `open` handed out, or the
// log's size.
size_t CloseOf(const std::vector<CallRecord>& log, size_t open) {
    for (size_t i = open + 1; i < log.size(); ++i) {
        if (log[i].function == "RegCloseKey" && log[i].key == log[open].opened) {
            return i;
        }
    }
    return log.size();
}

class CopyKeyTest : public CopyTest {};

TEST_F(CopyKeyTest, EmptySourceKeyWritesNothing) {
    PutDword(destination(), "kept", 7);
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
    EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {{"kept", DwordValue(7)}}}}));
}

// Each value travels in its raw form: text as ANSI with the size read, a 64-bit number as its
// bytes.
TEST_F(CopyKeyTest, ValuesArriveInTheirRawForm) {
    struct Case {
        const char* name;
        StoredValue ansi;  // the destination's value, read with the ANSI function
        StoredValue wide;  // and with the wide one
    };
    // Created in name order, so that the registry's index order is the same on every platform.
    PutBytes(source(), "binary", Pattern(7));
    PutBytes(source(), "binary empty", {});
    PutDword(source(), "dword", 0x89abcdefu);
    PutAnsiText(source(), "expand", "%SystemRoot%\\x", REG_EXPAND_SZ);
    PutQword(source(), "qword", 0x0102030405060708ull);
    PutAnsiText(source(), "sz", "some text");
    PutWideText(source(), "sz empty", u"", false);  // no bytes stored at all
    const Tree before = Snapshot(source());
    ASSERT_EQ(before.at("").at("sz empty").bytes.size(), 0u);

    const Case cases[] = {
        {"binary", BinaryValue(Pattern(7)), BinaryValue(Pattern(7))},
        {"binary empty", BinaryValue({}), BinaryValue({})},
        {"dword", DwordValue(0x89abcdefu), DwordValue(0x89abcdefu)},
        {"expand", {REG_SZ, AnsiBytes("%SystemRoot%\\x")}, Text("%SystemRoot%\\x")},
        {"qword", BinaryValue({8, 7, 6, 5, 4, 3, 2, 1}), BinaryValue({8, 7, 6, 5, 4, 3, 2, 1})},
        {"sz", {REG_SZ, AnsiBytes("some text")}, Text("some text")},
        // The raw read makes one zero byte of an empty text.
        {"sz empty", {REG_SZ, {0}}, Text("")},
    };
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadStored(this->destination(), c.name, QueryWith::Ansi), c.ansi);
        EXPECT_EQ(ReadStored(this->destination(), c.name, QueryWith::Wide), c.wide);
    }
    EXPECT_EQ(ValueCount(this->destination()), std::size(cases));
    // Every value went through the ANSI function with the registry type it now has.
    std::vector<uint64_t> types;
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "RegSetValueExA") {
            types.push_back(call.detail);
        }
    }
    EXPECT_EQ(types, (std::vector<uint64_t>{REG_BINARY, REG_BINARY, REG_DWORD, REG_SZ, REG_BINARY,
                                            REG_SZ, REG_SZ}));
    EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
    EXPECT_EQ(Snapshot(this->source()), before);

    // A second opinion on the type change of the 64-bit number.
    const RegToolResult reg =
        RunRegTool("query \"HKCU\\" + scratch_.path() + "\\destination\" /v qword");
    EXPECT_EQ(reg.exitCode, 0) << reg.output;
    EXPECT_NE(reg.output.find("REG_BINARY"), std::string::npos) << reg.output;
    EXPECT_NE(reg.output.find("0807060504030201"), std::string::npos) << reg.output;
}

// Names and data beyond the buffers' 256 inline bytes grow them to exactly the size needed;
// text read in ANSI form is read again in UTF-16, into a block beyond 512 bytes.
// Wine's registry takes a sub-key name of 256 characters, one more than Windows does.
TEST_F(CopyKeyTest, LongNamesAndDataGrowTheBuffersToTheirSize) {
    struct Case {
        const char* key;
        std::string name;
        DWORD type;
        Bytes stored;
        std::vector<uint32_t> requests;  // the host heap requests of the copy
        StoredValue arrived;
        std::string subKey = {};  // the sub-key that holds the value; empty: the copied key
    };
    const std::string text = Letters(300);
    const Case cases[] = {
        {"binary", "v", REG_BINARY, Pattern(300), {300}, BinaryValue(Pattern(300))},
        // The text's data buffer, then the UTF-16 buffer of its exact form: two bytes an ANSI
        // byte, and the terminator.
        {"text", "v", REG_SZ, AnsiBytes(text), {301, 604}, WideValue(Wide(text))},
        {"name", Letters(259), REG_DWORD, DwordValue(42).bytes, {260}, DwordValue(42)},
        {"key name", "v", REG_DWORD, DwordValue(43).bytes, {257}, DwordValue(43), Letters(256)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string path = std::string(c.key) + "\\source";
        RegKey sourceKey = CreateKey(scratch_.key(), path);
        RegKey destinationKey = CreateKey(scratch_.key(), std::string(c.key) + "\\destination");
        RegKey sourceSubKey;
        if (!c.subKey.empty()) {
            sourceSubKey = CreateKey(sourceKey.get(), c.subKey);
        }
        PutValue(c.subKey.empty() ? sourceKey.get() : sourceSubKey.get(), c.name, c.type,
                 c.stored.data(), c.stored.size());
        RegistryObject source = Bound(path);
        RegistryObject destination = Bound(std::string(c.key) + "\\destination", true);
        const uint64_t allocations = host_.heap().Allocations();
        const size_t live = host_.heap().LiveBlocks();

        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

        EXPECT_EQ(probe_.RequestSizes(allocations), c.requests);
        EXPECT_EQ(host_.heap().LiveBlocks(), live) << "the grown buffer was given back";
        HKEY arrivedIn = destinationKey.get();
        RegKey copiedSubKey;
        if (!c.subKey.empty()) {
            ASSERT_TRUE(KeyExists(destinationKey.get(), c.subKey));
            EXPECT_EQ(SubKeyCount(destinationKey.get()), 1u);
            EXPECT_EQ(ValueCount(destinationKey.get()), 0u);
            copiedSubKey = OpenKey(destinationKey.get(), c.subKey);
            arrivedIn = copiedSubKey.get();
        }
        EXPECT_EQ(ValueNames(arrivedIn), std::vector<std::string>{c.name});
        EXPECT_EQ(ReadStored(arrivedIn, c.name), c.arrived);
    }
}

// The buffers' blocks come from the source's heap, and the name buffer gives its block back
// before each descent: while the walk reads a value one level down, the level above holds no
// block. Seen at the module's two queries of that value: its size, and its read into a grown
// data buffer.
TEST_F(CopyKeyTest, BuffersAreTheSourcesAndTheNameBlockGoesBeforeEachDescent) {
    PutDword(source(), Letters(259), 1);  // its name takes a block of 260 bytes
    PutBytes(CreateKey(source(), "A").get(), "deep", Pattern(300));
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    const tessel::Heap& heap = host_.heap();
    const size_t sourceBlocks = heap.LiveBlocks(source.get());
    const size_t destinationBlocks = heap.LiveBlocks(destination.get());
    const uint64_t allocations = heap.Allocations();
    // The blocks of the source and of the destination at each query.
    std::vector<std::pair<size_t, size_t>> seen;
    {
        ValueQueryProbe probe(module_, "deep", [&](uint32_t) {
            seen.emplace_back(heap.LiveBlocks(source.get()), heap.LiveBlocks(destination.get()));
        });
        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);
        EXPECT_EQ(probe.queries(), 2u);
    }

    EXPECT_EQ(probe_.RequestSizes(allocations), (std::vector<uint32_t>{260, 300}));
    EXPECT_EQ(seen, (std::vector<std::pair<size_t, size_t>>{
                        {sourceBlocks, destinationBlocks}, {sourceBlocks + 1, destinationBlocks}}));
    EXPECT_EQ(heap.LiveBlocks(source.get()), sourceBlocks);
    EXPECT_EQ(heap.LiveBlocks(destination.get()), destinationBlocks);
    EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {{Letters(259), DwordValue(1)}}},
                                                   {"A", {{"deep", BinaryValue(Pattern(300))}}}}));
}

// A type that the raw read gives no id ends the copy at that value; the values before it stay
// written and no sub-key is visited.
TEST_F(CopyKeyTest, ValueOfATypeWithoutIdEndsTheCopy) {
    struct Case {
        const char* key;
        DWORD type;
        Bytes stored;
    };
    const char multi[] = "one\0two\0";
    const Case cases[] = {
        {"multi", REG_MULTI_SZ, BytesOf(multi, sizeof multi)},
        {"none", REG_NONE, Pattern(4)},
        {"none empty", REG_NONE, {}},
        {"big endian", REG_DWORD_BIG_ENDIAN, Pattern(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string sourcePath = std::string(c.key) + "\\source";
        const std::string destinationPath = std::string(c.key) + "\\destination";
        RegKey sourceKey = CreateKey(scratch_.key(), sourcePath);
        RegKey destinationKey = CreateKey(scratch_.key(), destinationPath);
        PutAnsiText(sourceKey.get(), "a", "first");
        PutDword(sourceKey.get(), "b", 2);
        PutValue(sourceKey.get(), "c", c.type, c.stored.data(), c.stored.size());
        PutDword(sourceKey.get(), "d", 4);
        PutDword(CreateKey(sourceKey.get(), "sub").get(), "s", 5);
        const Tree before = Snapshot(sourceKey.get());
        RegistryObject source = Bound(sourcePath);
        RegistryObject destination = Bound(destinationPath, true);
        interposer_->ResetCounts();

        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), ERR_BAD_PARAMETER);

        EXPECT_EQ(Snapshot(destinationKey.get()),
                  (Tree{{"", {{"a", Text("first")}, {"b", DwordValue(2)}}}}));
        EXPECT_EQ(Writes(*interposer_), (std::vector<std::string>{"set a", "set b"}));
        EXPECT_EQ(interposer_->Calls("RegOpenKeyExA"), 0u) << "no sub-key was opened";
        EXPECT_EQ(Snapshot(sourceKey.get()), before);
    }
}

// Names and text travel in their exact form in the ANSI code page: Latin-1 names and text, the
// euro sign among them, arrive as they were, written with their code page bytes.
TEST_F(CopyKeyTest, NamesAndTextArriveInTheirExactCodePageForm) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    const std::wstring latin = L"Gr\u00fc\u00dfe";
    PutWideNamedText(source(), latin, L"Gr\u00fc\u00dfe \u20ac5");
    CreateWideKey(source(), L"na\u00efve");
    HKEY naive = nullptr;
    ASSERT_EQ(RegOpenKeyExW(source(), L"na\u00efve", 0, KEY_ALL_ACCESS, &naive), ERROR_SUCCESS);
    PutWideNamedDword(naive, L"caf\u00e9", 7);
    RegCloseKey(naive);
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    EXPECT_EQ(Writes(*interposer_), (std::vector<std::string>{"set Gr\xfc\xdf"
                                                              "e",
                                                              "create na\xefve", "set caf\xe9"}));
    const std::vector<CallRecord> sets = CallsOf(*interposer_, "RegSetValueExA");
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].detail, static_cast<uint64_t>(REG_SZ));
    wchar_t text[32] = {};
    DWORD size = sizeof(text);
    DWORD type = REG_NONE;
    ASSERT_EQ(RegQueryValueExW(this->destination(), latin.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::wstring(text), L"Gr\u00fc\u00dfe \u20ac5");
    EXPECT_EQ(WideSubKeyNames(this->destination()), std::vector<std::wstring>{L"na\u00efve"});
    EXPECT_EQ(LastWinError(source), 0u);
}

// A name or a text without an exact form in the code page ends the copy where it stands, with
// ERR_UNEXPECTED and ERROR_NO_UNICODE_TRANSLATION in the source: the values before it in the
// registry's order are copied, nothing of it or after it is written, and nothing arrives under
// its best fit (Lodz for Łódź, "??" for 日本).
TEST_F(CopyKeyTest, ANameOrTextWithoutAnExactFormEndsTheCopy) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    struct Case {
        const char* key;
        std::wstring valueName;  // a value beside "a" and "c"
        std::wstring text;       // its text
        std::wstring subKey;     // the source's sub-key
        bool badValue;           // the value stops the copy; else the sub-key does
    };
    const std::wstring polish = L"\u0141\u00f3d\u017a";
    const Case cases[] = {
        {"text", L"b", L"\u65e5\u672c", L"sub", true},
        {"text, Polish", L"b", polish, L"sub", true},
        {"value name", L"\u4e2d", L"text", L"sub", true},
        {"value name, Polish", polish, L"text", L"sub", true},
        {"sub-key name", L"b", L"text", polish, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string sourcePath = std::string(c.key) + "\\source";
        const std::string destinationPath = std::string(c.key) + "\\destination";
        RegKey sourceKey = CreateKey(scratch_.key(), sourcePath);
        RegKey destinationKey = CreateKey(scratch_.key(), destinationPath);
        PutDword(sourceKey.get(), "a", 1);
        PutWideNamedText(sourceKey.get(), c.valueName, c.text);
        PutDword(sourceKey.get(), "c", 3);
        CreateWideKey(sourceKey.get(), c.subKey + L"\\inner");
        // The values before the one that stops the copy, in the registry's order.
        const std::vector<std::wstring> values = WideValueNames(sourceKey.get());
        ASSERT_EQ(values.size(), 3u);
        std::vector<std::string> writes;
        for (const std::wstring& name : values) {
            if (c.badValue && name == c.valueName) {
                break;
            }
            writes.push_back("set " + Utf8(name));
        }
        const std::vector<std::wstring> subKeys = WideSubKeyNames(sourceKey.get());
        RegistryObject source = Bound(sourcePath);
        RegistryObject destination = Bound(destinationPath, true);
        interposer_->ResetCounts();

        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), ERR_UNEXPECTED);

        EXPECT_EQ(LastWinError(source), static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
        EXPECT_EQ(LastWinError(destination), 0u);
        EXPECT_EQ(Writes(*interposer_), writes);
        EXPECT_EQ(WideValueNames(destinationKey.get()).size(), writes.size());
        EXPECT_EQ(WideSubKeyNames(destinationKey.get()), std::vector<std::wstring>{});
        EXPECT_EQ(interposer_->CallsInBothForms("RegOpenKeyExA"), 0u) << "no sub-key was opened";
        EXPECT_EQ(WideValueNames(sourceKey.get()), values) << "the source stays";
        EXPECT_EQ(WideSubKeyNames(sourceKey.get()), subKeys);
    }
}

// The default value is read raw only when the source accepts the empty name for every type.
TEST_F(CopyKeyTest, DefaultValueNeedsTheEmptyNameForEveryType) {
    PutAnsiText(source(), "", "default text");
    PutDword(source(), "named", 1);
    PutDword(CreateKey(source(), "sub").get(), "", 5);
    const Tree before = Snapshot(source());
    ASSERT_EQ(ValueNames(source()), (std::vector<std::string>{"", "named"}));

    {
        RegistryObject source = Source();
        RegistryObject destination = Destination();
        interposer_->ResetCounts();
        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), ERR_BAD_PARAMETER);
        EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
        EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {}}}));
    }
    {
        RegistryObject source = Source();
        ASSERT_EQ(source.SetEmptyNameAnyType(true), 0);
        RegistryObject destination = Destination();
        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);
        EXPECT_EQ(Snapshot(this->destination()),
                  (Tree{{"", {{"", Text("default text")}, {"named", DwordValue(1)}}},
                        {"sub", {{"", DwordValue(5)}}}}));
    }
    EXPECT_EQ(Snapshot(source()), before);
}

// Into a destination that has parts of the tree already: existing keys are filled, values of
// the same name replaced, and what only the destination has stays.
TEST_F(CopyKeyTest, TreeIsReproducedDepthFirstWithValuesBeforeSubKeys) {
    // Created in name order, so that the registry's index order is the same on every platform.
    PutAnsiText(source(), "r1", "root one");
    PutDword(source(), "r2", 2);
    {
        RegKey a = CreateKey(source(), "a");
        PutBytes(a.get(), "a1", Pattern(3));
        PutAnsiText(a.get(), "a2", "a two");
        PutDword(CreateKey(a.get(), "x").get(), "x1", 11);
        RegKey b = CreateKey(source(), "b");
        PutAnsiText(b.get(), "b1", "b one");
        PutQword(CreateKey(b.get(), "y").get(), "y1", 0x1122334455667788ull);
        PutAnsiText(CreateKey(b.get(), "z").get(), "z1", "z one", REG_EXPAND_SZ);
    }
    PutAnsiText(destination(), "only", "destination's");
    PutAnsiText(destination(), "r1", "old");
    {
        RegKey a = CreateKey(destination(), "a");
        PutAnsiText(a.get(), "a1", "old a1");
        PutDword(a.get(), "mine", 9);
        CreateKey(a.get(), "x");
        PutDword(CreateKey(destination(), "c").get(), "c1", 3);
    }
    const Tree before = Snapshot(source());
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    const Tree expected = {
        {"", {{"only", Text("destination's")}, {"r1", Text("root one")}, {"r2", DwordValue(2)}}},
        {"a", {{"a1", BinaryValue(Pattern(3))}, {"a2", Text("a two")}, {"mine", DwordValue(9)}}},
        {"a\\x", {{"x1", DwordValue(11)}}},
        {"b", {{"b1", Text("b one")}}},
        {"b\\y", {{"y1", BinaryValue({0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11})}}},
        {"b\\z", {{"z1", Text("z one")}}},
        {"c", {{"c1", DwordValue(3)}}},
    };
    EXPECT_EQ(Snapshot(this->destination()), expected);
    EXPECT_EQ(Writes(*interposer_),
              (std::vector<std::string>{"set r1", "set r2", "create a", "set a1", "set a2",
                                        "create x", "set x1", "create b", "set b1", "create y",
                                        "set y1", "create z", "set z1"}));
    EXPECT_EQ(Snapshot(this->source()), before);

    // Once a sub-key is copied, its destination key is closed and then, right after, its source
    // key.
    const std::vector<CallRecord>& log = interposer_->Log();
    for (const char* name : {"a", "x", "b", "y", "z"}) {
        SCOPED_TRACE(name);
        size_t sourceClose = log.size();
        size_t destinationClose = log.size();
        for (size_t i = 0; i < log.size(); ++i) {
            if (log[i].name != name || log[i].opened == nullptr) {
                continue;
            }
            if (log[i].function == "RegOpenKeyExA") {
                sourceClose = CloseOf(log, i);
            } else if (log[i].function == "RegCreateKeyExA") {
                destinationClose = CloseOf(log, i);
            }
        }
        ASSERT_LT(sourceClose, log.size()) << interposer_->LogText();
        ASSERT_LT(destinationClose, log.size()) << interposer_->LogText();
        EXPECT_EQ(sourceClose, destinationClose + 1);
    }
}

// Every method starts from 0 and stores each registry result, so after a copy each object
// tells the last result on its own side.
TEST_F(CopyKeyTest, LastWinErrorOfBothObjectsIsTheirLastRegistryResult) {
    PutDword(source(), "v", 1);
    PutDword(CreateKey(source(), "sub").get(), "w", 2);
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    HKEY key = KeyValue(UNTOUCHED);
    ASSERT_EQ(source.OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
    ASSERT_EQ(destination.OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
    ASSERT_EQ(LastWinError(source), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(LastWinError(destination), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    EXPECT_EQ(LastWinError(source), 0u);
    EXPECT_EQ(LastWinError(destination), 0u);
    EXPECT_EQ(Snapshot(this->destination()),
              (Tree{{"", {{"v", DwordValue(1)}}}, {"sub", {{"w", DwordValue(2)}}}}));
}

// A source that may write is only read: its sub-keys are opened, never created.
TEST_F(CopyKeyTest, WritableSourceIsOnlyRead) {
    PutDword(source(), "v", 1);
    PutDword(CreateKey(source(), "sub").get(), "w", 2);
    const Tree before = Snapshot(source());
    RegistryObject source = Bound("source", true);
    RegistryObject destination = Destination();
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    EXPECT_EQ(Writes(*interposer_), (std::vector<std::string>{"set v", "create sub", "set w"}));
    // The source's keys: its root and what RegOpenKeyExA handed out.
    std::vector<HKEY> sourceKeys = {source.RootHandle().value};
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "RegOpenKeyExA" && call.opened != nullptr) {
            sourceKeys.push_back(call.opened);
        }
        if (call.function == "RegCreateKeyExA") {
            EXPECT_EQ(std::find(sourceKeys.begin(), sourceKeys.end(), call.key), sourceKeys.end())
                << Describe(call);
        }
    }
    EXPECT_EQ(Snapshot(this->destination()),
              (Tree{{"", {{"v", DwordValue(1)}}}, {"sub", {{"w", DwordValue(2)}}}}));
    EXPECT_EQ(Snapshot(this->source()), before);
}

// The registry functions in the log, by name and the name they were given.
std::vector<std::string> RegistryCallNames(const Interposer& interposer) {
    std::vector<std::string> calls;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function.starts_with("Reg")) {
            calls.push_back(std::string(call.function) + " " + call.name);
        }
    }
    return calls;
}

// Every call of the walk reaches both objects through their method tables: spied there, each
// call is seen in the order made, and the copy does what it does without the spies.
TEST_F(CopyKeyTest, EveryCallOfTheWalkGoesThroughTheObjectsMethodTables) {
    PutDword(source(), "v", 1);
    PutDword(CreateKey(source(), "sub").get(), "w", 2);
    const Tree expected = {{"", {{"v", DwordValue(1)}}}, {"sub", {{"w", DwordValue(2)}}}};
    RegKey plainKey = CreateKey(scratch_.key(), "plain");
    std::vector<std::string> plainCalls;
    {
        RegistryObject source = Source();
        RegistryObject plain = Bound("plain", true);
        interposer_->ResetCounts();
        EXPECT_EQ(source.CopyKey(nullptr, plain.get(), nullptr), 0);
        plainCalls = RegistryCallNames(*interposer_);
    }
    EXPECT_EQ(Snapshot(plainKey.get()), expected);

    RegistryObject source = Source();
    RegistryObject destination = Destination();
    SpyLog log;
    interposer_->ResetCounts();
    {
        CopySpies spies(source.get(), destination.get(), log);
        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);
    }
    EXPECT_EQ(Snapshot(this->destination()), expected);
    EXPECT_EQ(RegistryCallNames(*interposer_), plainCalls);

    // The calls, with the keys named: the source's root, the two sides' "sub" as the opens
    // handed them out, and null for the destination's root.
    std::vector<std::pair<HKEY, std::string>> keys = {{source.RootHandle().value, "root"},
                                                      {nullptr, "null"}};
    for (const SpiedCall& call : log) {
        if (call.position == method_pos::OpenKey && call.opened != nullptr) {
            keys.emplace_back(call.opened,
                              call.object == source.get() ? "source sub" : "destination sub");
        }
    }
    std::vector<std::string> seen;
    for (const SpiedCall& call : log) {
        std::string line = std::string(call.object == source.get()        ? "source "
                                       : call.object == destination.get() ? "destination "
                                                                          : "other ") +
                           MethodName(call.position);
        auto named = std::find_if(keys.begin(), keys.end(),
                                  [&call](const auto& key) { return key.first == call.key; });
        line += " " + (named != keys.end() ? named->second : "unknown key");
        if (!call.name.empty()) {
            line += " " + call.name;
        }
        if (call.position == method_pos::GetValueNameByIndex ||
            call.position == method_pos::GetValueByIndex ||
            call.position == method_pos::GetKeyNameByIndex) {
            line += " #" + std::to_string(call.index);
        }
        EXPECT_FALSE(Failed(call.status)) << line;
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "source GetValueCount root",
                        "source GetValueNameByIndex root #0",
                        "source GetValueNameByIndex root #0",
                        "source GetValue root v",
                        "source GetValue root v",
                        "destination SetValue null v",
                        "source GetKeyCount root",
                        "source GetKeyNameByIndex root #0",
                        "source GetKeyNameByIndex root #0",
                        "source OpenKey root sub",
                        "destination OpenKey null sub",
                        "source GetValueCount source sub",
                        "source GetValueNameByIndex source sub #0",
                        "source GetValueNameByIndex source sub #0",
                        "source GetValue source sub w",
                        "source GetValue source sub w",
                        "destination SetValue destination sub w",
                        "source GetKeyCount source sub",
                        "destination CloseKey destination sub",
                        "source CloseKey source sub",
                    }));
}

// A value is read by the name the copy has just read, not by its index again: when the key
// changes meanwhile, a name never travels with another value's data. Here the value listed
// first goes between the name of the second and its data; by index, the second's name would
// carry the third's data. The copy ends where the index it counted on is past the end now.
TEST_F(CopyKeyTest, AValueRemovedMeanwhileMakesNoNameCarryAnotherValuesData) {
    PutDword(source(), "eins", 1);
    PutDword(source(), "zwei", 2);
    PutDword(source(), "drei", 3);
    const std::vector<std::string> names = ValueNames(source());
    ASSERT_EQ(names.size(), 3u);
    std::map<std::string, uint32_t> data = {{"eins", 1}, {"zwei", 2}, {"drei", 3}};
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    Status status = 0;
    {
        ValueQueryProbe removal(module_, names[1], [&](uint32_t query) {
            if (query == 1) {
                EXPECT_EQ(RegDeleteValueA(this->source(), names[0].c_str()), ERROR_SUCCESS);
            }
        });
        status = source.CopyKey(nullptr, destination.get(), nullptr);
        EXPECT_EQ(removal.queries(), 2u) << "the size query and the read of the second value";
    }
    EXPECT_EQ(status, ERR_KEY_NOT_FOUND) << "the third index is past the end now";
    const Tree expected = {
        {"", {{names[0], DwordValue(data[names[0]])}, {names[1], DwordValue(data[names[1]])}}}};
    EXPECT_TRUE(SameTree(expected, Snapshot(this->destination())));
}

// Keys the caller opened through each object stand for themselves on their side; null stands
// for that side's root key. The caller's keys stay open.
TEST_F(CopyKeyTest, KeysOfEachSideAreResolvedByThatSide) {
    PutDword(source(), "top", 1);
    {
        RegKey part = CreateKey(source(), "part");
        PutDword(part.get(), "inner", 2);
        PutDword(CreateKey(part.get(), "deep").get(), "d", 3);
    }
    const Tree before = Snapshot(source());
    struct Case {
        const char* key;       // below the scratch key
        bool sourcePart;       // else the source's root key (null)
        bool destinationInto;  // else the destination's root key (null)
        Tree expected;
    };
    const Case cases[] = {
        {"both",
         true,
         true,
         {{"", {}}, {"into", {{"inner", DwordValue(2)}}}, {"into\\deep", {{"d", DwordValue(3)}}}}},
        {"source only",
         true,
         false,
         {{"", {{"inner", DwordValue(2)}}}, {"deep", {{"d", DwordValue(3)}}}, {"into", {}}}},
        {"destination only",
         false,
         true,
         {{"", {}},
          {"into", {{"top", DwordValue(1)}}},
          {"into\\part", {{"inner", DwordValue(2)}}},
          {"into\\part\\deep", {{"d", DwordValue(3)}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        RegKey destinationKey = CreateKey(scratch_.key(), c.key);
        CreateKey(destinationKey.get(), "into");
        RegistryObject source = Source();
        RegistryObject destination = Bound(c.key, true);
        HKEY sourceKey = nullptr;
        HKEY destinationSubKey = nullptr;
        if (c.sourcePart) {
            ASSERT_EQ(source.OpenKey(&sourceKey, nullptr, "part", 0), 0);
        }
        if (c.destinationInto) {
            ASSERT_EQ(destination.OpenKey(&destinationSubKey, nullptr, "into", 1), 0);
        }

        EXPECT_EQ(source.CopyKey(sourceKey, destination.get(), destinationSubKey), 0);

        EXPECT_EQ(Snapshot(destinationKey.get()), c.expected);
        // The caller's keys are still open and serve.
        for (HKEY key : {sourceKey, destinationSubKey}) {
            if (key != nullptr) {
                const std::vector<HKEY> open = interposer_->OpenKeys();
                EXPECT_NE(std::find(open.begin(), open.end(), key), open.end());
            }
        }
        uint32_t count = UNTOUCHED;
        EXPECT_EQ(source.GetValueCount(&count, sourceKey), 0);
        EXPECT_EQ(count, 1u);  // "inner" or "top"
        count = UNTOUCHED;
        EXPECT_EQ(destination.GetValueCount(&count, destinationSubKey), 0);
        EXPECT_EQ(count, 1u);
        if (sourceKey != nullptr) {
            EXPECT_EQ(source.CloseKey(sourceKey), 0);
        }
        if (destinationSubKey != nullptr) {
            EXPECT_EQ(destination.CloseKey(destinationSubKey), 0);
        }
    }
    EXPECT_EQ(Snapshot(source()), before);
}

// A predefined hive number without the sign extension is no key of an object bound to a root
// key: on the source side it ends the copy before any registry call, on the destination side
// at the first write or open.
TEST_F(CopyKeyTest, ZeroExtendedHiveNumberIsNoKeyOfEitherSide) {
    const HKEY hive = KeyValue(0x80000001u);
    PutDword(source(), "v", 1);
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    HKEY key = KeyValue(UNTOUCHED);
    ASSERT_EQ(source.OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
    ASSERT_EQ(LastWinError(source), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(hive, destination.get(), nullptr), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(RegistryCalls(*interposer_), std::vector<std::string>{});
    EXPECT_EQ(LastWinError(source), 0u) << "reset before the key was refused";

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), hive), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
    EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {}}}));

    // A source without values reaches the destination's open of the sub-key.
    RegKey empty = CreateKey(scratch_.key(), "empty");
    CreateKey(empty.get(), "sub");
    RegistryObject emptySource = Bound("empty");
    interposer_->ResetCounts();
    EXPECT_EQ(emptySource.CopyKey(nullptr, destination.get(), hive), ERR_KEY_NOT_FOUND);
    EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
    EXPECT_FALSE(KeyExists(this->destination(), "sub"));
}

// A read-only destination refuses the first value; a key that it lacks cannot be opened there.
TEST_F(CopyKeyTest, ReadOnlyDestinationEndsTheCopyAtItsFirstWriteOrMissingKey) {
    struct Case {
        const char* key;
        bool topValues;          // the source's top key has values (else only a sub-key)
        bool destinationHasSub;  // the destination has the sub-key
        tessel::Status status;
        uint32_t destinationError;
    };
    const Case cases[] = {
        {"values", true, false, ERR_READ_ONLY, 0},
        {"missing sub-key", false, false, ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {"existing sub-key", false, true, ERR_READ_ONLY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string sourcePath = std::string(c.key) + "\\source";
        const std::string destinationPath = std::string(c.key) + "\\destination";
        RegKey sourceKey = CreateKey(scratch_.key(), sourcePath);
        RegKey destinationKey = CreateKey(scratch_.key(), destinationPath);
        if (c.topValues) {
            PutDword(sourceKey.get(), "a", 1);
            PutDword(sourceKey.get(), "b", 2);
        }
        PutDword(CreateKey(sourceKey.get(), "sub").get(), "s", 3);
        if (c.destinationHasSub) {
            CreateKey(destinationKey.get(), "sub");
        }
        const Tree sourceBefore = Snapshot(sourceKey.get());
        const Tree destinationBefore = Snapshot(destinationKey.get());
        RegistryObject source = Bound(sourcePath);
        RegistryObject destination = Bound(destinationPath);
        interposer_->ResetCounts();

        EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), c.status);

        EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
        EXPECT_EQ(Snapshot(destinationKey.get()), destinationBefore);
        EXPECT_EQ(LastWinError(destination), c.destinationError);
        if (c.topValues) {
            EXPECT_TRUE(EnumeratedUpTo(*interposer_, 0)) << "stopped at the first value";
            EXPECT_EQ(interposer_->Calls("RegOpenKeyExA"), 0u) << "no sub-key was opened";
        }
        EXPECT_EQ(Snapshot(sourceKey.get()), sourceBefore);
    }
}

// The destination must be a live Registry object; what the host's check says is returned
// before anything is read or written.
TEST_F(CopyKeyTest, DestinationIsCheckedBeforeAnything) {
    PutDword(source(), "v", 1);
    PutDword(CreateKey(source(), "sub").get(), "w", 2);
    const Tree before = Snapshot(source());
    RegistryObject source = Source();
    const Object string = host_.CreateString(u"text");
    ASSERT_NE(string, nullptr);
    Object closed = nullptr;
    {
        auto [status, registry] = RegistryObject::Create(host_);
        ASSERT_EQ(status, 0);
        closed = registry.get();
    }
    ASSERT_FALSE(host_.IsLive(closed));
    struct Case {
        const char* name;
        Object destination;
        tessel::Status status;
        bool checked;  // the host was asked
    };
    const Case cases[] = {
        {"null", nullptr, ERR_BAD_PARAMETER, false},
        {"string object", string, ERR_TYPE_MISMATCH, true},
        {"host root", host_.root(), ERR_TYPE_MISMATCH, true},
        {"closed object", closed, ERR_BAD_PARAMETER, true},
    };
    struct Way {
        const char* name;
        tessel::Status (*copy)(const RegistryObject& source, Object destination);
    };
    const Way ways[] = {
        {"CopyKey",
         [](const RegistryObject& s, Object d) { return s.CopyKey(nullptr, d, nullptr); }},
        // A source key that the source refuses is not looked at before the destination.
        {"CopyKey of a zero-extended hive",
         [](const RegistryObject& s, Object d) {
             return s.CopyKey(KeyValue(0x80000001u), d, nullptr);
         }},
        {"CopyKeyByName",
         [](const RegistryObject& s, Object d) { return s.CopyKeyByName("sub", d); }},
    };
    for (const Case& c : cases) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way.name);
            // A last error for the copy to reset.
            HKEY key = KeyValue(UNTOUCHED);
            ASSERT_EQ(source.OpenKey(&key, nullptr, "missing", 0), ERR_KEY_NOT_FOUND);
            ASSERT_EQ(LastWinError(source), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
            const size_t checks = probe_.InterfaceChecks().size();
            interposer_->ResetCounts();

            EXPECT_EQ(way.copy(source, c.destination), c.status);

            ASSERT_EQ(probe_.InterfaceChecks().size(), checks + (c.checked ? 1 : 0));
            if (c.checked) {
                const tessel::testing::HostProbe::InterfaceCheck& check =
                    probe_.InterfaceChecks().back();
                EXPECT_EQ(check.self, source.get());
                EXPECT_EQ(check.other, c.destination);
                EXPECT_EQ(check.interfaceId, IID_REGISTRY);
                EXPECT_EQ(check.reserved1, 0u);
                EXPECT_EQ(check.reserved2, 0u);
                EXPECT_EQ(check.flag, 0u);
                EXPECT_EQ(check.status, c.status);
            }
            EXPECT_EQ(RegistryCalls(*interposer_), std::vector<std::string>{});
            EXPECT_EQ(LastWinError(source), 0u);
        }
    }
    EXPECT_EQ(host_.StringText(string), u"text");
    EXPECT_EQ(host_.CloseObject(string), 0);
    EXPECT_EQ(Snapshot(this->source()), before);
    EXPECT_EQ(Snapshot(destination()), (Tree{{"", {}}}));
}

}  // namespace
}  // namespace win32_reg::test
