// Deleting keys: refusals on a read-only object and on a predefined hive, DeleteKey's walk of a
// tree on the NT family, which names every key in UTF-16 (name buffers, names outside the code
// page, failures in the middle, entries fewer than counted), DeleteKeyByIndex, the single ANSI
// call of the 9x family, and the views of a WOW64 process.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/module_fixture.h"
#include "support/registry_tree.h"
#include "support/read_values.h"
#include "support/reg_tool.h"
#include "support/value_fixture.h"
#include "support/wide_names.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;
using tessel::Status;

const HKEY UNTOUCHED_KEY = KeyValue(UNTOUCHED);

// The tree of the walk tests, every key with two values:
//   top\a\a1\deep, top\a\a2, top\b\b1, top\c
// The registry lists sub-keys in name order, so the walk opens top, a, a1, deep, a2, b, b1, c;
// enumerates top(a), a(a1), a1(deep), a(a2), top(b), b(b1), top(c); and deletes deep, a1, a2,
// a, b1, b, c, top.
void AddWalkTree(HKEY parent) {
    for (const char* path : {"top", "top\\a\\a1\\deep", "top\\a", "top\\a\\a1", "top\\a\\a2",
                             "top\\b\\b1", "top\\b", "top\\c"}) {
        AddKey(parent, path);
    }
}

TEST_F(DeleteTest, ReadOnlyObjectRefusesEveryDeletionBeforeAnyCall) {
    AddKey(scratch_.key(), "leaf");
    AddKey(scratch_.key(), "tree\\below");
    PutDword(scratch_.key(), "value", 7);
    PutAnsiText(scratch_.key(), "", "default");
    ASSERT_EQ(MakeReady(false), 0);
    const Contents before = Stored();

    struct Case {
        const char* name;
        Status (*call)(const RegistryObject& registry, HKEY root);
    };
    const Case cases[] = {
        {"DeleteKey, leaf",
         [](const RegistryObject& r, HKEY) { return r.DeleteKey(nullptr, "leaf"); }},
        {"DeleteKey, tree",
         [](const RegistryObject& r, HKEY) { return r.DeleteKey(nullptr, "tree"); }},
        {"DeleteKey, the root's handle",
         [](const RegistryObject& r, HKEY root) { return r.DeleteKey(root, "leaf"); }},
        {"DeleteKey, null name",
         [](const RegistryObject& r, HKEY) { return r.DeleteKey(nullptr, nullptr); }},
        {"DeleteKey, zero-extended hive",
         [](const RegistryObject& r, HKEY) { return r.DeleteKey(KeyValue(0x80000001u), "x"); }},
        {"DeleteKeyByIndex",
         [](const RegistryObject& r, HKEY) { return r.DeleteKeyByIndex(nullptr, 0); }},
        {"DeleteKeyByIndex past the end",
         [](const RegistryObject& r, HKEY) { return r.DeleteKeyByIndex(nullptr, 50); }},
        {"DeleteValue",
         [](const RegistryObject& r, HKEY) { return r.DeleteValue(nullptr, "value"); }},
        {"DeleteValue, default value",
         [](const RegistryObject& r, HKEY) { return r.DeleteValue(nullptr, nullptr); }},
        {"DeleteValue, missing",
         [](const RegistryObject& r, HKEY) { return r.DeleteValue(nullptr, "missing"); }},
        {"DeleteValueByIndex",
         [](const RegistryObject& r, HKEY) { return r.DeleteValueByIndex(nullptr, 0); }},
        {"Clean", [](const RegistryObject& r, HKEY) { return r.Clean(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailOnce();
        EXPECT_EQ(c.call(registry_, root_), ERR_READ_ONLY);
        EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(Stored(), before);
    }
    ExpectNothingLeft();
}

TEST_F(DeleteTest, MissingSubKeyIsNotFoundAndNothingIsDeleted) {
    AddKey(scratch_.key(), "present\\child");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    for (const char* name : {"missing", "present\\missing", "missing\\deeper"}) {
        SCOPED_TRACE(name);
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.DeleteKey(nullptr, name), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        // The caller's name in UTF-16, converted from the ANSI code page, then one open.
        EXPECT_EQ(DetailsOf(*interposer_, "MultiByteToWideChar"), std::vector<uint64_t>{CP_ACP});
        EXPECT_EQ(NamesOf(*interposer_, "RegOpenKeyExW"), std::vector<std::string>{name});
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'W').size(), 1u) << interposer_->LogText();
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
        EXPECT_EQ(Stored(), before);
        ExpectNothingLeft();
    }
}

TEST_F(DeleteTest, ThreeLevelTreeGoesWholeBottomUpAndItsNeighboursStay) {
    for (const char* path : {"top", "top\\a", "top\\a\\b", "top\\a\\b\\c", "top\\a2", "sibling",
                             "sibling\\child", "topper"}) {
        AddKey(scratch_.key(), path);
    }
    PutDword(scratch_.key(), "top", 3);  // a value of the parent named like the key
    PutAnsiText(scratch_.key(), "", "default");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    FailOnce();

    EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Stored(), Without(before, {"top"}));
    EXPECT_TRUE(Stored().contains(":top"));
    EXPECT_TRUE(Stored().contains("topper:x"));

    // Each key is opened with full access, counted, emptied through index 0 and deleted after
    // everything below it, all in UTF-16.
    EXPECT_EQ(NamesOf(*interposer_, "RegOpenKeyExW"),
              (std::vector<std::string>{"top", "a", "b", "c", "a2"}));
    EXPECT_EQ(DetailsOf(*interposer_, "RegOpenKeyExW"), std::vector<uint64_t>(5, KEY_ALL_ACCESS));
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyW"), 5u);
    EXPECT_EQ(DetailsOf(*interposer_, "RegEnumKeyExW"), std::vector<uint64_t>(4, 0));
    EXPECT_EQ(interposer_->Calls("RegCloseKey"), 5u);
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"),
              (std::vector<std::string>{"c", "b", "a", "a2", "top"}));
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    const std::vector<CallRecord>& log = interposer_->Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].function, "RegDeleteKeyW") << "the key itself goes last";
    EXPECT_EQ(log.back().function, "RegCloseKey") << "through its own handle, closed after";
    EXPECT_EQ(log.back().key, log[log.size() - 2].key);
    ExpectNothingLeft();

    const RegToolResult gone = RunRegTool("query \"HKCU\\" + scratch_.path() + "\\top\"");
    EXPECT_NE(gone.exitCode, 0) << gone.output;
    const RegToolResult kept = RunRegTool("query \"HKCU\\" + scratch_.path() + "\\sibling\" /s");
    EXPECT_EQ(kept.exitCode, 0) << kept.output;
    EXPECT_NE(kept.output.find("sibling\\child"), std::string::npos) << kept.output;
}

