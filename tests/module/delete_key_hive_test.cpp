// DeleteKey with an empty name deletes the key it is given, with its tree; on a predefined
// hive, which the registry never deletes, the walk would first have emptied the hive. Such a
// call is refused before any registry call.
#include <gtest/gtest.h>

#include "frame/status.h"
#include "support/module_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

class DeleteKeyHiveTest : public LoadedModuleTest {};

TEST_F(DeleteKeyHiveTest, AnEmptyNameOnAHiveIsRefusedBeforeAnyRegistryCall) {
    ScratchKey scratch;
    RegistryObject registry = ReadyObject(host_, scratch.RootText(), true);
    // Should the module walk anyway, nothing of the hive goes: every registry call fails.
    for (std::string_view function : Interposer::RegistryFunctions()) {
        if (interposer_->Intercepts(function)) {
            interposer_->FailAll(function, ERROR_ACCESS_DENIED);
        }
    }
    interposer_->ResetCounts();
    const uint32_t before = SubKeyCount(HKEY_CURRENT_USER);
    struct Case {
        const char* what;
        HKEY key;
    };
    const Case cases[] = {
        {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {"HKEY_USERS", HKEY_USERS},
        // The hive number widened with zero upper bits, which the registry takes for the hive;
        // the object's root key turns it away already.
        {"zero-extended HKEY_CURRENT_USER", KeyValue(0x80000001u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tessel::Status expected =
            c.key == KeyValue(0x80000001u) ? ERR_KEY_NOT_FOUND : ERR_BAD_PARAMETER;
        EXPECT_EQ(registry.DeleteKey(c.key, ""), expected);
        EXPECT_EQ(registry.LastWinError().value, 0u);
    }
    // A root key that is a hive: the null key stands for it.
    auto [created, bound] = RegistryObject::Create(host_);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(bound.SetReadOnly(false), 0);
    interposer_->StopFailing("RegCloseKey");
    // The native query knows no hive handle, so no path is recorded; the root key is the hive
    // all the same.
    EXPECT_EQ(bound.SetRootKey(HKEY_CURRENT_USER, 0), ERR_UNEXPECTED);
    ASSERT_EQ(bound.RootHandle().value, HKEY_CURRENT_USER);
    interposer_->ResetCounts();
    EXPECT_EQ(bound.DeleteKey(nullptr, ""), ERR_BAD_PARAMETER);
    // Without a root key the zero-extended number reaches the module unchanged.
    auto [plain, unbound] = RegistryObject::Create(host_);
    ASSERT_EQ(plain, 0);
    ASSERT_EQ(unbound.SetReadOnly(false), 0);
    EXPECT_EQ(unbound.DeleteKey(KeyValue(0x80000001u), ""), ERR_BAD_PARAMETER);

    for (std::string_view function : Interposer::RegistryFunctions()) {
        if (interposer_->Intercepts(function)) {
            EXPECT_EQ(interposer_->Calls(function), 0u) << function;
            interposer_->StopFailing(function);
        }
    }
    EXPECT_EQ(SubKeyCount(HKEY_CURRENT_USER), before);
}

TEST_F(DeleteKeyHiveTest, AnEmptyNameOnAnOrdinaryKeyDeletesThatKeyWithItsTree) {
    ScratchKey scratch;
    CreateSubKey(scratch.key(), "gone\\below\\deeper");
    CreateSubKey(scratch.key(), "stays");
    RegistryObject registry = ReadyObject(host_, scratch.RootText(), true);
    HKEY gone = nullptr;
    ASSERT_EQ(registry.OpenKey(&gone, nullptr, "gone", 0), 0);
    EXPECT_EQ(registry.DeleteKey(gone, ""), 0);
    EXPECT_EQ(registry.CloseKey(gone), 0);
    EXPECT_FALSE(KeyExists(scratch.key(), "gone"));
    EXPECT_TRUE(KeyExists(scratch.key(), "stays"));
}

}  // namespace
}  // namespace win32_reg::test
