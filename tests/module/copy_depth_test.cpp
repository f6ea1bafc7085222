// A copy into its own tree: every level copied adds one more below the destination, so only
// the bound on the walk's depth ends it.
#include <gtest/gtest.h>

#include "frame/status.h"
#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

class CopyDepthTest : public LoadedModuleTest {
  protected:
    // Levels of "a" below the scratch key's "a", read with the Win32 API.
    uint32_t DepthBelowA() const {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(scratch_.key(), "a", 0, KEY_READ, &key), ERROR_SUCCESS);
        uint32_t depth = 0;
        HKEY next = nullptr;
        while (key != nullptr && RegOpenKeyExA(key, "a", 0, KEY_READ, &next) == ERROR_SUCCESS) {
            RegCloseKey(key);
            key = next;
            ++depth;
        }
        if (key != nullptr) {
            RegCloseKey(key);
        }
        return depth;
    }

    ScratchKey scratch_;
};

TEST_F(CopyDepthTest, CopyIntoItsOwnSubKeyStopsAtTheNestingLimit) {
    CreateSubKey(scratch_.key(), "a");
    ASSERT_EQ(RegSetValueExA(scratch_.key(), "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_SUCCESS);
    RegistryObject source = ReadyObject(host_, scratch_.RootText());
    RegistryObject destination = ReadyObject(host_, scratch_.RootText() + "\\a", true);

    EXPECT_EQ(source.CopyKey(nullptr, destination.get(), nullptr), ERR_BAD_PARAMETER);

    // The root's "a" went into a\a, that one's into a\a\a, and so on: one level per level
    // walked, up to 512 below the copied key.
    EXPECT_EQ(DepthBelowA(), 512u);
    EXPECT_EQ(SubKeyCount(scratch_.key()), 1u);
    EXPECT_EQ(ValueCount(scratch_.key()), 1u);
}

}  // namespace
}  // namespace win32_reg::test