// Each key's sub-key names are read in UTF-16 into a buffer of the longest name plus one unit:
// inline up to 50 units, a block of exactly that many units (two bytes each) from the host
// heap beyond. The caller's name is converted to UTF-16 inline up to 49 characters, into a
// block of its characters and the terminator beyond.
TEST_F(DeleteTest, LongSubKeyNamesAtAnyLevelTakeAHeapBlockOfTheLongestNamePlusOne) {
    const std::string a49(49, 'a'), b49(49, 'b'), c49(49, 'c');
    const std::string a50(50, 'a'), b60(60, 'b'), c50(50, 'c'), c60(60, 'c'), q55(55, 'q');
    struct Case {
        const char* name;
        std::string top;
        std::vector<std::string> keys;  // below top
        std::vector<uint32_t> sizes;    // the allocations asked for in bytes, top down
    };
    const Case cases[] = {
        {"49 at every level", "top", {a49, a49 + "\\" + b49, a49 + "\\" + b49 + "\\" + c49}, {}},
        {"50 one level down", "top", {a50, a50 + "\\b"}, {102}},
        {"60 two levels down", "top", {"a", "a\\" + b60, "a\\" + b60 + "\\c"}, {122}},
        {"60 three levels down", "top", {"a", "a\\b", "a\\b\\" + c60}, {122}},
        {"50, 60 and 50",
         "top",
         {a50, a50 + "\\" + b60, a50 + "\\" + b60 + "\\" + c50},
         {102, 122, 102}},
        {"the longest of siblings", "top", {"s", q55, q55 + "\\" + a49, "t"}, {112}},
        {"a name of 49 characters of the key itself", std::string(49, 't'), {"a", "a\\b"}, {}},
        {"a name of 50 characters of the key itself", std::string(50, 't'), {"a", "a\\b"}, {102}},
        {"a name of 60 characters of the key itself", std::string(60, 't'), {"a", "a\\b"}, {122}},
    };
    AddKey(scratch_.key(), "keep");
    ASSERT_EQ(MakeReady(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddKey(scratch_.key(), c.top);
        for (const std::string& key : c.keys) {
            AddKey(scratch_.key(), c.top + "\\" + key);
        }
        const Contents before = Stored();
        FailOnce();
        const uint64_t from = host_.heap().Allocations();

        EXPECT_EQ(registry_.DeleteKey(nullptr, c.top.c_str()), 0);
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(probe_.RequestSizes(from), c.sizes);
        const std::vector<std::string> deleted = DeletedKeys(*interposer_, "RegDeleteKeyW");
        EXPECT_EQ(deleted.size(), c.keys.size() + 1);
        EXPECT_TRUE(!deleted.empty() && deleted.back() == c.top) << "the key itself goes last";
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
        EXPECT_EQ(Stored(), Without(before, {c.top}));
        ExpectNothingLeft();
    }
    EXPECT_EQ(Stored(), (Contents{"keep", "keep:x", "keep:y"}));
}

TEST_F(DeleteTest, CallersKeyAsParentStaysOpenAndUsable) {
    AddKey(scratch_.key(), "parent\\child\\grandchild");
    AddKey(scratch_.key(), "parent\\other");
    AddKey(scratch_.key(), "beside");
    ASSERT_EQ(MakeReady(), 0);
    HKEY parent = UNTOUCHED_KEY;
    ASSERT_EQ(registry_.OpenKey(&parent, nullptr, "parent", 0), 0);
    ASSERT_NE(parent, UNTOUCHED_KEY);
    std::vector<HKEY> open = baseline_;
    open.push_back(parent);
    Contents before = Stored();
    interposer_->ResetCounts();

    EXPECT_EQ(registry_.DeleteKey(parent, "child"), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Stored(), Without(before, {"parent\\child"}));
    const std::vector<CallRecord> opens = CallsOf(*interposer_, "RegOpenKeyExW");
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens.front().key, parent) << "the walk starts below the caller's key";
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"),
              (std::vector<std::string>{"grandchild", "child"}))
        << "and deletes the sub-key it opened there";
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "RegCloseKey") {
            EXPECT_NE(call.key, parent) << "the caller's key is not closed";
        }
    }
    EXPECT_EQ(interposer_->OpenKeys(), open);

    // The caller's key still works, through the object and directly.
    uint32_t count = UNTOUCHED;
    EXPECT_EQ(registry_.GetKeyCount(&count, parent), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(registry_.DeleteKey(parent, "other"), 0);
    EXPECT_EQ(SubKeyCount(parent), 0u);
    PutDword(parent, "after", 1);
    EXPECT_EQ(registry_.CloseKey(parent), 0);
    EXPECT_TRUE(Stored().contains("parent:after"));

    // The root key's own handle and a sign-extended hive serve as parents too.
    before = Stored();
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.DeleteKey(root_, "parent"), 0);
    EXPECT_EQ(Stored(), Without(before, {"parent"}));
    EXPECT_EQ(registry_.GetKeyCount(&count, nullptr), 0);
    EXPECT_EQ(count, 1u) << "the root key is still open";
    const std::string path = scratch_.path() + "\\beside";
    EXPECT_EQ(registry_.DeleteKey(HKEY_CURRENT_USER, path.c_str()), 0);
    EXPECT_TRUE(Stored().empty());
    ExpectNothingLeft();
}

