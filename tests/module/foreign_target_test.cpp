// An empty REG_BINARY read as a serialized object empties its target through the target's own
// ResetObject; a live host object that the host does not serialize has something else at that
// place of its table, and is refused before anything of it is called.
#include <gtest/gtest.h>

#include "frame/status.h"
#include "support/module_fixture.h"
#include "support/value_bytes.h"

namespace win32_reg::test {
namespace {

using tessel::RegistryObject;

class ForeignTargetTest : public LoadedModuleTest {
  protected:
    void SetUp() override {
        LoadedModuleTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(RegSetValueExW(scratch_.key(), L"Empty", 0, REG_BINARY, nullptr, 0),
                  ERROR_SUCCESS);
    }
    ScratchKey scratch_;
};

TEST_F(ForeignTargetTest, AnObjectOfAnotherInterfaceIsRefusedUncalled) {
    RegistryObject reader = ReadyObject(host_, scratch_.RootText());
    // Another Registry object: position 6 of its table is GetValue, which resets its last
    // error when called.
    RegistryObject other = ReadyObject(host_, scratch_.RootText());
    uint32_t type = value_type::U32;
    uint32_t size = 0;
    ASSERT_EQ(other.GetValue(&size, nullptr, "missing", &type, &size, sizeof size),
              ERR_KEY_NOT_FOUND);
    ASSERT_EQ(other.LastWinError().value, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    tessel::Object string = host_.CreateString(u"kept");

    for (tessel::Object target : {other.get(), string}) {
        size = UNTOUCHED;
        type = value_type::Serialized;
        EXPECT_EQ(reader.GetValue(&size, nullptr, "Empty", &type, target, 0), ERR_BAD_PARAMETER);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, value_type::Serialized);
    }
    EXPECT_EQ(other.LastWinError().value, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND))
        << "the other object was not called";
    EXPECT_EQ(host_.StringText(string), u"kept");
    host_.CloseObject(string);

    // A sample, which the host serializes, is emptied.
    const Bytes payload = {1, 2, 3};
    tessel::Object sample = host_.CreateSample(HostBytes(payload));
    type = value_type::Serialized;
    EXPECT_EQ(reader.GetValue(&size, nullptr, "Empty", &type, sample, 0), 0);
    EXPECT_EQ(BytesOf(host_.SamplePayload(sample)), Bytes{});
    host_.CloseObject(sample);
}

}  // namespace
}  // namespace win32_reg::test
