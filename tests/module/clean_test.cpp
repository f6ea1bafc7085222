// Clean: the root key emptied, sub-keys before values, the key itself kept, every entry named
// in UTF-16 on the NT family and in ANSI on the 9x family; its name buffer, names outside the
// code page, a sub-key that cannot go, entries fewer than counted, a WOW64 process, and Clean
// run on becoming ready with PROP_CLEAN set.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"
#include "support/wide_names.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

// Three sub-keys, the second with its own tree, and five values, the default one among them.
// The registry lists them in name order: k1, k2, k3; the walk opens k1, k2, inner, deep, k3
// and deletes k1, deep, inner, k2, k3.
void AddRootContents(HKEY root) {
    for (const char* path : {"k1", "k2\\inner\\deep", "k2", "k2\\inner", "k3"}) {
        AddKey(root, path);
    }
    for (const char* name : {"v1", "v2", "v3", "v4"}) {
        PutDword(root, name, 4);
    }
    PutAnsiText(root, "", "default");
}

// The entries of the root itself that are values.
Contents ValuesOf(const Contents& contents) {
    Contents values;
    for (const std::string& entry : contents) {
        if (entry[0] == ':') {
            values.insert(entry);
        }
    }
    return values;
}

// Position of the first and the last logged call of a function; -1 when there is none.
int FirstCall(const Interposer& interposer, std::string_view function) {
    for (size_t i = 0; i < interposer.Log().size(); ++i) {
        if (interposer.Log()[i].function == function) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int LastCall(const Interposer& interposer, std::string_view function) {
    int last = -1;
    for (size_t i = 0; i < interposer.Log().size(); ++i) {
        if (interposer.Log()[i].function == function) {
            last = static_cast<int>(i);
        }
    }
    return last;
}

using CleanTest = DeleteTest;

// A read-only object is refused first, as it is with a root key.
TEST_F(CleanTest, WithoutAnOpenRootKeyCleanIsRefusedBeforeAnyCall) {
    struct Case {
        const char* name;
        bool readOnly;
        bool ready;
        Status status;
    };
    const Case cases[] = {
        {"never made ready", false, false, ERR_KEY_NOT_OPEN},
        {"ready without a root path", false, true, ERR_KEY_NOT_OPEN},
        {"read-only, ready without a root path", true, true, ERR_READ_ONLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, registry] = RegistryObject::Create(host_);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(registry.SetReadOnly(c.readOnly), 0);
        if (c.ready) {
            ASSERT_EQ(registry.Ready(), 0);
        }
        // A call on no key leaves a Windows error to be reset.
        uint32_t count = UNTOUCHED;
        EXPECT_EQ(registry.GetKeyCount(&count, nullptr), ERR_UNEXPECTED);
        EXPECT_EQ(LastWinError(registry), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
        interposer_->ResetCounts();

        EXPECT_EQ(registry.Clean(), c.status);
        EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
        EXPECT_EQ(LastWinError(registry), 0u);
    }

    // Becoming ready with PROP_CLEAN and no root path cleans nothing and says so.
    auto [status, registry] = RegistryObject::Create(host_);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(registry.SetReadOnly(false), 0);
    ASSERT_EQ(registry.SetClean(1), 0);
    interposer_->ResetCounts();
    EXPECT_EQ(registry.Ready(), ERR_KEY_NOT_OPEN);
    EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
}

TEST_F(CleanTest, CleanEmptiesTheRootSubKeysFirstAndKeepsTheRootUsable) {
    AddRootContents(scratch_.key());
    ASSERT_EQ(MakeReady(), 0);
    FailOnce();

    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(SubKeyCount(scratch_.key()), 0u);
    EXPECT_EQ(ValueCount(scratch_.key()), 0u);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch_.path())) << "the root key stays";

    // The root counted, its sub-keys through index 0, then its values the same way, all in
    // UTF-16; each sub-key's tree walked as DeleteKey walks it.
    ASSERT_FALSE(interposer_->Log().empty());
    const std::vector<CallRecord> counts = CallsOf(*interposer_, "RegQueryInfoKeyW");
    ASSERT_EQ(counts.size(), 6u) << "the root and the five keys of the walk";
    EXPECT_EQ(counts.front().key, root_);
    size_t rootEnumerations = 0;
    for (const CallRecord& call : CallsOf(*interposer_, "RegEnumKeyExW")) {
        EXPECT_EQ(call.detail, 0u);
        rootEnumerations += call.key == root_ ? 1 : 0;
    }
    EXPECT_EQ(rootEnumerations, 3u);
    EXPECT_EQ(DetailsOf(*interposer_, "RegEnumValueW"), std::vector<uint64_t>(5, 0));
    std::vector<std::string> values = NamesOf(*interposer_, "RegDeleteValueW");
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<std::string>{"", "v1", "v2", "v3", "v4"}));
    EXPECT_LT(LastCall(*interposer_, "RegDeleteKeyW"), FirstCall(*interposer_, "RegEnumValueW"));
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"),
              (std::vector<std::string>{"k1", "deep", "inner", "k2", "k3"}));
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    EXPECT_EQ(interposer_->Calls("MultiByteToWideChar"), 0u) << "no name to convert";
    EXPECT_EQ(interposer_->Calls("GetVersion"), 1u);
    ExpectNothingLeft();

    // The object keeps its root key and works on it.
    EXPECT_EQ(registry_.RootHandle().value, root_);
    HKEY created = nullptr;
    EXPECT_EQ(registry_.OpenKey(&created, nullptr, "after", 1), WARN_KEY_CREATED);
    EXPECT_EQ(registry_.CloseKey(created), 0);
    EXPECT_EQ(Stored(), Contents{"after"});
    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(CleanTest, EmptyRootIsCleanWithoutEnumerating) {
    ASSERT_EQ(MakeReady(), 0);
    FailOnce();
    const uint64_t from = host_.heap().Allocations();

    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(DetailsOf(*interposer_, "RegQueryInfoKeyW").size(), 1u);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), 0u);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 0u);
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    EXPECT_EQ(probe_.RequestSizes(from), std::vector<uint32_t>{});
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch_.path()));
    ExpectNothingLeft();
}