// With the root key open, a predefined hive's number without its sign extension stands for no
// key: every method refuses it before the registry sees it.
TEST_F(DeleteTest, ZeroExtendedHiveIsRefusedWhileTheRootIsOpen) {
    AddKey(scratch_.key(), "victim");
    PutDword(scratch_.key(), "value", 1);
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    // Passed on as HKEY_CURRENT_USER, this path would name the victim.
    const std::string victim = scratch_.path() + "\\victim";
    for (uint64_t hive : {0x80000000u, 0x80000001u, 0x80000006u}) {
        SCOPED_TRACE(std::to_string(hive));
        const HKEY key = KeyValue(hive);
        FailOnce();
        EXPECT_EQ(registry_.DeleteKey(key, victim.c_str()), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry_.DeleteKeyByIndex(key, 0), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry_.DeleteValue(key, "value"), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(registry_.DeleteValueByIndex(key, 0), ERR_KEY_NOT_FOUND);
        EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(Stored(), before);
    }
}

TEST_F(DeleteTest, NullSubKeyNameIsRefusedWithoutAnyRegistryCall) {
    AddKey(scratch_.key(), "a\\b");
    PutDword(scratch_.key(), "value", 1);
    ASSERT_EQ(MakeReady(), 0);
    HKEY child = nullptr;
    ASSERT_EQ(registry_.OpenKey(&child, nullptr, "a", 0), 0);
    const Contents before = Stored();
    for (HKEY key : {HKEY{nullptr}, child}) {
        SCOPED_TRACE(key == nullptr ? "the root" : "a caller's key");
        FailOnce();
        EXPECT_EQ(registry_.DeleteKey(key, nullptr), ERR_BAD_PARAMETER);
        EXPECT_TRUE(interposer_->Log().empty()) << interposer_->LogText();
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(Stored(), before);
    }
    EXPECT_EQ(registry_.CloseKey(child), 0);
    ExpectNothingLeft();
}

// The walk names every key in UTF-16, so a tree goes whole whatever its keys are named: names
// without a form in the code page (中, 日本), with only a best fit (Łódź, beside a key that is
// its best fit, Lodz, which stays), and with an exact form (Grüße). The caller's name is
// converted from the code page: "Gr\xfc\xdf" "e" names Grüße.
TEST_F(DeleteTest, KeysNamedOutsideTheCodePageGoWithTheirTree) {
    ASSERT_EQ(GetACP(), TEST_CODE_PAGE);
    const std::wstring cjk = L"\u4e2d", japan = L"\u65e5\u672c", polish = L"\u0141\u00f3d\u017a";
    const std::wstring latin = L"Gr\u00fc\u00dfe";
    for (const std::wstring& path :
         {L"top\\" + cjk + L"\\" + japan, L"top\\" + polish + L"\\x", L"top\\" + latin,
          latin + L"\\" + cjk, std::wstring(L"Lodz")}) {
        CreateWideKey(scratch_.key(), path);
    }
    PutWideNamedDword(scratch_.key(), polish, 1);
    ASSERT_EQ(MakeReady(), 0);

    struct Case {
        const char* name;  // the caller's ANSI name
        std::wstring wide;
        std::vector<std::string> opened;  // UTF-8, in the walk's order
        std::vector<std::string> deleted;
    };
    std::vector<std::wstring> topOrder;
    {
        HKEY top = nullptr;
        ASSERT_EQ(RegOpenKeyExW(scratch_.key(), L"top", 0, KEY_READ, &top), ERROR_SUCCESS);
        topOrder = WideSubKeyNames(top);
        RegCloseKey(top);
    }
    ASSERT_EQ(topOrder.size(), 3u);
    std::vector<std::string> opened = {"top"};
    std::vector<std::string> deleted;
    for (const std::wstring& child : topOrder) {
        const std::wstring below = child == cjk ? japan : child == polish ? L"x" : L"";
        opened.push_back(Utf8(child));
        if (!below.empty()) {
            opened.push_back(Utf8(below));
            deleted.push_back(Utf8(below));
        }
        deleted.push_back(Utf8(child));
    }
    deleted.push_back("top");
    const Case cases[] = {
        {"top", L"top", opened, deleted},
        {"Gr\xfc\xdf"
         "e",
         latin,
         {Utf8(latin), Utf8(cjk)},
         {Utf8(cjk), Utf8(latin)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.wide));
        FailOnce();
        EXPECT_EQ(registry_.DeleteKey(nullptr, c.name), 0);
        EXPECT_EQ(LastError(), 0u);
        EXPECT_FALSE(WideKeyExists(scratch_.key(), c.wide));
        EXPECT_EQ(NamesOf(*interposer_, "RegOpenKeyExW"), c.opened);
        EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"), c.deleted);
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
        ExpectNothingLeft();
    }
    // What was beside the trees stays: the best fit of Łódź, and the value named Łódź.
    EXPECT_EQ(WideSubKeyNames(scratch_.key()), std::vector<std::wstring>{L"Lodz"});
    EXPECT_EQ(WideValueNames(scratch_.key()), std::vector<std::wstring>{polish});
}

// The caller's name reaches the walk through its UTF-16 form: a conversion that fails, or a
// block for a long name that cannot be had, ends the call before any registry call, with
// nothing deleted.
TEST_F(DeleteTest, AFailedConversionOfTheNameDeletesNothing) {
    const std::string long50(50, 'n');
    AddKey(scratch_.key(), "top\\a");
    AddKey(scratch_.key(), long50 + "\\a");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    struct Case {
        const char* what;
        std::string name;
        LONG code;  // the conversion fails with it; 0: the allocation fails
        Status status;
        uint32_t lastWinError;
    };
    const Case cases[] = {
        {"conversion refused", "top", ERROR_NO_UNICODE_TRANSLATION, ERR_UNEXPECTED,
         ERROR_NO_UNICODE_TRANSLATION},
        {"conversion of bad parameters", "top", ERROR_INVALID_PARAMETER, ERR_BAD_PARAMETER,
         ERROR_INVALID_PARAMETER},
        {"a block for a name of 50 characters", long50, 0, ERR_NO_MEMORY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FailOnce();
        const uint64_t from = host_.heap().Allocations();
        if (c.code != 0) {
            interposer_->FailCall("MultiByteToWideChar", 1, c.code);
        } else {
            probe_.FailAllocationAfter(1);
        }
        EXPECT_EQ(registry_.DeleteKey(nullptr, c.name.c_str()), c.status);
        probe_.FailAllocationAfter(0);
        EXPECT_EQ(LastError(), c.lastWinError);
        EXPECT_EQ(probe_.RequestSizes(from),
                  c.code != 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{102});
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'W'), std::vector<std::string>{});
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
        EXPECT_EQ(Stored(), before);
        ExpectNothingLeft();
    }
    EXPECT_EQ(registry_.DeleteKey(nullptr, long50.c_str()), 0) << "the next call works";
    EXPECT_EQ(Stored(), Without(before, {long50}));
}

