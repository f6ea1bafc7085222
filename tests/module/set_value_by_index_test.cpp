// SetValueByIndex: rewriting the value at an index under its own name, the range check, and
// values created under a generated name (the value count and a fresh GUID).
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/import_patch.h"
#include "support/value_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

// "NNNN__{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with the count and upper-case hex digits.
bool IsGeneratedName(const std::string& name, const std::string& count) {
    // For count "0012" the prefix has 7 characters. The 36 of the GUID and the closing brace add
    // 37, giving 44.
    const std::string prefix = count + "__{";
    // The length is tested first, so the later calls can rely on a full-length name.
    if (name.size() != prefix.size() + 37 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.back() != '}') {
        return false;
    }
    const std::string guid = name.substr(prefix.size(), 36);
    for (size_t i = 0; i < guid.size(); ++i) {
        // These offsets separate groups of 8, 4, 4, 4 and 12 digits.
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = guid[i];
        // The cast is needed because isdigit is undefined for negative char values. Lower-case hex
        // digits are rejected.
        if (hyphen ? c != '-'
                   : !(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

// Adds helpers for filling the scratch key and for spotting a value whose generated name cannot be
// predicted.
class SetValueByIndexTest : public WritingValueTest<> {
  protected:
    void StoreValues(int count) {
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof(name), "value%02d", i);
            // Size 4 is "old" with its zero. Tests later compare against this text to show that a
            // value was not rewritten.
            ASSERT_EQ(RegSetValueExA(scratch_.key(), name, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>("old"), 4),
                      ERROR_SUCCESS);
        }
    }
    // The one value whose name is not among `known`.
    std::string NewName(const std::vector<std::string>& known) {
        // Stays empty when nothing new exists, so callers that check the name's form fail in that
        // case too.
        std::string found;
        for (const std::string& name : ValueNames(scratch_.key())) {
            if (std::find(known.begin(), known.end(), name) == known.end()) {
                EXPECT_TRUE(found.empty()) << "more than one new value";
                found = name;
            }
        }
        return found;
    }
};

TEST_F(SetValueByIndexTest, AnIndexBelowTheCountRewritesThatValueWithTheNewType) {
    StoreValues(4);
    // An index refers to enumeration order, so the expected names are taken from the key rather
    // than assumed to follow the order of creation.
    const std::vector<std::string> names = ValueNames(scratch_.key());
    ASSERT_EQ(names.size(), 4u);
    const uint32_t dword = 0x77;
    // Below the count the create flag makes no difference: both settings rewrite the existing
    // value and add none.
    for (uint32_t create : {0u, 1u}) {
        for (uint32_t index : {0u, 3u}) {
            SCOPED_TRACE(names[index]);
            EXPECT_EQ(registry_.SetValueByIndex(nullptr, index, value_type::U32, &dword, 4, create),
                      0);
            EXPECT_EQ(Stored(names[index]), DwordValue(0x77));
            EXPECT_EQ(ValueNames(scratch_.key()), names);
            EXPECT_EQ(LastError(), 0u);
        }
    }
    // The values between the two rewritten indexes must keep their text, which would expose a
    // write to a neighbour.
    EXPECT_EQ(Stored(names[1]), WideValue(u"old"));
    EXPECT_EQ(Stored(names[2]), WideValue(u"old"));
    // Any type: wide text into the value that was a number.
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 0, value_type::WideText, L"text", 0, 0), 0);
    // The size passed was 0, yet the whole text is stored, so its length comes from the
    // terminating zero.
    EXPECT_EQ(Stored(names[0]), WideValue(u"text"));
}

TEST_F(SetValueByIndexTest, SetValueRefusalsComeBackUnchanged) {
    StoreValues(2);
    const std::string name = ValueNames(scratch_.key())[1];
    const uint32_t dword = 1;
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 1, 1000, &dword, 4, 0), ERR_BAD_PARAMETER);
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 1, value_type::U32, &dword, 3, 0),
              ERR_BAD_PARAMETER);
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 1, value_type::NotImplemented, &dword, 4, 0),
              ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(Stored(name), WideValue(u"old"));
}

