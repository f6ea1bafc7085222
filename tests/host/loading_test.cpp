// Loading images and calling their entry point.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "frame/status.h"
#include "tessel/host.h"

namespace {

using namespace tessel;
using namespace win32_reg;

// Loads a real module from the program's own folder, calls its entry point and unloads it again.
// The tests rely on that module and the test program lying in the same directory, which the first
// test checks. Whether a module is still in the process is asked with GetModuleHandleW, which
// takes no reference and so doesn't disturb the count under test.
std::filesystem::path ModulePath() {
    return Host::ModuleDirectory() / "WIN32_REG.dll";
}

TEST(LoadingTest, ModuleDirectoryIsTheFolderOfThisProgram) {
    std::filesystem::path directory = Host::ModuleDirectory();
    EXPECT_TRUE(std::filesystem::exists(directory / "host_tests.exe")) << directory;
    EXPECT_TRUE(std::filesystem::exists(ModulePath())) << directory;
}

TEST(LoadingTest, AMissingImageDoesNotLoad) {
    Host host;
    std::filesystem::path missing = Host::ModuleDirectory() / "NO_SUCH_PLUGIN.dll";
    EXPECT_EQ(host.LoadImage(missing), nullptr);
    EXPECT_LT(host.Load(missing), 0);
    // A recognizable value, so that a write to the status by the failing call would be seen.
    Status status = 0x1234;
    EXPECT_FALSE(host.CallEntry(nullptr, REASON_PLUGIN_LOAD, &status));
    EXPECT_EQ(status, 0x1234);
}

TEST(LoadingTest, CallEntryReachesTheImagesEntryPoint) {
    Host host;
    HMODULE module = host.LoadImage(ModulePath());
    ASSERT_NE(module, nullptr);
    // A reason that is not the plug-in load: the module answers TRUE and leaves the status.
    Status status = 0x1234;
    EXPECT_TRUE(host.CallEntry(module, 12345, &status));
    EXPECT_EQ(status, 0x1234);
}

TEST(LoadingTest, UnloadReleasesEveryReferenceTheHostTook) {
    Host host;
    HMODULE module = host.LoadImage(ModulePath());
    ASSERT_NE(module, nullptr);
    // Loading again gives the same module but adds a reference, so the single Unload below has to
    // release two.
    ASSERT_EQ(host.LoadImage(ModulePath()), module);
    host.Unload(module);
    EXPECT_EQ(GetModuleHandleW(L"WIN32_REG.dll"), nullptr);
}

TEST(LoadingTest, DestroyingTheHostUnloadsItsModules) {
    {
        // The inner scope destroys the host before the last check, without any explicit Unload.
        Host host;
        ASSERT_NE(host.LoadImage(ModulePath()), nullptr);
        EXPECT_NE(GetModuleHandleW(L"WIN32_REG.dll"), nullptr);
    }
    EXPECT_EQ(GetModuleHandleW(L"WIN32_REG.dll"), nullptr);
}

}  // namespace