// The registry never deletes a predefined hive, and the walk of the empty name on one would
// empty the whole hive before the registry refused to delete the hive itself: the empty name on
// a hive is refused before any registry call, on both families, whether the hive comes
// sign-extended, with zero upper bits on an object without a root key, or as the root key that
// SetRootKey gave the object. (The deleting functions are failed throughout, so that no hive of
// the prefix could lose anything should the refusal not hold.)
TEST_F(DeleteTest, EmptyNameOnAPredefinedHiveIsRefusedBeforeAnyCall) {
    AddKey(scratch_.key(), "child");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    for (const char* shielded : {"RegOpenKeyExW", "RegDeleteKeyW", "RegDeleteKeyA"}) {
        interposer_->FailAll(shielded, ERROR_ACCESS_DENIED);
    }
    auto [created, bare] = RegistryObject::Create(host_);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(bare.SetReadOnly(false), 0);
    auto [createdOnHive, onHive] = RegistryObject::Create(host_);
    ASSERT_EQ(createdOnHive, 0);
    ASSERT_EQ(onHive.SetReadOnly(false), 0);
    // The hive's own name cannot be queried, but the object takes it as its root key.
    EXPECT_EQ(onHive.SetRootKey(HKEY_CURRENT_USER, 0), ERR_UNEXPECTED);
    ASSERT_EQ(onHive.RootHandle().value, HKEY_CURRENT_USER);

    struct Case {
        std::string what;
        const RegistryObject* object;
        HKEY key;
    };
    std::vector<Case> cases;
    for (uint32_t hive = 0x80000000u; hive <= 0x80000006u; ++hive) {
        const HKEY signExtended = KeyValue(0xFFFFFFFF00000000ull | hive);
        cases.push_back({"sign-extended " + std::to_string(hive), &registry_, signExtended});
        cases.push_back(
            {"sign-extended without a root key " + std::to_string(hive), &bare, signExtended});
        cases.push_back(
            {"zero-extended without a root key " + std::to_string(hive), &bare, KeyValue(hive)});
    }
    cases.push_back({"the root key HKEY_CURRENT_USER", &onHive, nullptr});
    cases.push_back({"HKEY_CURRENT_USER itself beside that root", &onHive, HKEY_CURRENT_USER});
    for (const bool nineX : {false, true}) {
        interposer_->SetVersion(nineX ? NINE_X_VERSION : GetVersion());
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nineX ? "9x family, " : "NT family, ") + c.what);
            FailOnce();
            EXPECT_EQ(c.object->DeleteKey(c.key, ""), ERR_BAD_PARAMETER);
            EXPECT_EQ(LastWinError(*c.object), 0u);
            for (const CallRecord& call : interposer_->Log()) {
                EXPECT_FALSE(call.function.starts_with("Reg")) << Describe(call);
                EXPECT_NE(call.function, "MultiByteToWideChar") << "refused before the conversion";
            }
        }
    }
    interposer_->SetVersion(GetVersion());
    for (const char* shielded : {"RegOpenKeyExW", "RegDeleteKeyW", "RegDeleteKeyA"}) {
        interposer_->StopFailing(shielded);
    }
    EXPECT_EQ(Stored(), before);

    // The empty name on a key that is no hive removes that key with its tree.
    HKEY child = nullptr;
    ASSERT_EQ(registry_.OpenKey(&child, nullptr, "child", 0), 0);
    EXPECT_EQ(registry_.DeleteKey(child, ""), 0);
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"), std::vector<std::string>{""});
    EXPECT_EQ(registry_.CloseKey(child), 0);
    EXPECT_TRUE(Stored().empty());
    bare.Close();
    onHive.Close();
    ExpectNothingLeft();
}

