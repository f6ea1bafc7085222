// CopyKeyByName: the contents of a named key of the source's root go into the destination's
// root key itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/status.h"
#include "support/copy_fixture.h"
#include "support/method_table_spy.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

class CopyKeyByNameTest : public CopyTest {
  protected:
    // The source: a value of its own, the key "pick" with values and a sub-key, and a sibling.
    void SetUp() override {
        CopyTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        PutDword(source(), "top", 1);
        RegKey pick = CreateKey(source(), "pick");
        PutAnsiText(pick.get(), "p1", "first");
        PutDword(pick.get(), "p2", 2);
        PutDword(CreateKey(pick.get(), "inner").get(), "i1", 3);
        PutDword(CreateKey(source(), "sibling").get(), "s1", 4);
        before_ = Snapshot(source());
    }

    Tree before_;
};

// A writable source opens the named key as a read-only one does, without creating it.
TEST_F(CopyKeyByNameTest, MissingKeyReturnsTheSourcesOpenStatusAndWritesNothing) {
    PutDword(destination(), "kept", 7);
    for (bool writable : {false, true}) {
        SCOPED_TRACE(writable ? "writable source" : "read-only source");
        RegistryObject source = Bound("source", writable);
        RegistryObject destination = Destination();
        interposer_->ResetCounts();

        EXPECT_EQ(source.CopyKeyByName("absent", destination.get()), ERR_KEY_NOT_FOUND);

        EXPECT_EQ(LastWinError(source), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
        EXPECT_FALSE(KeyExists(this->source(), "absent"));
        EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {{"kept", DwordValue(7)}}}}));
        EXPECT_EQ(Snapshot(this->source()), before_);
    }
}

TEST_F(CopyKeyByNameTest, ContentsOfTheNamedKeyGoIntoTheDestinationsRoot) {
    PutDword(destination(), "kept", 7);
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKeyByName("pick", destination.get()), 0);

    EXPECT_EQ(
        Snapshot(this->destination()),
        (Tree{{"", {{"kept", DwordValue(7)}, {"p1", WideValue(u"first")}, {"p2", DwordValue(2)}}},
              {"inner", {{"i1", DwordValue(3)}}}}));
    EXPECT_EQ(Writes(*interposer_),
              (std::vector<std::string>{"set p1", "set p2", "create inner", "set i1"}));
    EXPECT_EQ(LastWinError(source), 0u);
    EXPECT_EQ(LastWinError(destination), 0u);
    EXPECT_EQ(Snapshot(this->source()), before_);
}

// The source opens and closes the named key itself, not through its method table; the walk
// below that key calls both objects through their tables.
TEST_F(CopyKeyByNameTest, NamedKeyIsOpenedAndClosedDirectlyAndTheWalkGoesThroughTheTables) {
    RegistryObject source = Source();
    RegistryObject destination = Destination();
    SpyLog log;
    interposer_->ResetCounts();
    {
        CopySpies spies(source.get(), destination.get(), log);
        EXPECT_EQ(source.CopyKeyByName("pick", destination.get()), 0);
    }
    EXPECT_EQ(Writes(*interposer_),
              (std::vector<std::string>{"set p1", "set p2", "create inner", "set i1"}));

    // The named key as the registry handed it out, and its close as the copy's last call.
    HKEY pick = nullptr;
    for (const CallRecord& call : interposer_->Log()) {
        if (call.function == "RegOpenKeyExA" && call.name == "pick") {
            pick = call.opened;
        }
    }
    ASSERT_NE(pick, nullptr) << interposer_->LogText();
    ASSERT_EQ(interposer_->Log().back().function, "RegCloseKey");
    EXPECT_EQ(interposer_->Log().back().key, pick);

    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().object, source.get());
    EXPECT_EQ(log.front().position, method_pos::GetValueCount);
    EXPECT_EQ(log.front().key, pick) << "the walk starts on the named key";
    std::vector<std::string> opens;
    HKEY inner = nullptr;
    std::vector<HKEY> sourceCloses;
    std::vector<std::string> sets;
    for (const SpiedCall& call : log) {
        if (call.object == source.get() && call.position == method_pos::OpenKey) {
            opens.push_back(call.name);
            inner = call.opened;
        } else if (call.object == source.get() && call.position == method_pos::CloseKey) {
            sourceCloses.push_back(call.key);
        } else if (call.object == destination.get() && call.position == method_pos::SetValue) {
            sets.push_back(call.name);
        }
    }
    EXPECT_EQ(opens, std::vector<std::string>{"inner"});
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(sourceCloses, std::vector<HKEY>{inner});
    EXPECT_EQ(sets, (std::vector<std::string>{"p1", "p2", "i1"}));
    EXPECT_EQ(Snapshot(this->source()), before_);
}

// The name is a path below the source's root.
TEST_F(CopyKeyByNameTest, NameMayReachDeeperKeys) {
    RegistryObject source = Source();
    RegistryObject destination = Destination();

    EXPECT_EQ(source.CopyKeyByName("pick\\inner", destination.get()), 0);

    EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {{"i1", DwordValue(3)}}}}));
}

// The copied key is the source's own; a read-only destination refuses its first value.
TEST_F(CopyKeyByNameTest, ReadOnlyDestinationRefusesTheFirstValue) {
    RegistryObject source = Source();
    RegistryObject destination = Destination(false);
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKeyByName("pick", destination.get()), ERR_READ_ONLY);

    EXPECT_EQ(WriteCalls(*interposer_), 0u) << interposer_->LogText();
    EXPECT_EQ(Snapshot(this->destination()), (Tree{{"", {}}}));
    EXPECT_EQ(Snapshot(this->source()), before_);
}

}  // namespace
}  // namespace win32_reg::test
