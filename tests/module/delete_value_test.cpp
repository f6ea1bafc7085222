// Deleting values: DeleteValue by name (the default value for a null name, a caller's key,
// missing values) and DeleteValueByIndex (which value an index names, indexes past the end,
// names too long for the enumerator's buffer).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

// Tests here compare Stored() snapshots taken before and after a call through registry_. The
// expected change is made by erasing one entry from the first snapshot, so a deletion that also
// hit a neighbour would show up. An entry is spelled key, colon, value name: ":b" is b in the
// root, "b:b" is b in the sub-key b, and a bare "keep" is a key.
class DeleteValueTest : public DeleteTest {
  protected:
    // The root holds a, b, c and a default value; the sub-key "b" holds values of the same
    // names.
    void AddValues() {
        for (const char* name : {"a", "b", "c"}) {
            PutDword(scratch_.key(), name, 1);
        }
        PutAnsiText(scratch_.key(), "", "default");
        // AddKey also gives the new key the values x and y, so with the two added below, sub-key b
        // ends up with four values: b, x, y and its default value.
        AddKey(scratch_.key(), "b");
        HKEY b = nullptr;
        ASSERT_EQ(RegOpenKeyExA(scratch_.key(), "b", 0, KEY_ALL_ACCESS, &b), ERROR_SUCCESS);
        PutDword(b, "b", 2);
        PutAnsiText(b, "", "default of b");
        RegCloseKey(b);
    }
};