// A failure below a key ends that key's walk; the key's own deletion is tried all the same and,
// when it fails too, the first failure is the result. Running out of sub-keys early is no
// failure. What went before the failure stays gone, the rest stays whole.
TEST_F(DeleteTest, FailureInTheMiddleOfTheWalkReturnsTheFirstFailure) {
    struct Case {
        const char* name;
        const char* function;
        uint32_t nth;
        LONG code;
        uint32_t lastWinError;
        Status status;
        std::initializer_list<std::string> removed;
        uint32_t times = 1;  // calls in a row that fail from the nth on
    };
    const Case cases[] = {
        {"open of a2 refused",
         "RegOpenKeyExW",
         5,
         ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED,
         {"top\\a\\a1"}},
        {"open of a2 not found",
         "RegOpenKeyExW",
         5,
         ERROR_FILE_NOT_FOUND,
         ERROR_FILE_NOT_FOUND,
         ERR_KEY_NOT_FOUND,
         {"top\\a\\a1"}},
        // "No more items" from below the enumeration is a failure like any other, not the
        // end of the sub-keys.
        {"open of a2 answers no more items",
         "RegOpenKeyExW",
         5,
         ERROR_NO_MORE_ITEMS,
         ERROR_NO_MORE_ITEMS,
         ERR_KEY_NOT_FOUND,
         {"top\\a\\a1"}},
        {"open of deep refused",
         "RegOpenKeyExW",
         4,
         ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED,
         {}},
        {"query of a2 fails",
         "RegQueryInfoKeyW",
         5,
         ERROR_INVALID_HANDLE,
         ERROR_INVALID_HANDLE,
         ERR_UNEXPECTED,
         {"top\\a\\a1"}},
        {"top's second enumeration fails",
         "RegEnumKeyExW",
         5,
         ERROR_INVALID_HANDLE,
         ERROR_INVALID_HANDLE,
         ERR_UNEXPECTED,
         {"top\\a"}},
        {"b's enumeration out of memory",
         "RegEnumKeyExW",
         6,
         ERROR_NOT_ENOUGH_MEMORY,
         ERROR_NOT_ENOUGH_MEMORY,
         ERR_NO_MEMORY,
         {"top\\a"}},
        // A name too long even for the buffer of the longest name is a failure too: nothing
        // is deleted by that name. (Once, it is read again into that buffer.)
        {"top's second enumeration finds a longer name twice",
         "RegEnumKeyExW",
         5,
         ERROR_MORE_DATA,
         ERROR_MORE_DATA,
         ERR_BUFFER_TOO_SMALL,
         {"top\\a"},
         2},
        {"top's second enumeration finds no more",
         "RegEnumKeyExW",
         5,
         ERROR_NO_MORE_ITEMS,
         ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED,
         {"top\\a"}},
        {"a1's deletion refused",
         "RegDeleteKeyW",
         2,
         ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED,
         ERR_ACCESS_DENIED,
         {"top\\a\\a1\\deep"}},
        {"a1's deletion answers no more items",
         "RegDeleteKeyW",
         2,
         ERROR_NO_MORE_ITEMS,
         ERROR_NO_MORE_ITEMS,
         ERR_KEY_NOT_FOUND,
         {"top\\a\\a1\\deep"}},
        {"a1's deletion fails",
         "RegDeleteKeyW",
         2,
         ERROR_INVALID_HANDLE,
         ERROR_INVALID_HANDLE,
         ERR_UNEXPECTED,
         {"top\\a\\a1\\deep"}},
        {"c's deletion fails",
         "RegDeleteKeyW",
         7,
         ERROR_INVALID_HANDLE,
         ERROR_INVALID_HANDLE,
         ERR_UNEXPECTED,
         {"top\\a", "top\\b"}},
    };
    AddKey(scratch_.key(), "beside");
    ASSERT_EQ(MakeReady(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddWalkTree(scratch_.key());
        const Contents before = Stored();
        FailOnce();
        for (uint32_t i = 0; i < c.times; ++i) {
            interposer_->FailCall(c.function, c.nth + i, c.code);
        }

        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), c.status);
        EXPECT_EQ(LastError(), c.lastWinError);
        EXPECT_EQ(Stored(), Without(before, c.removed));
        const std::vector<std::string> deleted = DeletedKeys(*interposer_, "RegDeleteKeyW");
        EXPECT_TRUE(!deleted.empty() && deleted.back() == "top")
            << "the key's own deletion was tried last";
        const std::vector<CallRecord>& log = interposer_->Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2].function, "RegDeleteKeyW");
        EXPECT_EQ(log.back().function, "RegCloseKey");
        ExpectNothingLeft();

        // Nothing of the failure stays with the object: the rest goes at the next call.
        interposer_->StopFailing(c.function);
        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
        EXPECT_EQ(Stored(), Without(before, {"top"}));
    }
}

TEST_F(DeleteTest, FailedNameBufferAllocationComesBackAsOutOfMemoryAndFreesEveryBlock) {
    const std::string q60(60, 'q'), r70(70, 'r');
    // top's names need 61 UTF-16 units (122 bytes), b1's 71 (142); a and its child come first.
    struct Case {
        const char* name;
        uint64_t failing;  // the allocation that fails
        std::vector<uint32_t> sizes;
        std::initializer_list<std::string> removed;
    };
    const Case cases[] = {
        {"two levels down, below a block of top's", 2, {122, 142}, {"top\\a"}},
        {"top's own", 1, {122}, {}},
    };
    ASSERT_EQ(MakeReady(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& path :
             {std::string("top\\a\\x"), "top\\" + q60 + "\\b1\\" + r70, "top\\" + q60 + "\\b1"}) {
            AddKey(scratch_.key(), path);
        }
        const Contents before = Stored();
        FailOnce();
        const uint64_t from = host_.heap().Allocations();
        probe_.FailAllocationAfter(c.failing);

        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), ERR_NO_MEMORY);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(probe_.RequestSizes(from), c.sizes);
        EXPECT_EQ(Stored(), Without(before, c.removed));
        ExpectNothingLeft();

        probe_.FailAllocationAfter(0);
        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
        EXPECT_TRUE(Stored().empty());
    }
}

TEST_F(DeleteTest, SubKeysFewerThanCountedEndEachWalkWithoutFailure) {
    AddWalkTree(scratch_.key());
    AddKey(scratch_.key(), "beside");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    {
        InflatedCounts oneMore(module_, 1, 0);
        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
    }
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Stored(), Without(before, {"top"}));
    // Every key's walk ended at a registry with no more sub-keys than it really had.
    uint32_t ended = 0;
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "RegEnumKeyExW" && call.result == ERROR_NO_MORE_ITEMS) {
            ++ended;
        }
    }
    EXPECT_EQ(ended, 8u) << interposer_->LogText();
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyW"), 8u);
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 8u);
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    ExpectNothingLeft();
}

// A failure below a key that then goes all the same is no failure of the deletion: here top's
// extra pass, after a has gone, fails instead of finding no more sub-keys.
TEST_F(DeleteTest, FailureBelowAKeyThatStillGoesIsNoFailure) {
    AddKey(scratch_.key(), "top\\a");
    AddKey(scratch_.key(), "beside");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    FailOnce();
    // Enumerations: top finds a, a's extra pass finds no more, top's extra pass fails.
    interposer_->FailCall("RegEnumKeyExW", 3, ERROR_INVALID_HANDLE);
    {
        InflatedCounts oneMore(module_, 1, 0);
        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
    }
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Stored(), Without(before, {"top"}));
    const std::vector<CallRecord> enumerations = CallsOf(*interposer_, "RegEnumKeyExW");
    ASSERT_EQ(enumerations.size(), 3u) << interposer_->LogText();
    EXPECT_EQ(enumerations[1].result, ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(enumerations[2].injected);
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"), (std::vector<std::string>{"a", "top"}));
    ExpectNothingLeft();
}

