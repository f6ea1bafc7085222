// What the bad-input sweeps found, one focused test each.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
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

// The ANSI registry functions count a name's length in 16 bits: a name of 65536 characters
// or more is cut to its length modulo 65536. Each name below is cut to one that exists, and
// the call would act on it and succeed. Names longer than the registry holds (32767
// characters) are refused before the registry is asked.
TEST_F(BadInputFixesTest, NamesLongerThanTheRegistryHoldsAreRefused) {
    const std::string wrap(65536, 'q');  // cut away entirely
    struct Case {
        const char* what;
        std::function<Status()> call;
    };
    HKEY out = KeyValue(UNTOUCHED);
    uint32_t size = UNTOUCHED;
    uint32_t type = 9;
    GuardedBuffer buffer(64);
    const uint32_t four = 4;
    const Case cases[] = {
        {"OpenKey", [&] { return registry_.OpenKey(&out, nullptr, ("Sub" + wrap).c_str(), 0); }},
        {"OpenKey, create",
         [&] { return registry_.OpenKey(&out, nullptr, ("Sub" + wrap).c_str(), 1); }},
        {"GetValue",
         [&] {
             return registry_.GetValue(&size, nullptr, ("Inner" + wrap).c_str(), &type,
                                       buffer.data(), buffer.size());
         }},
        {"GetValue, wide",
         [&] {
             type = 10;
             return registry_.GetValue(&size, nullptr, ("Inner" + wrap).c_str(), &type,
                                       buffer.data(), buffer.size());
         }},
        {"SetValue",
         [&] { return registry_.SetValue(nullptr, ("Inner" + wrap).c_str(), 4, &four, 4); }},
        {"DeleteValue", [&] { return registry_.DeleteValue(nullptr, ("Inner" + wrap).c_str()); }},
        {"DeleteKey", [&] { return registry_.DeleteKey(nullptr, ("Sub" + wrap).c_str()); }},
        {"CopyKeyByName",
         [&] { return registry_.CopyKeyByName(("Sub" + wrap).c_str(), destination_.get()); }},
        {"SetRootStr", [&] { return registry_.SetRootStr(("hklm\\Software" + wrap).c_str(), 1); }},
    };
    for (const Case& c : cases) {
        RunCase(c.what, [&] {
            EXPECT_EQ(c.call(), ERR_BAD_PARAMETER);
            EXPECT_EQ(RegistryCalls(*interposer_), 0u) << interposer_->LogText();
            EXPECT_EQ(LastError(registry_), 0u);
        });
    }
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, 10u);
    EXPECT_EQ(buffer.Extent(), 0u);
    EXPECT_TRUE(buffer.GuardsIntact());
    EXPECT_EQ(TextValue(src_, "Inner"), "root");
    EXPECT_TRUE(KeyExists(src_, "Sub\\Deeper"));
    EXPECT_EQ(ValueCount(dst_), 0u);
    EXPECT_EQ(SubKeyCount(dst_), 1u) << "Foreign alone";
    EXPECT_EQ(registry_.RootPoint().value, scratch_.path() + "\\Src");

    // The property records a path for the object to open when it becomes ready.
    RunCase("PROP_ROOT_POINT", [&] {
        tessel::RegistryObject object = Unready();
        const std::string text = "hkcu\\" + scratch_.path() + "\\Src" + wrap;
        uint32_t count = UNTOUCHED;
        EXPECT_EQ(object.SetProperty(PROP_ROOT_POINT, text.c_str(),
                                     static_cast<uint32_t>(text.size() + 1), &count),
                  ERR_BAD_PARAMETER);
        EXPECT_EQ(count, UNTOUCHED);
        EXPECT_EQ(object.Ready(), 0);
        EXPECT_EQ(object.RootHandle().value, nullptr) << "no path to open";
    });
}

// The bound itself: 32767 characters reach the registry, which answers for itself; one more
// is refused by the module.
TEST_F(BadInputFixesTest, TheLongestNameReachesTheRegistry) {
    const uint32_t four = 4;
    for (size_t length : {size_t{32767}, size_t{32768}}) {
        const std::string name = LongName(length);
        RunCase(std::to_string(length) + " characters", [&] {
            const Status status = registry_.SetValue(nullptr, name.c_str(), 4, &four, 4);
            if (length == 32767) {
                EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 1u);
                EXPECT_TRUE(Failed(status)) << "the registry takes value names of 16383";
            } else {
                EXPECT_EQ(status, ERR_BAD_PARAMETER);
                EXPECT_EQ(interposer_->Calls("RegSetValueExA"), 0u);
            }
        });
    }
    EXPECT_EQ(ValueCount(src_), 1u);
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

INSTANTIATE_TEST_SUITE_P(Families, WideTextOfOneByteTest, AllFamilies(), FamilyName);

}  // namespace
}  // namespace win32_reg::test
