// What the bad-input sweeps found, one focused test each.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "frame/status.h"
#include "registry/interface.h"
#include "support/bad_input_fixture.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"

namespace win32_reg::test {
namespace {

using tessel::Status;

using BadInputFixesTest = BadInputTest;

// An empty REG_BINARY resets the target of id 57 through the target's own table; a target
// that is no live host object (caller bytes, an object already closed) is refused before
// the registry is asked, whatever the value holds.
TEST_F(BadInputFixesTest, SerializedTargetThatIsNoLiveObjectIsRefused) {
    ASSERT_EQ(RegSetValueExA(src_, "EmptyBin", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    const Bytes form = SerializedSample(host_, {1, 2, 3});
    ASSERT_EQ(RegSetValueExA(src_, "Serialized", 0, REG_BINARY, form.data(),
                             static_cast<DWORD>(form.size())),
              ERROR_SUCCESS);
    GuardedBuffer bytes(64);
    tessel::Object closed = host_.CreateSample();
    host_.CloseObject(closed);
    for (const char* name : {"EmptyBin", "Serialized", "Missing"}) {
        for (void* target : {static_cast<void*>(bytes.data()), static_cast<void*>(closed)}) {
            RunCase(std::string(name) + (target == closed ? ", closed sample" : ", caller bytes"),
                    [&] {
                        uint32_t size = UNTOUCHED;
                        uint32_t type = value_type::Serialized;
                        EXPECT_EQ(registry_.GetValue(&size, nullptr, name, &type, target, 0),
                                  ERR_BAD_PARAMETER);
                        EXPECT_EQ(size, 0u);
                        EXPECT_EQ(type, value_type::Serialized);
                        EXPECT_EQ(LastError(registry_), 0u);
                        EXPECT_EQ(interposer_->Calls("RegQueryValueExA"), 0u);
                    });
        }
    }
    EXPECT_EQ(bytes.Extent(), 0u);
    EXPECT_TRUE(bytes.GuardsIntact());
}

// A wide text of one byte holds no whole character. It is the empty string, on both families,
// and the module reads no byte past the one it was given.
class WideTextOfOneByteTest : public BadInputTest, public ::testing::WithParamInterface<Family> {
  protected:
    WideTextOfOneByteTest() : BadInputTest(GetParam()) {}
};

TEST_P(WideTextOfOneByteTest, IsTheEmptyString) {
    PageEndBytes text("r");
    RunCase("SetValue", [&] {
        EXPECT_EQ(registry_.SetValue(nullptr, "V", value_type::WideText, text.data(), 1), 0);
        EXPECT_EQ(ReadStored(src_, "V"), WideValue(u""));
        EXPECT_EQ(interposer_->Calls("RegSetValueExW"), 0u);
        EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 1u);
    });
    RunCase("SetValueByIndex", [&] {
        EXPECT_EQ(registry_.SetValueByIndex(nullptr, 0, value_type::WideText, text.data(), 1, 0),
                  0);
        EXPECT_EQ(ReadStored(src_, "Inner"), WideValue(u""));
    });
}

INSTANTIATE_TEST_SUITE_P(Families, WideTextOfOneByteTest,
                         ::testing::Values(Family::Nt, Family::NineX, Family::Wow64));

}  // namespace
}  // namespace win32_reg::test