TEST_F(SetValueByIndexTest, AnIndexAtOrAboveTheCountWithoutCreateIsOutOfRange) {
    StoreValues(3);
    const uint32_t dword = 1;
    // With three values, index 3 is the first one out of range; the largest value guards against
    // wrap-around in the comparison.
    for (uint32_t index : {3u, 4u, 11u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        // Reset in each round so that the single count query below belongs to this call alone.
        interposer_->ResetCounts();
        EXPECT_EQ(registry_.SetValueByIndex(nullptr, index, value_type::U32, &dword, 4, 0),
                  ERR_INDEX_OUT_OF_RANGE);
        // The module refuses the index itself, so no system error is recorded.
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(interposer_->Calls("RegQueryInfoKeyA"), 1u);
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
    }
    EXPECT_EQ(ValueCount(scratch_.key()), 3u);
}

TEST_F(SetValueByIndexTest, CreateNamesTheValueAfterTheCountWhateverTheIndex) {
    // Twelve values make the expected prefix "0012" for all the indexes tried, since the name is
    // built from the count and not from the index.
    StoreValues(12);
    const std::vector<std::string> names = ValueNames(scratch_.key());
    const uint32_t dword = 0x1234;
    std::set<std::string> generated;
    for (uint32_t index : {12u, 13u, 500u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(registry_.SetValueByIndex(nullptr, index, value_type::U32, &dword, 4, 1), 0);
        const std::string name = NewName(names);
        EXPECT_EQ(name.size(), 44u) << name;
        EXPECT_TRUE(IsGeneratedName(name, "0012")) << name;
        EXPECT_EQ(Stored(name), DwordValue(0x1234));
        EXPECT_TRUE(generated.insert(name).second) << "a fresh GUID each time";
        // Deleting the new value brings the count back to 12. Otherwise the next name would start
        // with "0013" and NewName would find two unknown values.
        ASSERT_EQ(RegDeleteValueA(scratch_.key(), name.c_str()), ERROR_SUCCESS);
    }
}

// On an empty key index 0 already equals the count, so it creates instead of rewriting.
TEST_F(SetValueByIndexTest, CreateOnAnEmptyKeyAndOnASubKey) {
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 0, value_type::WideText, L"first", 0, 1), 0);
    const std::string name = NewName({});
    EXPECT_TRUE(IsGeneratedName(name, "0000")) << name;
    EXPECT_EQ(Stored(name), WideValue(u"first"));

    HKEY sub = nullptr;
    ASSERT_EQ(registry_.OpenKey(&sub, nullptr, "sub", 1), WARN_KEY_CREATED);
    EXPECT_EQ(registry_.SetValueByIndex(sub, 0, value_type::Bytes, "\x01\x02", 2, 1), 0);
    // The subkey holds one value by now, so index 7 yields the prefix "0001", not "0007".
    EXPECT_EQ(registry_.SetValueByIndex(sub, 7, value_type::Bytes, "\x03", 1, 1), 0);
    EXPECT_EQ(registry_.CloseKey(sub), 0);
    HKEY check = nullptr;
    ASSERT_EQ(RegOpenKeyExA(scratch_.key(), "sub", 0, KEY_READ, &check), ERROR_SUCCESS);
    const std::vector<std::string> created = ValueNames(check);
    ASSERT_EQ(created.size(), 2u);
    // The GUIDs differ from run to run, so the first six characters, count and underscores, are
    // compared as a set.
    std::set<std::string> prefixes;
    for (const std::string& value : created) {
        prefixes.insert(value.substr(0, 6));
    }
    EXPECT_EQ(prefixes, (std::set<std::string>{"0000__", "0001__"}));
    RegCloseKey(check);
    // Writes through the subkey's handle must leave the root with its single value.
    EXPECT_EQ(ValueCount(scratch_.key()), 1u);
}

