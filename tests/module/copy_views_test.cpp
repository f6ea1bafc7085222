// Copies between registry views and hives: each side opens its keys with its own view bits,
// and on a WOW64 process the raw read hands the destination the expanded program-files text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/copy_fixture.h"
#include "support/machine_key.h"
#include "support/module_fixture.h"
#include "support/read_values.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

// A registry object made ready on `rootText` with the 32-bit view property set.
RegistryObject ThirtyTwoBitObject(tessel::Host& host, const std::string& rootText, bool writable) {
    auto [status, registry] = RegistryObject::Create(host);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(registry.SetReadOnly(!writable), 0);
    EXPECT_EQ(registry.SetWow64Key32(true), 0);
    EXPECT_EQ(registry.SetRootPoint(rootText), 0);
    EXPECT_EQ(registry.Ready(), 0);
    return std::move(registry);
}

// The access masks of the RegOpenKeyExA or the RegCreateKeyExA calls in the log.
std::vector<uint64_t> MasksOf(const Interposer& interposer, std::string_view function) {
    std::vector<uint64_t> masks;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == function) {
            masks.push_back(call.detail);
        }
    }
    return masks;
}

class CopyViewsTest : public ModuleTest {
  protected:
    // Platform level 4 makes the view bits usable; `wow64` is what IsWow64Process reports.
    void StartWith(bool wow64) {
        probe_.SetPlatformLevel(4);
        interposer_->SetWow64(wow64);
        ASSERT_EQ(Start(), 0);
        ASSERT_TRUE(entryResult_);
    }

    ScratchKey scratch_;
};

TEST_F(CopyViewsTest, DestinationWithTheThirtyTwoBitViewWritesThere) {
    StartWith(false);
    MachineKey machine("Win32RegCopyViews.");
    PutAnsiText(scratch_.key(), "v1", "one");
    PutDword(scratch_.key(), "v2", 2);
    {
        RegKey sub = CreateKey(scratch_.key(), "sub");
        PutBytes(sub.get(), "w1", Pattern(5));
        PutDword(CreateKey(sub.get(), "deep").get(), "d1", 4);
    }
    const Tree tree = Snapshot(scratch_.key());
    RegistryObject source = ReadyObject(host_, scratch_.RootText());
    RegistryObject destination = ThirtyTwoBitObject(host_, machine.RootText(), true);
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    // The source opens plainly, the destination creates in the 32-bit view.
    EXPECT_EQ(MasksOf(*interposer_, "RegOpenKeyExA"), (std::vector<uint64_t>{KEY_READ, KEY_READ}));
    EXPECT_EQ(MasksOf(*interposer_, "RegCreateKeyExA"),
              (std::vector<uint64_t>{KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                                     KEY_ALL_ACCESS | KEY_WOW64_32KEY}));
    {
        RegKey direct = machine.Open(machine.Path32(), 0);
        ASSERT_NE(direct.get(), nullptr) << machine.Path32();
        EXPECT_EQ(Snapshot(direct.get()), tree);
        RegKey view32 = machine.Open(machine.path(), KEY_WOW64_32KEY);
        ASSERT_NE(view32.get(), nullptr);
        EXPECT_EQ(Snapshot(view32.get()), tree);
        EXPECT_EQ(machine.Open(machine.path(), 0).get(), nullptr) << "the 64-bit view has none";
        EXPECT_EQ(machine.Open(machine.path(), KEY_WOW64_64KEY).get(), nullptr);
    }
    EXPECT_EQ(Snapshot(scratch_.key()), tree);
}

TEST_F(CopyViewsTest, SourceWithTheThirtyTwoBitViewReadsThere) {
    StartWith(false);
    MachineKey machine("Win32RegCopyViews.");
    {
        RegKey view32 =
            CreateKey(HKEY_LOCAL_MACHINE, machine.path(), KEY_ALL_ACCESS | KEY_WOW64_32KEY);
        PutAnsiText(view32.get(), "view", "32");
        PutDword(CreateKey(view32.get(), "sub32").get(), "s", 32);
        RegKey view64 =
            CreateKey(HKEY_LOCAL_MACHINE, machine.path(), KEY_ALL_ACCESS | KEY_WOW64_64KEY);
        PutAnsiText(view64.get(), "view", "64");
        PutDword(CreateKey(view64.get(), "sub64").get(), "s", 64);
    }
    {
        RegKey view64 = machine.Open(machine.path(), KEY_WOW64_64KEY);
        ASSERT_NE(view64.get(), nullptr);
        ASSERT_EQ(ReadStored(view64.get(), "view"), WideValue(u"64")) << "two separate views";
    }
    RegKey destinationKey = CreateKey(scratch_.key(), "destination");
    RegistryObject source = ThirtyTwoBitObject(host_, machine.RootText(), false);
    RegistryObject destination = ReadyObject(host_, scratch_.RootText() + "\\destination", true);
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    EXPECT_EQ(Snapshot(destinationKey.get()),
              (Tree{{"", {{"view", WideValue(u"32")}}}, {"sub32", {{"s", DwordValue(32)}}}}));
    EXPECT_EQ(MasksOf(*interposer_, "RegOpenKeyExA"),
              (std::vector<uint64_t>{KEY_READ | KEY_WOW64_32KEY}));
    EXPECT_EQ(MasksOf(*interposer_, "RegCreateKeyExA"), (std::vector<uint64_t>{KEY_ALL_ACCESS}));
}

// The registry holds the placeholder; the raw read of a WOW64 process expands it, and the ANSI
// write stores the text as it comes.
class CopyProgramFilesTest : public CopyViewsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CopyProgramFilesTest, PlaceholderArrivesExpandedOnlyOnWow64) {
    const bool wow64 = GetParam();
    StartWith(wow64);
    RegKey sourceKey = CreateKey(scratch_.key(), "source");
    RegKey destinationKey = CreateKey(scratch_.key(), "destination");
    PutAnsiText(sourceKey.get(), "expand", "%PrgFls______%\\y", REG_EXPAND_SZ);
    PutAnsiText(sourceKey.get(), "text", "%PrgFls______%\\x");
    const Tree before = Snapshot(sourceKey.get());
    RegistryObject source = ReadyObject(host_, scratch_.RootText() + "\\source");
    RegistryObject destination = ReadyObject(host_, scratch_.RootText() + "\\destination", true);
    interposer_->ResetCounts();

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), 0);

    const std::string x = wow64 ? "%ProgramFiles%\\x" : "%PrgFls______%\\x";
    const std::string y = wow64 ? "%ProgramFiles%\\y" : "%PrgFls______%\\y";
    EXPECT_EQ(ReadStored(destinationKey.get(), "text", QueryWith::Ansi),
              (StoredValue{REG_SZ, AnsiBytes(x)}));
    EXPECT_EQ(ReadStored(destinationKey.get(), "expand", QueryWith::Ansi),
              (StoredValue{REG_SZ, AnsiBytes(y)}));
    EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 2u);
    EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
    EXPECT_EQ(Snapshot(sourceKey.get()), before);
}

INSTANTIATE_TEST_SUITE_P(Processes, CopyProgramFilesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& test) {
                             return test.param ? "Wow64" : "NotWow64";
                         });

}  // namespace
}  // namespace win32_reg::test
