// DeleteKey with an empty name deletes the key it is given, with its tree; on a predefined
// hive, which the registry never deletes, the walk would first have emptied the hive. Such a
// call is refused before any registry call, and so is a leading backslash on a hive, which the
// registry forgives on the classes hive when it opens a key but not when it deletes one, and
// Clean of a root key that is a hive.
#include <gtest/gtest.h>

#include <string>

#include "frame/status.h"
#include "support/delete_fixture.h"
#include "support/machine_key.h"
#include "support/module_fixture.h"
#include "support/registry_shield.h"
#include "tessel/client/reg_key.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

class DeleteKeyHiveTest : public LoadedModuleTest {
  protected:
    // A writable object whose root key is the hive: SetRootKey binds it although the native
    // query cannot name it.
    RegistryObject BoundToHive(HKEY hive) {
        auto [created, bound] = RegistryObject::Create(host_);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(bound.SetReadOnly(false), 0);
        EXPECT_EQ(bound.SetRootKey(hive, 0), ERR_UNEXPECTED);
        EXPECT_EQ(bound.RootHandle().value, hive);
        return std::move(bound);
    }
};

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

// A key of the classes hive with a tree, made and removed with the test's own calls.
class ClassesKey {
  public:
    ClassesKey() : name_("Win32RegTests." + RunningTestName()) {
        CreateSubKey(HKEY_CLASSES_ROOT, name_ + "\\a\\b");
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        key_.reset(key);
        AddKey(key, "c");
    }
    ~ClassesKey() {
        key_.reset();
        RegDeleteTreeA(HKEY_CLASSES_ROOT, name_.c_str());
    }
    ClassesKey(const ClassesKey&) = delete;
    ClassesKey& operator=(const ClassesKey&) = delete;

    const std::string& name() const { return name_; }
    Contents Stored() const { return key_ ? ContentsOf(key_.get()) : Contents{}; }

  private:
    std::string name_;
    tessel::RegKey key_;
};

// "\" opens the classes hive itself and "\K" opens K, where a deletion of "\K" fails: the
// walk would empty the hive, or K's tree, and then miss what it emptied.
TEST_F(DeleteKeyHiveTest, ALeadingBackslashOnAHiveIsRefusedBeforeAnyRegistryCall) {
    ScratchKey scratch;
    ClassesKey classes;
    const Contents tree = classes.Stored();
    ASSERT_EQ(tree, (Contents{"a", "a\\b", "c", "c:x", "c:y"}));
    RegistryObject registry = ReadyObject(host_, scratch.RootText(), true);
    auto [plain, unbound] = RegistryObject::Create(host_);
    ASSERT_EQ(plain, 0);
    ASSERT_EQ(unbound.SetReadOnly(false), 0);
    RegistryObject bound = BoundToHive(HKEY_CLASSES_ROOT);
    const uint32_t before = SubKeyCount(HKEY_CLASSES_ROOT);
    const std::string below = "\\" + classes.name();
    struct Case {
        const char* what;
        const RegistryObject& object;
        HKEY key;
        std::string name;
    };
    const Case cases[] = {
        {"the hive itself", registry, HKEY_CLASSES_ROOT, "\\"},
        {"the hive itself, twice", registry, HKEY_CLASSES_ROOT, "\\\\"},
        {"a key of the hive", registry, HKEY_CLASSES_ROOT, below},
        {"a key of the hive through the zero-extended number", unbound, KeyValue(0x80000000u),
         below},
        {"the hive as the root key", bound, nullptr, "\\"},
        {"a key below the hive as the root key", bound, nullptr, below},
        {"another hive", registry, HKEY_CURRENT_USER, "\\" + scratch.path()},
    };
    {
        const RegistryShield shield(*interposer_);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.object.DeleteKey(c.key, c.name.c_str()), ERR_BAD_PARAMETER);
            EXPECT_EQ(c.object.LastWinError().value, 0u);
        }
        EXPECT_EQ(shield.Calls(), 0u) << interposer_->LogText();
    }
    EXPECT_EQ(SubKeyCount(HKEY_CLASSES_ROOT), before);
    EXPECT_EQ(classes.Stored(), tree);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, scratch.path()));

    // The same key named without the backslash goes whole.
    EXPECT_EQ(registry.DeleteKey(HKEY_CLASSES_ROOT, classes.name().c_str()), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classes.name()));
    EXPECT_EQ(SubKeyCount(HKEY_CLASSES_ROOT), before - 1);
}

// SetRootKey binds a hive even when it fails; Clean, and Ready with PROP_CLEAN, refuse to
// empty it.
TEST_F(DeleteKeyHiveTest, CleanOfARootKeyThatIsAHiveIsRefusedBeforeAnyRegistryCall) {
    const uint32_t before = SubKeyCount(HKEY_CURRENT_USER);
    for (HKEY hive :
         {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, KeyValue(0x80000001u)}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(hive));
        RegistryObject bound = BoundToHive(hive);
        const RegistryShield shield(*interposer_);
        EXPECT_EQ(bound.Clean(), ERR_BAD_PARAMETER);
        EXPECT_EQ(bound.LastWinError().value, 0u);
        ASSERT_EQ(bound.SetClean(1), 0);
        EXPECT_EQ(bound.Ready(), ERR_BAD_PARAMETER);
        EXPECT_EQ(bound.LastWinError().value, 0u);
        EXPECT_EQ(shield.Calls(), 0u) << interposer_->LogText();
    }
    EXPECT_EQ(SubKeyCount(HKEY_CURRENT_USER), before);
}

}  // namespace
}  // namespace win32_reg::test