// The GUID strings that StringFromCLSID hands the module and the blocks the module gives to
// CoTaskMemFree, for the life of one object; both still reach ole32. The module binds them
// through GetProcAddress, which the interposer answers with these.
class GuidTextRecorder {
  public:
    explicit GuidTextRecorder(Interposer& interposer) {
        active_ = this;
        interposer.ReplaceProcedure("StringFromCLSID", &Make);
        interposer.ReplaceProcedure("CoTaskMemFree", &Free);
    }
    ~GuidTextRecorder() { active_ = nullptr; }
    GuidTextRecorder(const GuidTextRecorder&) = delete;
    GuidTextRecorder& operator=(const GuidTextRecorder&) = delete;

    const std::vector<void*>& made() const { return made_; }
    const std::vector<void*>& freed() const { return freed_; }

  private:
    static HRESULT WINAPI Make(REFCLSID id, LPOLESTR* text) {
        const HRESULT result = StringFromCLSID(id, text);
        active_->made_.push_back(*text);
        return result;
    }
    static void WINAPI Free(LPVOID block) {
        active_->freed_.push_back(block);
        CoTaskMemFree(block);
    }

    static GuidTextRecorder* active_;
    std::vector<void*> made_;
    std::vector<void*> freed_;
};

GuidTextRecorder* GuidTextRecorder::active_ = nullptr;

// Each create takes one GUID string and frees it once, whatever the write answers; a rewrite
// takes none.
TEST_F(SetValueByIndexTest, EveryGuidStringIsFreedOnceWhateverTheWrite) {
    StoreValues(2);
    const uint32_t dword = 5;
    GuidTextRecorder recorder(*interposer_);
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 0, value_type::U32, &dword, 4, 1), 0);
    EXPECT_TRUE(recorder.made().empty());
    EXPECT_TRUE(recorder.freed().empty());

    struct Case {
        const char* what;
        uint32_t valueType;
        bool failWrite;
        Status status;
    };
    for (const Case& c : {Case{"written", value_type::U32, false, 0},
                          Case{"type refused", 1000, false, ERR_BAD_PARAMETER},
                          Case{"write failed", value_type::U32, true, ERR_ACCESS_DENIED}}) {
        SCOPED_TRACE(c.what);
        const size_t before = recorder.made().size();
        if (c.failWrite) {
            interposer_->FailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
        }
        EXPECT_EQ(registry_.SetValueByIndex(nullptr, 100, c.valueType, &dword, 4, 1), c.status);
        ASSERT_EQ(recorder.made().size(), before + 1);
        EXPECT_NE(recorder.made().back(), nullptr);
        EXPECT_EQ(recorder.freed(), recorder.made()) << "freed once, in order";
    }
    EXPECT_EQ(ValueCount(scratch_.key()), 3u);
}

// StringFromCLSID as it answers when out of memory.
HRESULT WINAPI NoGuidText(REFCLSID, LPOLESTR* text) {
    *text = nullptr;
    return E_OUTOFMEMORY;
}

// CoCreateGuid without a GUID to give.
HRESULT WINAPI NoGuid(GUID*) {
    return HRESULT_FROM_WIN32(RPC_S_UUID_NO_ADDRESS);
}

// The module imports nothing of ole32 or user32: a process that loads it and reads, writes
// and rewrites values never loads them for it. The first generated name binds ole32's three
// functions, once for the module's life.
TEST_F(SetValueByIndexTest, Ole32IsBoundOnFirstUse) {
    for (const char* function : {"CoCreateGuid", "StringFromCLSID", "CoTaskMemFree", "wsprintfA"}) {
        ImportPatch patch(module_, function, reinterpret_cast<const void*>(&NoGuidText));
        EXPECT_FALSE(patch.ok()) << function << " is imported";
    }
    const auto lookups = [this] {
        std::vector<std::string> names;
        for (const CallRecord& call : interposer_->Log()) {
            if (call.function == "GetProcAddress" || call.function == "GetModuleHandleA") {
                names.push_back(call.name);
            }
        }
        return names;
    };
    StoreValues(2);
    const uint32_t dword = 3;
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 0, value_type::U32, &dword, 4, 0), 0);
    EXPECT_EQ(registry_.SetValue(nullptr, "plain", value_type::U32, &dword, 4), 0);
    EXPECT_TRUE(lookups().empty()) << interposer_->LogText();
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 9, value_type::U32, &dword, 4, 1), 0);
    EXPECT_EQ(lookups(),
              (std::vector<std::string>{"CoCreateGuid", "StringFromCLSID", "CoTaskMemFree"}));
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 9, value_type::U32, &dword, 4, 1), 0);
    EXPECT_TRUE(lookups().empty()) << "bound once";
    EXPECT_EQ(ValueCount(scratch_.key()), 5u);
}