// One UTF-16 buffer of the longer of the longest sub-key name and the longest value name, plus
// one unit: inline up to 260 units, a block of exactly that many units (two bytes each) beyond.
TEST_F(CleanTest, LongNamesTakeOneHeapBlockOfTheLongestNamePlusOne) {
    struct Case {
        size_t subKey;                // the length of one sub-key's name
        size_t value;                 // the length of one value's name
        std::vector<uint32_t> sizes;  // in bytes
    };
    const Case cases[] = {
        {255, 10, {}}, {10, 259, {}}, {10, 260, {522}}, {10, 300, {602}}, {255, 300, {602}},
    };
    ASSERT_EQ(MakeReady(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.subKey) + " and " + std::to_string(c.value));
        AddKey(scratch_.key(), "short");
        AddKey(scratch_.key(), Letters(c.subKey));
        PutDword(scratch_.key(), "v", 1);
        PutDword(scratch_.key(), std::string(c.value, 'w'), 2);
        FailOnce();
        const uint64_t from = host_.heap().Allocations();

        EXPECT_EQ(registry_.Clean(), 0);
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(probe_.RequestSizes(from), c.sizes);
        EXPECT_TRUE(Stored().empty());
        ExpectNothingLeft();
    }
}

TEST_F(CleanTest, FailedBufferAllocationDeletesNothing) {
    AddRootContents(scratch_.key());
    PutDword(scratch_.key(), std::string(300, 'w'), 2);
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    FailOnce();
    const uint64_t from = host_.heap().Allocations();
    probe_.FailAllocationAfter(1);

    EXPECT_EQ(registry_.Clean(), ERR_NO_MEMORY);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(probe_.RequestSizes(from), std::vector<uint32_t>{602});
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), 0u);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 0u);
    EXPECT_EQ(Stored(), before);
    ExpectNothingLeft();

    probe_.FailAllocationAfter(0);
    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(CleanTest, FailedRootQueryIsReturnedWithNothingDeleted) {
    AddRootContents(scratch_.key());
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    FailOnce();
    interposer_->FailCall("RegQueryInfoKeyW", 1, ERROR_INVALID_HANDLE);

    EXPECT_EQ(registry_.Clean(), ERR_UNEXPECTED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyW"), 1u);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumKeyExA"), 0u);
    EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 0u);
    EXPECT_EQ(Stored(), before);
    ExpectNothingLeft();
}