TEST_F(DeleteValueTest, DeleteValueRemovesExactlyThatValue) {
    AddValues();
    ASSERT_EQ(MakeReady(), 0);
    struct Case {
        const char* name;  // passed to DeleteValue
        std::string entry;
        std::string logged;  // the name the registry was handed
    };
    const Case cases[] = {
        {"b", ":b", "b"},
        {nullptr, ":", "(null)"},
        {"a", ":a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        // Deletions add up from case to case, so the snapshot is taken afresh in each pass. After
        // the three cases only c is left in the root.
        Contents before = Stored();
        ASSERT_TRUE(before.contains(c.entry));
        FailOnce();

        EXPECT_EQ(registry_.DeleteValue(nullptr, c.name), 0);
        EXPECT_EQ(LastError(), 0u);
        before.erase(c.entry);
        EXPECT_EQ(Stored(), before) << "the sub-key and its values of the same names stay";
        // Fatal on failure, because the next two lines read the last log record and need one to
        // exist.
        ASSERT_EQ(interposer_->Calls("RegDeleteValueA"), 1u);
        EXPECT_EQ(interposer_->Log().back().key, root_);
        EXPECT_EQ(interposer_->Log().back().name, c.logged);
    }
    EXPECT_EQ(ReadStored(scratch_.key(), ""), std::nullopt) << "no default value";
    EXPECT_EQ(ReadStored(scratch_.key(), "c"), DwordValue(1));
    ExpectNothingLeft();
}

TEST_F(DeleteValueTest, EmptyNameIsTheDefaultValueToo) {
    AddValues();
    ASSERT_EQ(MakeReady(), 0);
    Contents before = Stored();
    FailOnce();
    EXPECT_EQ(registry_.DeleteValue(nullptr, ""), 0);
    EXPECT_EQ(LastError(), 0u);
    before.erase(":");
    EXPECT_EQ(Stored(), before);

    // Gone once, a second deletion finds nothing, by either name.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(name == nullptr ? "null" : "empty");
        EXPECT_EQ(registry_.DeleteValue(nullptr, name), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(Stored(), before);
    }
}

TEST_F(DeleteValueTest, DeleteValueBelowACallersKeyLeavesTheKeyOpen) {
    AddValues();
    ASSERT_EQ(MakeReady(), 0);
    HKEY b = reinterpret_cast<HKEY>(static_cast<uintptr_t>(UNTOUCHED));
    ASSERT_EQ(registry_.OpenKey(&b, nullptr, "b", 0), 0);
    Contents before = Stored();
    // Opening b is left out of the counts, so a RegCloseKey count of 0 below shows that the
    // deletions did not close the caller's handle.
    interposer_->ResetCounts();

    for (const char* name : {"b", "x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(registry_.DeleteValue(b, name), 0);
        EXPECT_EQ(LastError(), 0u);
        // Builds "b:b" and then "b:x". The root's own ":b" stays in the snapshot, so a deletion in
        // the wrong key fails the comparison.
        before.erase(std::string("b:") + name);
        EXPECT_EQ(Stored(), before) << "the root's values stay";
    }
    EXPECT_EQ(interposer_->Calls("RegDeleteValueA"), 2u);
    EXPECT_EQ(interposer_->Calls("RegCloseKey"), 0u);
    uint32_t count = UNTOUCHED;
    EXPECT_EQ(registry_.GetValueCount(&count, b), 0);
    // Four values less the two deleted. The query also shows that the handle still works before
    // the caller closes it.
    EXPECT_EQ(count, 2u) << "y and the default value";
    EXPECT_EQ(registry_.CloseKey(b), 0);
    ExpectNothingLeft();
}

TEST_F(DeleteValueTest, MissingValueIsNotFoundAndNothingIsDeleted) {
    AddValues();
    AddKey(scratch_.key(), "onlykey");
    ASSERT_EQ(MakeReady(), 0);
    const Contents before = Stored();
    // A sub-key's name is no value's name.
    for (const char* name : {"missing", "onlykey", "b\\b"}) {
        SCOPED_TRACE(name);
        FailOnce();
        EXPECT_EQ(registry_.DeleteValue(nullptr, name), ERR_KEY_NOT_FOUND);
        EXPECT_EQ(LastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        // One call is still made: the miss is the registry's own answer, not the result of a
        // lookup beforehand. The name "b\\b" must not be taken as a path either, since the value b
        // in sub-key b exists and would vanish from the store.
        EXPECT_EQ(interposer_->Calls("RegDeleteValueA"), 1u);
        EXPECT_EQ(Stored(), before);
    }
    ExpectNothingLeft();
}

TEST_F(DeleteValueTest, DeleteValueByIndexRemovesTheValueAtThatIndex) {
    for (const char* name : {"v2", "V0", "v3", "v1"}) {
        PutDword(scratch_.key(), name, 5);
    }
    PutAnsiText(scratch_.key(), "", "default");
    AddKey(scratch_.key(), "keep");
    ASSERT_EQ(MakeReady(), 0);
    // The root starts with five values and loses one per pass, so the counts are 5, 4, 3, 2 and 1.
    // Each index is in range, and the last three name the final value of what is left.
    for (uint32_t index : {2u, 0u, 2u, 1u, 0u}) {
        SCOPED_TRACE("index " + std::to_string(index));
        // Read again in each pass, because a deletion changes which value an index names.
        const std::vector<std::string> names = ValueNames(scratch_.key());
        ASSERT_LT(index, names.size());
        Contents before = Stored();
        FailOnce();

        EXPECT_EQ(registry_.DeleteValueByIndex(nullptr, index), 0);
        EXPECT_EQ(LastError(), 0u);
        EXPECT_EQ(NamesOf(*interposer_, "RegDeleteValueA"), std::vector<std::string>{names[index]});
        EXPECT_EQ(interposer_->Log().back().key, root_);
        before.erase(":" + names[index]);
        EXPECT_EQ(Stored(), before);
    }
    EXPECT_EQ(Stored(), (Contents{"keep", "keep:x", "keep:y"}));
    ExpectNothingLeft();
}

// The enumerator reads the name into 261 bytes: names of up to 260 characters.
TEST_F(DeleteValueTest, DeleteValueByIndexTakesNamesThatFitTheEnumeratorsBuffer) {
    // The scratch key has no values at this point, and each case leaves it without any, so index 0
    // names the one long value just added.
    ASSERT_EQ(MakeReady(), 0);
    struct Case {
        size_t length;
        Status status;
        uint32_t lastWinError;
    };
    const Case cases[] = {
        {259, 0, 0},
        {260, 0, 0},
        {261, ERR_BUFFER_TOO_SMALL, ERROR_MORE_DATA},
        {300, ERR_BUFFER_TOO_SMALL, ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("a name of " + std::to_string(c.length));
        const std::string name = Letters(c.length);
        PutDword(scratch_.key(), name, 9);
        const Contents before = Stored();
        FailOnce();

        // A name of 260 characters and its zero fill the 261 bytes exactly; one of 261 would need
        // 262 and fails while the name is being read, before any deletion.
        EXPECT_EQ(registry_.DeleteValueByIndex(nullptr, 0), c.status);
        EXPECT_EQ(LastError(), c.lastWinError);
        if (c.status == 0) {
            EXPECT_EQ(NamesOf(*interposer_, "RegDeleteValueA"), std::vector<std::string>{name});
            EXPECT_TRUE(Stored().empty());
        } else {
            EXPECT_EQ(interposer_->Calls("RegDeleteValueA"), 0u);
            EXPECT_EQ(Stored(), before);
            // The module left this value in place, so the test removes it itself. Otherwise index
            // 0 in the next case could name the wrong value.
            ASSERT_EQ(RegDeleteValueA(scratch_.key(), name.c_str()), ERROR_SUCCESS);
        }
    }
    ExpectNothingLeft();
}

}  // namespace
}  // namespace win32_reg::test