// No GUID text, no GUID (a name made of another would not be new), no ole32 function: the
// failure, with nothing written. Each case has a module of its own: what it binds it keeps.
struct NoGuidCase {
    const char* what;
    const char* procedure;
    FARPROC replacement;  // null: GetProcAddress finds none
    Status status;
    uint32_t lastError;
};

class NoGuidTest : public SetValueByIndexTest, public testing::WithParamInterface<NoGuidCase> {};

TEST_P(NoGuidTest, IsAFailureWithNothingWritten) {
    const NoGuidCase& c = GetParam();
    StoreValues(2);
    const uint32_t dword = 1;
    if (c.replacement != nullptr) {
        interposer_->ReplaceProcedure(c.procedure, c.replacement);
    } else {
        interposer_->HideProcedure(c.procedure);
    }
    interposer_->ResetCounts();
    EXPECT_EQ(registry_.SetValueByIndex(nullptr, 2, value_type::U32, &dword, 4, 1), c.status);
    EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
    EXPECT_EQ(LastError(), c.lastError);
    EXPECT_EQ(ValueCount(scratch_.key()), 2u);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoGuidTest,
                         testing::Values(NoGuidCase{"NoGuidText", "StringFromCLSID",
                                                    AsProcedure(&NoGuidText), ERR_NO_MEMORY, 0},
                                         NoGuidCase{"NoGuid", "CoCreateGuid", AsProcedure(&NoGuid),
                                                    ERR_UNEXPECTED, RPC_S_UUID_NO_ADDRESS},
                                         NoGuidCase{"NoCoCreateGuid", "CoCreateGuid", nullptr,
                                                    ERR_UNEXPECTED, ERROR_PROC_NOT_FOUND},
                                         NoGuidCase{"NoCoTaskMemFree", "CoTaskMemFree", nullptr,
                                                    ERR_UNEXPECTED, ERROR_PROC_NOT_FOUND}),
                         [](const testing::TestParamInfo<NoGuidCase>& test) {
                             return std::string(test.param.what);
                         });

TEST_F(SetValueByIndexTest, FailedCountAndNameQueriesAreReturned) {
    StoreValues(3);
    const std::vector<std::string> names = ValueNames(scratch_.key());
    const uint32_t dword = 9;

    struct FailCase {
        const char* function;
        uint32_t index;
        uint32_t create;
    };
    // Each case breaks a different step: the count query, the name lookup for index 2, the write
    // of a rewrite, and the write of a create at index 3, which equals the count.
    for (const FailCase& c : {FailCase{"RegQueryInfoKeyA", 0, 1}, FailCase{"RegEnumValueA", 2, 0},
                              FailCase{"RegSetValueExA", 1, 0}, FailCase{"RegSetValueExA", 3, 1}}) {
        SCOPED_TRACE(testing::Message() << c.function << " at index " << c.index);
        interposer_->FailCall(c.function, 1, ERROR_ACCESS_DENIED);
        EXPECT_EQ(registry_.SetValueByIndex(nullptr, c.index, value_type::U32, &dword, 4, c.create),
                  ERR_ACCESS_DENIED);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    }

    // Checked after all the failures together: no value was added, renamed or changed by a call
    // that failed part-way.
    EXPECT_EQ(ValueNames(scratch_.key()), names);
    for (const std::string& name : names) {
        EXPECT_EQ(Stored(name), WideValue(u"old")) << name;
    }
}

}  // namespace
}  // namespace win32_reg::test