// The leaf at the index is opened below the key, as a link if it is one, and deleted through
// that handle, which is then closed.
TEST_F(DeleteTest, DeleteKeyByIndexRemovesTheLeafAtThatIndexThroughItsOwnHandle) {
    for (const char* name : {"k2", "K0", "k1", "k3"}) {
        AddKey(scratch_.key(), name);
    }
    PutDword(scratch_.key(), "keep", 1);
    ASSERT_EQ(MakeReady(), 0);
    for (uint32_t index : {1u, 2u, 0u, 0u}) {
        SCOPED_TRACE("index " + std::to_string(index));
        const std::vector<std::string> names = SubKeyNames(scratch_.key());
        ASSERT_LT(index, names.size());
        const Contents before = Stored();
        FailOnce();

        EXPECT_EQ(registry_.DeleteKeyByIndex(nullptr, index), 0);
        EXPECT_EQ(LastError(), 0u);
        const std::vector<CallRecord> opens = CallsOf(*interposer_, "RegOpenKeyExW");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].key, root_);
        EXPECT_EQ(opens[0].name, names[index]) << "the enumerator's exact name";
        EXPECT_EQ(opens[0].detail, static_cast<uint64_t>(KEY_ALL_ACCESS));
        EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"),
                  std::vector<std::string>{names[index]});
        EXPECT_EQ(interposer_->Log().back().function, "RegCloseKey");
        EXPECT_EQ(interposer_->Log().back().key, opens[0].opened);
        EXPECT_EQ(DetailsOf(*interposer_, "RegEnumKeyExW"), std::vector<uint64_t>{index});
        EXPECT_EQ(interposer_->Calls("RegDeleteKeyA"), 0u);
        EXPECT_EQ(Stored(), Without(before, {names[index]}));
    }
    EXPECT_EQ(Stored(), (Contents{":keep"}));
    ExpectNothingLeft();
}

TEST_F(DeleteTest, DeleteKeyByIndexLeavesAKeyWithSubKeysWholeAndDeleteKeyRemovesIt) {
    AddKey(scratch_.key(), "only\\child\\grandchild");
    AddKey(scratch_.key(), "only");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();

    // Wine's registry refuses to delete a key that has sub-keys, as access denied.
    HKEY probe = nullptr;
    ASSERT_EQ(RegOpenKeyExA(scratch_.key(), "only", 0, KEY_ALL_ACCESS, &probe), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(probe, "child"), ERROR_ACCESS_DENIED);
    RegCloseKey(probe);

    FailOnce();
    EXPECT_EQ(registry_.DeleteKeyByIndex(nullptr, 0), ERR_ACCESS_DENIED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"), std::vector<std::string>{"only"});
    EXPECT_EQ(NamesOf(*interposer_, "RegOpenKeyExW"), std::vector<std::string>{"only"})
        << "nothing below it is opened";
    EXPECT_EQ(DetailsOf(*interposer_, "RegEnumKeyExW"), std::vector<uint64_t>{0})
        << "the name only, read in UTF-16";
    EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyW"), 0u) << "no walk below index 0";
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    EXPECT_EQ(Stored(), before);

    EXPECT_EQ(registry_.DeleteKey(nullptr, "only"), 0);
    EXPECT_TRUE(Stored().empty());
    ExpectNothingLeft();
}

// Another caller may change the tree while the walk removes it. A sub-key made since the walk
// asked for the longest name, with a longer one than the walk reads inline, is read into a
// block for the longest name the registry holds and goes like the others.
TEST_F(DeleteTest, ASubKeyWithALongerNameMadeDuringTheWalkGoesToo) {
    AddKey(scratch_.key(), "victim\\b");
    ASSERT_EQ(MakeReady(), 0);
    // Sorts before "b" and has more than the 49 characters read inline.
    const std::string longer = "a" + std::string(59, 'l');
    BeforeFirstEnumeration change(module_, [&] {
        RegKey victim = OpenKey(scratch_.key(), "victim", KEY_ALL_ACCESS);
        CreateSubKey(victim.get(), longer);
        EXPECT_EQ(RegDeleteKeyA(victim.get(), "b"), ERROR_SUCCESS);
    });
    FailOnce();
    const uint64_t from = host_.heap().Allocations();

    EXPECT_EQ(registry_.DeleteKey(nullptr, "victim"), 0);
    EXPECT_TRUE(change.ran());
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(probe_.RequestSizes(from), std::vector<uint32_t>{2 * 32768})
        << "one block for the longest name";
    EXPECT_TRUE(Stored().empty());
    ExpectNothingLeft();
}

// The by-index deletions answer an index as the enumerators answer it through
// GetKeyNameByIndex and GetValueNameByIndex, and delete nothing when that is a failure.
TEST_F(DeleteTest, ByIndexDeletionsPassOnTheEnumeratorsFailureAndDeleteNothing) {
    for (const char* name : {"k0", "k1", "k2"}) {
        AddKey(scratch_.key(), name);
    }
    for (const char* name : {"v0", "v1", "v2"}) {
        PutDword(scratch_.key(), name, 5);
    }
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    using NameAt = Status (*)(const RegistryObject&, uint32_t*, uint32_t, char*, uint32_t);
    using DeleteAt = Status (*)(const RegistryObject&, uint32_t);
    struct Kind {
        const char* name;
        const char* enumeration;
        const char* deletion;
        NameAt nameAt;
        DeleteAt deleteAt;
    };
    const Kind kinds[] = {
        {"sub-keys", "RegEnumKeyExW", "RegDeleteKeyA",
         [](const RegistryObject& r, uint32_t* size, uint32_t i, char* buffer, uint32_t capacity) {
             return r.GetKeyNameByIndex(size, nullptr, i, buffer, capacity);
         },
         [](const RegistryObject& r, uint32_t i) { return r.DeleteKeyByIndex(nullptr, i); }},
        {"values", "RegEnumValueW", "RegDeleteValueA",
         [](const RegistryObject& r, uint32_t* size, uint32_t i, char* buffer, uint32_t capacity) {
             return r.GetValueNameByIndex(size, nullptr, i, buffer, capacity);
         },
         [](const RegistryObject& r, uint32_t i) { return r.DeleteValueByIndex(nullptr, i); }},
    };
    struct Case {
        const char* name;
        uint32_t index;
        LONG injected;  // the enumeration of index 0, in UTF-16, fails with this code; 0: none
        Status status;
        uint32_t lastWinError;
    };
    const Case cases[] = {
        {"just past the end", 3, 0, ERR_KEY_NOT_FOUND, ERROR_NO_MORE_ITEMS},
        {"past the end", 7, 0, ERR_KEY_NOT_FOUND, ERROR_NO_MORE_ITEMS},
        {"above the unchecked range", 11, 0, ERR_INDEX_OUT_OF_RANGE, 0},
        {"the largest index", 0xFFFFFFFFu, 0, ERR_INDEX_OUT_OF_RANGE, 0},
        {"enumeration refused", 0, ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            // The enumerator's own answer for the index, into the name buffer's 261 bytes.
            if (c.injected != 0) {
                interposer_->FailCall(kind.enumeration, 1, c.injected);
            }
            char name[261];
            uint32_t size = UNTOUCHED;
            EXPECT_EQ(kind.nameAt(registry_, &size, c.index, name, sizeof(name)), c.status);
            EXPECT_EQ(LastError(), c.lastWinError);

            FailOnce();
            if (c.injected != 0) {
                interposer_->FailCall(kind.enumeration, 1, c.injected);
            }
            EXPECT_EQ(kind.deleteAt(registry_, c.index), c.status);
            EXPECT_EQ(LastError(), c.lastWinError);
            EXPECT_EQ(interposer_->CallsInBothForms(kind.deletion), 0u);
            EXPECT_EQ(Stored(), before);
        }
    }
    ExpectNothingLeft();
}

// The 9x family's registry removes a whole tree in one call; Wine's, as the NT family's, then
// refuses a key with sub-keys. The family is asked for on every call.
TEST_F(DeleteTest, NineXFamilyDeletesWithOneCallAndTheFamilyIsAskedOnEveryCall) {
    AddKey(scratch_.key(), "tree\\below");
    AddKey(scratch_.key(), "leaf");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    const DWORD ntVersion = GetVersion();  // the test's own call, not interposed
    ASSERT_EQ(ntVersion & 0x80000000u, 0u);
    interposer_->SetVersion(NINE_X_VERSION);

    struct Case {
        const char* name;
        Status status;
        uint32_t lastWinError;
    };
    const Case cases[] = {
        {"tree", ERR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"missing", ERR_KEY_NOT_FOUND, ERROR_FILE_NOT_FOUND},
        {"leaf", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailOnce();
        EXPECT_EQ(registry_.DeleteKey(nullptr, c.name), c.status);
        EXPECT_EQ(LastError(), c.lastWinError);
        EXPECT_EQ(NamesOf(*interposer_, "RegDeleteKeyA"), std::vector<std::string>{c.name});
        EXPECT_EQ(interposer_->Log().back().key, root_);
        EXPECT_EQ(interposer_->Calls("GetVersion"), 1u);
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'),
                  std::vector<std::string>{Describe(interposer_->Log().back())})
            << "the one call";
        EXPECT_EQ(RegistryCallsInForm(*interposer_, 'W'), std::vector<std::string>{});
        EXPECT_EQ(interposer_->Calls("MultiByteToWideChar"), 0u) << "the name as it comes";
    }
    EXPECT_EQ(Stored(), Without(before, {"leaf"}));

    // Back on the NT family, the same object walks the tree.
    interposer_->SetVersion(ntVersion);
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.DeleteKey(nullptr, "tree"), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(NamesOf(*interposer_, "RegOpenKeyExW"), (std::vector<std::string>{"tree", "below"}));
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"),
              (std::vector<std::string>{"below", "tree"}));
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    EXPECT_TRUE(Stored().empty());
    ExpectNothingLeft();
}

