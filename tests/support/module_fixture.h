// Fixtures for tests of the module as shipped: WIN32_REG.dll loaded by the host, with the
// interposer on its imports from before the host's load call to the end of the test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/interposer.h"
#include "support/scratch_key.h"
#include "registry/interface.h"
#include "tessel/client/registry_object.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test {

// The module built beside the test programs.
std::filesystem::path ModulePath();

// Maps the module and interposes on its imports; the test calls Start() for the host's load
// call. At the end every object must be closed, and neither a key handle nor a host block may
// be left behind or released twice. The host's probe (probe_) is attached for the whole test:
// the host's records and fault switches are there.
class ModuleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The host's load call (reason 100). Returns the status the entry point wrote and keeps
    // the entry point's result in entryResult_.
    tessel::Status Start();

    tessel::Host host_;
    tessel::testing::HostProbe probe_{host_};
    HMODULE module_ = nullptr;
    std::unique_ptr<Interposer> interposer_;
    BOOL entryResult_ = FALSE;
};

// A module that loaded and registered.
class LoadedModuleTest : public ModuleTest {
  protected:
    void SetUp() override;
};

// The value out-parameters are filled with before a call, to show what was left alone.
constexpr uint32_t UNTOUCHED = 0xdeadbeef;

// A Registry object bound to `rootText` and made ready, read-only unless `writable`. A failure
// on the way is a test failure.
tessel::RegistryObject ReadyObject(tessel::Host& host, const std::string& rootText,
                                   bool writable = false);

// The texts of the trace lines of one level, in order.
std::vector<std::string> TraceTexts(const tessel::testing::HostProbe& probe, uint32_t level);

// The access masks of the module's RegOpenKeyExA (and, with creates, RegCreateKeyExA) calls,
// in their order.
std::vector<uint64_t> OpenMasks(const Interposer& interposer, bool withCreates = true);

}  // namespace win32_reg::test