// A sub-key that cannot go ends Clean there: the sub-keys before it are gone (and what of its
// own tree went first), the later ones and every value stay.
TEST_F(CleanTest, SubKeyThatCannotGoStopsCleanBeforeAnyValue) {
    struct Case {
        const char* name;
        const char* function;
        uint32_t nth;
        LONG code;
        Status status;
        uint32_t lastWinError;
        std::initializer_list<std::string> removed;
    };
    const Case cases[] = {
        {"open of k2 refused",
         "RegOpenKeyExW",
         2,
         ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         {"k1"}},
        {"open of k2's sub-key not found",
         "RegOpenKeyExW",
         3,
         ERROR_FILE_NOT_FOUND,
         ERR_KEY_NOT_FOUND,
         ERROR_FILE_NOT_FOUND,
         {"k1"}},
        {"deletion of k2 refused",
         "RegDeleteKeyW",
         4,
         ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         {"k1", "k2\\inner"}},
        {"deletion of k2 fails",
         "RegDeleteKeyW",
         4,
         ERROR_INVALID_HANDLE,
         ERR_UNEXPECTED,
         ERROR_INVALID_HANDLE,
         {"k1", "k2\\inner"}},
        {"deletion of k1 fails",
         "RegDeleteKeyW",
         1,
         ERROR_INVALID_HANDLE,
         ERR_UNEXPECTED,
         ERROR_INVALID_HANDLE,
         {}},
        {"deletion of k3 out of memory",
         "RegDeleteKeyW",
         5,
         ERROR_NOT_ENOUGH_MEMORY,
         ERR_NO_MEMORY,
         ERROR_NOT_ENOUGH_MEMORY,
         {"k1", "k2"}},
    };
    ASSERT_EQ(MakeReady(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddRootContents(scratch_.key());
        const Contents before = Stored();
        FailOnce();
        interposer_->FailCall(c.function, c.nth, c.code);

        EXPECT_EQ(registry_.Clean(), c.status);
        EXPECT_EQ(LastError(), c.lastWinError);
        EXPECT_EQ(Stored(), Without(before, c.removed));
        EXPECT_EQ(ValuesOf(Stored()), ValuesOf(before));
        EXPECT_EQ(interposer_->CallsInBothForms("RegEnumValueA"), 0u);
        EXPECT_EQ(interposer_->CallsInBothForms("RegDeleteValueA"), 0u);
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
        ExpectNothingLeft();

        interposer_->StopFailing(c.function);
        EXPECT_EQ(registry_.Clean(), 0);
        EXPECT_TRUE(Stored().empty());
    }
}

// A value that cannot go ends Clean there, after every sub-key: the values before it are gone,
// it and the later ones stay.
TEST_F(CleanTest, ValueThatCannotGoStopsClean) {
    AddRootContents(scratch_.key());
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    FailOnce();
    interposer_->FailCall("RegDeleteValueW", 2, ERROR_ACCESS_DENIED);

    EXPECT_EQ(registry_.Clean(), ERR_ACCESS_DENIED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    const Contents after = Stored();
    EXPECT_EQ(after, ValuesOf(after)) << "every sub-key is gone";
    const std::vector<std::string> deleted = NamesOf(*interposer_, "RegDeleteValueW");
    ASSERT_EQ(deleted.size(), 2u);
    Contents expected = ValuesOf(before);
    expected.erase(":" + deleted[0]);
    EXPECT_EQ(after, expected) << "exactly the first value is gone";
    EXPECT_TRUE(after.contains(":" + deleted[1]));
    EXPECT_EQ(DetailsOf(*interposer_, "RegEnumValueW"), (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    ExpectNothingLeft();

    interposer_->StopFailing("RegDeleteValueW");
    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_TRUE(Stored().empty());
}

// Fewer entries than counted end a loop with ERROR_NO_MORE_ITEMS, which Clean reports.
TEST_F(CleanTest, EntriesFewerThanCountedEndCleanAsNotFound) {
    struct Case {
        const char* name;
        const char* function;  // its first call reports no more items; null: none
        DWORD extraSubKeys;    // added to the counts the module reads
        DWORD extraValues;
        std::initializer_list<std::string> removed;
        bool valuesGone;
    };
    const Case cases[] = {
        {"no sub-key where one was counted", "RegEnumKeyExW", 0, 0, {}, false},
        {"no value where one was counted", "RegEnumValueW", 0, 0, {"k1", "k2", "k3"}, false},
        {"one sub-key fewer than counted", nullptr, 1, 0, {"k1", "k2", "k3"}, false},
        {"one value fewer than counted", nullptr, 0, 1, {"k1", "k2", "k3"}, true},
    };
    ASSERT_EQ(MakeReady(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddRootContents(scratch_.key());
        const Contents before = Stored();
        FailOnce();
        if (c.function != nullptr) {
            interposer_->FailCall(c.function, 1, ERROR_NO_MORE_ITEMS);
        }
        {
            InflatedCounts more(module_, c.extraSubKeys, c.extraValues);
            EXPECT_EQ(registry_.Clean(), ERR_KEY_NOT_FOUND);
        }
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_NO_MORE_ITEMS));
        Contents expected = Without(before, c.removed);
        if (c.valuesGone) {
            expected = Without(expected, {""});
        }
        EXPECT_EQ(Stored(), expected);
        ExpectNothingLeft();

        EXPECT_EQ(registry_.Clean(), 0);
        EXPECT_TRUE(Stored().empty());
    }
}

// A value made while Clean runs, with a longer name than the buffer sized by the count query
// holds, is read into a block for the longest name the registry holds and goes like the others.
TEST_F(CleanTest, AValueWithALongerNameMadeDuringCleanGoesToo) {
    PutDword(scratch_.key(), "b", 1);
    ASSERT_EQ(MakeReady(), 0);
    // Sorts before "b" and has more than the 259 characters read inline.
    const std::string longer(300, 'a');
    BeforeFirstEnumeration change(module_, [&] {
        PutDword(scratch_.key(), longer, 2);
        EXPECT_EQ(RegDeleteValueA(scratch_.key(), "b"), ERROR_SUCCESS);
    });
    FailOnce();
    const uint64_t from = host_.heap().Allocations();

    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_TRUE(change.ran());
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(probe_.RequestSizes(from), std::vector<uint32_t>{2 * 32768})
        << "one block for the longest name";
    EXPECT_TRUE(Stored().empty());
    ExpectNothingLeft();
}

// Every entry goes, whatever its name holds: sub-keys and values named without a form in the
// code page (中, 日本), with only a best fit (Łódź) and with an exact form (Grüße), each named in
// UTF-16 to the call that removes it.
TEST_F(CleanTest, EntriesNamedOutsideTheCodePageGoToo) {
    const std::wstring cjk = L"\u4e2d", japan = L"\u65e5\u672c", polish = L"\u0141\u00f3d\u017a";
    const std::wstring latin = L"Gr\u00fc\u00dfe";
    for (const std::wstring& path : {cjk + L"\\" + japan, polish, latin, std::wstring(L"Lodz")}) {
        CreateWideKey(scratch_.key(), path);
    }
    for (const std::wstring& name : {cjk, polish, latin, std::wstring(L"Lodz")}) {
        PutWideNamedDword(scratch_.key(), name, 1);
    }
    ASSERT_EQ(MakeReady(), 0);
    FailOnce();

    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(WideSubKeyNames(scratch_.key()), std::vector<std::wstring>{});
    EXPECT_EQ(WideValueNames(scratch_.key()), std::vector<std::wstring>{});
    std::vector<std::string> keys = DeletedKeys(*interposer_, "RegDeleteKeyW");
    std::vector<std::string> values = NamesOf(*interposer_, "RegDeleteValueW");
    std::sort(keys.begin(), keys.end());
    std::sort(values.begin(), values.end());
    std::vector<std::string> expectedKeys = {Utf8(cjk), Utf8(japan), Utf8(polish), Utf8(latin),
                                             "Lodz"};
    std::vector<std::string> expectedValues = {Utf8(cjk), Utf8(polish), Utf8(latin), "Lodz"};
    std::sort(expectedKeys.begin(), expectedKeys.end());
    std::sort(expectedValues.begin(), expectedValues.end());
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(values, expectedValues);
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    ExpectNothingLeft();
}

TEST_F(CleanTest, CleanFlagEmptiesTheRootOnBecomingReady) {
    AddRootContents(scratch_.key());
    EXPECT_EQ(MakeReady(true, 1), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch_.path()));
    uint32_t count = UNTOUCHED;
    EXPECT_EQ(registry_.GetKeyCount(&count, nullptr), 0) << "the object works on its root";
    EXPECT_EQ(count, 0u);
    ExpectNothingLeft();
}

TEST_F(CleanTest, CleanFlagOnAReadOnlyObjectIsRefusedOnBecomingReady) {
    AddRootContents(scratch_.key());
    const Contents before = Stored();
    EXPECT_EQ(MakeReady(false, 1), ERR_READ_ONLY);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Stored(), before);
    for (const CallRecord& call : readyLog_) {
        for (std::string_view function : {"RegDeleteKeyA", "RegDeleteValueA", "RegEnumKeyExA",
                                          "RegEnumValueA", "RegQueryInfoKeyA"}) {
            EXPECT_NE(call.function, function);
            EXPECT_NE(call.function, WideFormOf(function));
        }
    }
    ExpectNothingLeft();
}

// On the 9x family, whose registry is ANSI itself, every sub-key goes with one RegDeleteKeyA
// call and every value with RegDeleteValueA, named by the ANSI functions; Wine's registry still
// refuses a key that has sub-keys.
TEST_F(CleanTest, NineXFamilyDeletesEachSubKeyWithOneCall) {
    for (const char* path : {"k1", "k2", "k3"}) {
        AddKey(scratch_.key(), path);
    }
    PutDword(scratch_.key(), "v", 1);
    ASSERT_EQ(MakeReady(), 0);
    interposer_->SetVersion(NINE_X_VERSION);
    FailOnce();

    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(NamesOf(*interposer_, "RegDeleteKeyA"), (std::vector<std::string>{"k1", "k2", "k3"}));
    for (const CallRecord& call : CallsOf(*interposer_, "RegDeleteKeyA")) {
        EXPECT_EQ(call.key, root_);
    }
    EXPECT_EQ(interposer_->Calls("RegOpenKeyExA"), 0u);
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 1u);
    EXPECT_EQ(DetailsOf(*interposer_, "RegEnumKeyExA"), std::vector<uint64_t>(3, 0));
    EXPECT_EQ(DetailsOf(*interposer_, "RegEnumValueA"), std::vector<uint64_t>{0});
    EXPECT_EQ(NamesOf(*interposer_, "RegDeleteValueA"), std::vector<std::string>{"v"});
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'W'), std::vector<std::string>{});
    EXPECT_EQ(interposer_->Calls("GetVersion"), 1u);

    AddRootContents(scratch_.key());
    const Contents before = Stored();
    FailOnce();
    EXPECT_EQ(registry_.Clean(), ERR_ACCESS_DENIED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(NamesOf(*interposer_, "RegDeleteKeyA"), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(Stored(), Without(before, {"k1"}));
    ExpectNothingLeft();
}

TEST_F(Wow64DeleteTest, CleanInAWow64ProcessDeletesEveryKeyInTheObjectsView) {
    StartAs(true);
    AddKey(scratch_.key(), "k1\\inner");
    AddKey(scratch_.key(), "k2");
    PutDword(scratch_.key(), "v", 1);
    ASSERT_EQ(MakeReady(true, 0, KEY_WOW64_32KEY), 0);

    EXPECT_EQ(registry_.Clean(), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(DetailsOf(*interposer_, "RegOpenKeyExW"),
              std::vector<uint64_t>(3, KEY_ALL_ACCESS | KEY_WOW64_32KEY));
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyExW"),
              (std::vector<std::string>{"inner", "k1", "k2"}));
    EXPECT_EQ(DetailsOf(*interposer_, "RegDeleteKeyExW"),
              std::vector<uint64_t>(3, KEY_WOW64_32KEY));
    EXPECT_EQ(NamesOf(*interposer_, "RegDeleteValueW"), std::vector<std::string>{"v"});
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 0u);
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    ExpectNothingLeft();
}

}  // namespace
}  // namespace win32_reg::test
