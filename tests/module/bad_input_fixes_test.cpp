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

}  // namespace
}  // namespace win32_reg::test
