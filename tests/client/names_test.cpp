// NameRange: the names of a key's sub-keys and values walked with range-for, as the wide API
// lists them; an empty key; a name without an ANSI form, which ends the walk; entries that go
// while the walk is under way.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/client_fixture.h"
#include "frame/status.h"
#include "support/wide_names.h"

namespace win32_reg::test {
namespace {

using tessel::reg::Key;
using tessel::reg::NameRange;
using tessel::reg::Registry;

using Kind = NameRange::Kind;

using NamesTest = ClientTest;

NameRange NamesOf(const Key& key, Kind kind) {
    return kind == Kind::SubKeys ? key.SubKeyNames() : key.ValueNames();
}

std::vector<std::wstring> WideNamesOf(HKEY key, Kind kind) {
    return kind == Kind::SubKeys ? WideSubKeyNames(key) : WideValueNames(key);
}

const char* KindName(Kind kind) {
    return kind == Kind::SubKeys ? "sub-keys" : "values";
}

// The names as the walk gives them, widened for comparison with the wide listing.
std::vector<std::wstring> Walk(NameRange& names) {
    std::vector<std::wstring> walked;
    for (const std::string& name : names) {
        walked.push_back(WideOfAnsi(name));
    }
    return walked;
}

// Entries named in the code page, one as long as a key name may be, and the default value.
void PutNamesOfTheCodePage(HKEY key) {
    const std::wstring longest(255, L'\u00e9');
    for (const std::wstring& name :
         {std::wstring(L"alpha"), std::wstring(L"Gr\u00f6\u00dfe"), std::wstring(L"\u20ac"),
          longest, std::wstring(L"Z\u00e4hler")}) {
        CreateWideKey(key, name);
        PutWideNamedDword(key, name, 1);
    }
    PutWideNamedText(key, L"", L"default");
}

TEST_F(NamesTest, WalkGivesTheWideListing) {
    PutNamesOfTheCodePage(scratch_.key());
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        SCOPED_TRACE(KindName(kind));
        NameRange names = NamesOf(registry.Root(), kind);
        const std::vector<std::wstring> walked = Walk(names);
        EXPECT_FALSE(names.error().has_value()) << names.error()->Message();
        EXPECT_EQ(walked, WideNamesOf(scratch_.key(), kind));
        EXPECT_EQ(walked.size(), kind == Kind::SubKeys ? 5u : 6u);
    }
    // A key below the root, by its own Key.
    auto sub = registry.Root().Open(SIZE_NAME);
    ASSERT_TRUE(Succeeded(sub));
    NameRange none = sub->SubKeyNames();
    EXPECT_EQ(none.begin(), none.end());
    EXPECT_FALSE(none.error().has_value());
}

TEST_F(NamesTest, EmptyKeyGivesNothingAndNoError) {
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        SCOPED_TRACE(KindName(kind));
        NameRange names = NamesOf(registry.Root(), kind);
        EXPECT_TRUE(Walk(names).empty());
        EXPECT_FALSE(names.error().has_value());
    }
}

// A name the code page has no form for cannot be handed out: the walk stops there with the
// module's error, after the names listed before it and never with a best fit.
TEST_F(NamesTest, NameWithoutAnAnsiFormStopsTheWalk) {
    for (const wchar_t* name : {L"alpha", L"\u0141\u00f3d\u017a", L"\u20ac", L"\u4e2d"}) {
        CreateWideKey(scratch_.key(), name);
        PutWideNamedDword(scratch_.key(), name, 1);
    }
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        SCOPED_TRACE(KindName(kind));
        const std::vector<std::wstring> listed = WideNamesOf(scratch_.key(), kind);
        const auto foreign = std::find_if(listed.begin(), listed.end(), [](const auto& name) {
            return !AnsiOf(name).has_value();
        });
        ASSERT_NE(foreign, listed.end());
        NameRange names = NamesOf(registry.Root(), kind);
        EXPECT_EQ(Walk(names), std::vector<std::wstring>(listed.begin(), foreign));
        ASSERT_TRUE(names.error().has_value());
        EXPECT_EQ(names.error()->status, ERR_UNEXPECTED) << names.error()->Message();
        EXPECT_EQ(names.error()->winError, static_cast<uint32_t>(ERROR_NO_UNICODE_TRANSLATION));
    }
}

// The count is taken as the walk begins: an entry removed behind the module's back ends the
// walk early with an error, each name given being one the key held, once.
TEST_F(NamesTest, EntryRemovedDuringTheWalkEndsItWithAnError) {
    for (const wchar_t* name : {L"V0", L"V1", L"V\u00e9", L"V3", L"V4"}) {
        CreateWideKey(scratch_.key(), name);
        PutWideNamedDword(scratch_.key(), name, 1);
    }
    Registry registry = OpenScratch({.readOnly = true});
    ASSERT_TRUE(registry);
    for (Kind kind : {Kind::SubKeys, Kind::Values}) {
        for (bool first : {true, false}) {
            SCOPED_TRACE(std::string(KindName(kind)) + (first ? ", first removed" : ", last"));
            const std::vector<std::wstring> listed = WideNamesOf(scratch_.key(), kind);
            ASSERT_GE(listed.size(), 3u);
            const std::wstring removed = first ? listed.front() : listed.back();
            NameRange names = NamesOf(registry.Root(), kind);
            std::vector<std::wstring> walked;
            for (const std::string& name : names) {
                if (walked.empty()) {
                    const LONG result = kind == Kind::SubKeys
                                            ? RegDeleteKeyW(scratch_.key(), removed.c_str())
                                            : RegDeleteValueW(scratch_.key(), removed.c_str());
                    ASSERT_EQ(result, ERROR_SUCCESS);
                }
                walked.push_back(WideOfAnsi(name));
            }
            ASSERT_TRUE(names.error().has_value());
            EXPECT_LT(names.error()->status, 0);
            EXPECT_EQ(names.error()->winError, static_cast<uint32_t>(ERROR_NO_MORE_ITEMS))
                << names.error()->Message();
            EXPECT_EQ(walked.size(), listed.size() - 1);
            const std::set<std::wstring> distinct(walked.begin(), walked.end());
            EXPECT_EQ(distinct.size(), walked.size());
            for (const std::wstring& name : walked) {
                EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
                    << Utf8(name);
            }
            if (!first) {
                EXPECT_EQ(walked, std::vector<std::wstring>(listed.begin(), listed.end() - 1));
            }
            // Put it back for the next case.
            if (kind == Kind::SubKeys) {
                CreateWideKey(scratch_.key(), removed);
            } else {
                PutWideNamedDword(scratch_.key(), removed, 1);
            }
        }
    }
}

}  // namespace
}  // namespace win32_reg::test