// The view bits of the object join every open of the walk and name the view again at every
// key's deletion, through RegDeleteKeyExW looked up anew for each key: in a WOW64 process and
// outside one alike, since the bits are usable at this platform level either way.
struct ViewCase {
    const char* name;
    uint32_t view;
    bool wow64;
    friend void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }
};

class DeleteKeyViewTest : public Wow64DeleteTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(DeleteKeyViewTest, EveryKeyOfTheWalkIsOpenedAndDeletedInTheObjectsView) {
    const uint32_t view = GetParam().view;
    StartAs(GetParam().wow64);
    for (const char* path : {"top\\a\\b", "top\\c", "beside"}) {
        AddKey(scratch_.key(), path);
    }
    ASSERT_EQ(MakeReady(true, 0, view), 0);
    const Contents before = Stored();
    FailOnce();

    EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(Stored(), Without(before, {"top"}));
    EXPECT_EQ(DetailsOf(*interposer_, "RegOpenKeyExW"),
              std::vector<uint64_t>(4, KEY_ALL_ACCESS | view));
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyExW"),
              (std::vector<std::string>{"b", "a", "c", "top"}));
    EXPECT_EQ(DetailsOf(*interposer_, "RegDeleteKeyExW"), std::vector<uint64_t>(4, view));
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 0u);
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});

    // One lookup for each key, just before its deletion.
    std::vector<std::string> sequence;
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "GetModuleHandleA" || call.function == "GetProcAddress") {
            sequence.push_back(std::string(call.function) + " " + call.name);
        } else if (call.function == "RegDeleteKeyExW") {
            sequence.push_back("RegDeleteKeyExW");
        }
    }
    std::vector<std::string> expected;
    for (int key = 0; key < 4; ++key) {
        expected.insert(expected.end(), {"GetModuleHandleA advapi32.dll",
                                         "GetProcAddress RegDeleteKeyExW", "RegDeleteKeyExW"});
    }
    EXPECT_EQ(sequence, expected);
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Views, DeleteKeyViewTest,
    ::testing::Values(ViewCase{"ThirtyTwoBit", KEY_WOW64_32KEY, true},
                      ViewCase{"SixtyFourBit", KEY_WOW64_64KEY, true},
                      ViewCase{"ThirtyTwoBitOutsideWow64", KEY_WOW64_32KEY, false},
                      ViewCase{"SixtyFourBitOutsideWow64", KEY_WOW64_64KEY, false}),
    [](const ::testing::TestParamInfo<ViewCase>& test) { return test.param.name; });

