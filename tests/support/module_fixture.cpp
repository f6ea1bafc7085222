#include "support/module_fixture.h"

namespace win32_reg::test {

std::filesystem::path ModulePath() {
    return tessel::Host::ModuleDirectory() / "WIN32_REG.dll";
}

void ModuleTest::SetUp() {
    module_ = host_.LoadImage(ModulePath());
    ASSERT_NE(module_, nullptr) << "cannot load " << ModulePath().string();
    interposer_ = std::make_unique<Interposer>(module_);
}

void ModuleTest::TearDown() {
    // Every object the test made is closed by now (the client layer's objects close at the
    // end of their scope); then every key and block must be accounted for. The import table
    // is restored before the module is unloaded.
    EXPECT_EQ(host_.LiveObjects(), 1u) << "objects other than the root left open";
    // TearDown also runs after a failed SetUp, when either member may still be null.
    if (interposer_ != nullptr) {
        interposer_->ExpectBalanced();
        interposer_.reset();
    }
    if (module_ != nullptr) {
        host_.Unload(module_);
        module_ = nullptr;
    }
    EXPECT_EQ(host_.heap().LiveBlocks(), 0u) << "host blocks left allocated";
    for (const std::string& error : host_.heap().Errors()) {
        ADD_FAILURE() << "host heap: " << error;
    }
}

tessel::Status ModuleTest::Start() {
    // A nonzero start value, so an entry point that writes no status cannot pass for one that
    // reported 0.
    tessel::Status status = 0x7eadbeef;
    entryResult_ = host_.CallEntry(module_, tessel::REASON_PLUGIN_LOAD, &status);
    return status;
}

void LoadedModuleTest::SetUp() {
    ModuleTest::SetUp();
    // A failed ASSERT leaves only the function it is in, so the base SetUp returns here even when
    // the module did not load.
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(entryResult_);
    ASSERT_NE(host_.FindInterface(win32_reg::IID_REGISTRY), nullptr);
}

tessel::RegistryObject ReadyObject(tessel::Host& host, const std::string& rootText, bool writable) {
    auto [status, registry] = tessel::RegistryObject::Create(host);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(registry.SetReadOnly(!writable), 0);
    EXPECT_EQ(registry.SetRootPoint(rootText), 0);
    EXPECT_EQ(registry.Ready(), 0);
    EXPECT_NE(registry.RootHandle().value, nullptr);
    // A structured binding is not moved from implicitly on return, so the move has to be spelled
    // out.
    return std::move(registry);
}

std::vector<std::string> TraceTexts(const tessel::testing::HostProbe& probe, uint32_t level) {
    std::vector<std::string> texts;
    for (const tessel::TraceLine& line : probe.TraceLines()) {
        if (line.level == level) {
            texts.push_back(line.text);
        }
    }
    return texts;
}

std::vector<uint64_t> OpenMasks(const Interposer& interposer, bool withCreates) {
    std::vector<uint64_t> masks;
    for (const CallRecord& call : interposer.Log()) {
        // The names are compared whole, so calls recorded under another name, such as
        // RegOpenKeyExW, are not included.
        if (call.function == "RegOpenKeyExA" ||
            (withCreates && call.function == "RegCreateKeyExA")) {
            masks.push_back(call.detail);
        }
    }
    return masks;
}

}  // namespace win32_reg::test