// Where RegDeleteKeyExW cannot be had (advapi32 lacks it, or no handle of advapi32 to look it
// up in), an object with view bits deletes nothing: the plain RegDeleteKeyW would delete in
// the process's own view, which may be the other key. Without view bits RegDeleteKeyW serves
// every key of the walk: in a WOW64 process after the lookup failed, and outside one, which
// makes no lookup.
struct FallbackCase {
    const char* name;
    bool wow64;
    uint32_t view;
    bool hideProcedure;         // GetProcAddress finds no RegDeleteKeyExW
    bool failModuleHandle;      // GetModuleHandleA fails
    uint32_t moduleLookups;     // GetModuleHandleA("advapi32.dll") calls
    uint32_t procedureLookups;  // GetProcAddress("RegDeleteKeyExW") calls
    bool deletes;
};

class DeleteKeyFallbackTest : public Wow64DeleteTest,
                              public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(DeleteKeyFallbackTest, WithViewBitsNothingGoesWithoutTheViewsDeletion) {
    const FallbackCase& c = GetParam();
    StartAs(c.wow64);
    if (c.hideProcedure) {
        interposer_->HideProcedure("RegDeleteKeyExW");
    }
    AddKey(scratch_.key(), "top\\a\\b");
    AddKey(scratch_.key(), "top\\c");
    ASSERT_EQ(MakeReady(true, 0, c.view), 0);
    const Contents before = Stored();
    if (c.failModuleHandle) {
        interposer_->FailAll("GetModuleHandleA", ERROR_MOD_NOT_FOUND);
    }

    if (c.deletes) {
        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), 0);
        EXPECT_EQ(LastError(), 0u);
        EXPECT_TRUE(Stored().empty());
        EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"),
                  (std::vector<std::string>{"b", "a", "c", "top"}));
    } else {
        // b's deletion is refused, which ends a's walk and top's: a and top are refused too.
        EXPECT_EQ(registry_.DeleteKey(nullptr, "top"), ERR_UNEXPECTED);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_PROC_NOT_FOUND));
        EXPECT_EQ(Stored(), before);
        EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 0u);
    }
    EXPECT_EQ(DetailsOf(*interposer_, "RegOpenKeyExW"),
              std::vector<uint64_t>(c.deletes ? 4 : 3, KEY_ALL_ACCESS | c.view));
    EXPECT_EQ(NamesOf(*interposer_, "GetModuleHandleA"),
              std::vector<std::string>(c.moduleLookups, "advapi32.dll"));
    EXPECT_EQ(NamesOf(*interposer_, "GetProcAddress"),
              std::vector<std::string>(c.procedureLookups, "RegDeleteKeyExW"));
    EXPECT_EQ(interposer_->CallsInBothForms("RegDeleteKeyExA"), 0u);
    EXPECT_EQ(RegistryCallsInForm(*interposer_, 'A'), std::vector<std::string>{});
    interposer_->StopFailing("GetModuleHandleA");

    // Clean refuses the same way, before any value goes.
    PutDword(scratch_.key(), "v", 1);
    const Contents full = Stored();
    if (c.deletes) {
        EXPECT_EQ(registry_.Clean(), 0);
        EXPECT_TRUE(Stored().empty());
    } else {
        if (c.failModuleHandle) {
            interposer_->FailAll("GetModuleHandleA", ERROR_MOD_NOT_FOUND);
        }
        EXPECT_EQ(registry_.Clean(), ERR_UNEXPECTED);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_PROC_NOT_FOUND));
        EXPECT_EQ(Stored(), full);
        interposer_->StopFailing("GetModuleHandleA");
    }
    ExpectNothingLeft();
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, DeleteKeyFallbackTest,
    ::testing::Values(
        FallbackCase{"ProcedureMissing", true, KEY_WOW64_32KEY, true, false, 3, 3, false},
        FallbackCase{"NoModuleHandle", true, KEY_WOW64_32KEY, false, true, 3, 0, false},
        FallbackCase{"ProcedureMissingOutsideWow64", false, KEY_WOW64_64KEY, true, false, 3, 3,
                     false},
        FallbackCase{"ProcedureMissingWithoutViewBits", true, 0, true, false, 4, 4, true},
        FallbackCase{"OutsideWow64WithoutViewBits", false, 0, false, false, 0, 0, true}),
    [](const ::testing::TestParamInfo<FallbackCase>& test) { return test.param.name; });

// DeleteKeyByIndex opens the leaf and deletes it in the object's view, as every deletion does.
TEST_F(Wow64DeleteTest, DeleteKeyByIndexNamesTheObjectsView) {
    StartAs(true);
    AddKey(scratch_.key(), "leaf");
    AddKey(scratch_.key(), "other");
    ASSERT_EQ(MakeReady(true, 0, KEY_WOW64_32KEY), 0);

    EXPECT_EQ(registry_.DeleteKeyByIndex(nullptr, 0), 0);
    EXPECT_EQ(LastError(), 0u);
    EXPECT_EQ(DetailsOf(*interposer_, "RegOpenKeyExW"),
              std::vector<uint64_t>{KEY_ALL_ACCESS | KEY_WOW64_32KEY});
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyExW"), std::vector<std::string>{"leaf"});
    EXPECT_EQ(DetailsOf(*interposer_, "RegDeleteKeyExW"), std::vector<uint64_t>{KEY_WOW64_32KEY});
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyA"), 0u);
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 0u);
    EXPECT_EQ(Stored(), (Contents{"other", "other:x", "other:y"}));

    // Without RegDeleteKeyExW nothing goes.
    interposer_->HideProcedure("RegDeleteKeyExW");
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.DeleteKeyByIndex(nullptr, 0), ERR_UNEXPECTED);
    EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(Stored(), (Contents{"other", "other:x", "other:y"}));
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyA"), 0u);
    EXPECT_EQ(interposer_->Calls("RegDeleteKeyW"), 0u);

    // Without view bits the plain deletion serves where RegDeleteKeyExW is missing.
    ASSERT_EQ(registry_.SetWow64Key32(false), 0);
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.DeleteKeyByIndex(nullptr, 0), 0);
    EXPECT_EQ(DeletedKeys(*interposer_, "RegDeleteKeyW"), std::vector<std::string>{"other"});
    EXPECT_EQ(DetailsOf(*interposer_, "RegOpenKeyExW"), std::vector<uint64_t>{KEY_ALL_ACCESS});
    EXPECT_TRUE(Stored().empty());
    ExpectNothingLeft();
}

}  // namespace
}  // namespace win32_reg::test
