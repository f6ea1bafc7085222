// IsValidObject, CheckInterface, GetBoolProperty and CloseObject of the system table:
// answers about pointers that may be anything.
#include <gtest/gtest.h>

#include <array>

#include "frame/host/system.h"
#include "frame/status.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

class ObjectValidityTest : public ::testing::Test {
  protected:
    Host host_;
    tessel::testing::HostProbe probe_{host_};
    Object string_ = host_.CreateString(u"abc");
    Object sample_ = host_.CreateSample();
};

TEST_F(ObjectValidityTest, IsValidObjectKnowsLiveHandlesOnly) {
    // The child object gives the table below a live handle that was made through the system table
    // and not by the host's own create functions.
    Object token = nullptr;
    ASSERT_EQ(SysCreateChildObject(sample_, &token, IID_TOKEN), 0);
    Object closed = host_.CreateSample();
    ASSERT_EQ(host_.CloseObject(closed), 0);
    Host other;  // made after the close: must not revive the closed handle's address
    std::array<char, 64> local{};
    void* block = nullptr;
    ASSERT_EQ(SysMemAlloc(sample_, &block, 24), 0);  // a heap block, as a TextRecord holds

    struct Case {
        const char* name;
        const void* pointer;
        bool valid;
    };
    // Validity isn't tied to the asking object's host: the other host's root counts as valid. The
    // address of a handle's second word does not, although CheckInterface and CloseObject accept
    // that form for the object they act for.
    const Case cases[] = {
        {"root", host_.root(), true},
        {"string", string_, true},
        {"sample", sample_, true},
        {"token", token, true},
        {"another host's root", other.root(), true},
        {"null", nullptr, false},
        {"closed object", closed, false},
        {"second word of a handle", &sample_->system, false},
        {"inside a handle", reinterpret_cast<const char*>(sample_) + 1, false},
        {"stack memory", local.data(), false},
        {"heap block", block, false},
        {"small number", reinterpret_cast<const void*>(8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Status status = SysIsValidObject(sample_, c.pointer);
        // Only the sign of the status is compared; a negative one means not valid.
        EXPECT_EQ(status >= 0, c.valid) << status;
    }
    EXPECT_EQ(SysMemFree(sample_, block), 0);
}

TEST_F(ObjectValidityTest, CheckInterfaceMatchesLiveObjectsOfThatInterface) {
    std::array<char, 24> local{};
    struct Case {
        const char* name;
        const void* other;
        uint32_t interfaceId;
        Status status;
    };
    // Two refusals are kept apart: a live object of another interface gives ERR_TYPE_MISMATCH,
    // while a pointer that is no live object gives ERR_BAD_PARAMETER.
    const Case cases[] = {
        {"string as string", string_, IID_STRING, 0},
        {"sample as sample", sample_, IID_SAMPLE, 0},
        {"root as root", host_.root(), IID_ROOT, 0},
        {"string as token", string_, IID_TOKEN, ERR_TYPE_MISMATCH},
        {"sample as string", sample_, IID_STRING, ERR_TYPE_MISMATCH},
        {"stack memory as string", local.data(), IID_STRING, ERR_BAD_PARAMETER},
        {"null as string", nullptr, IID_STRING, ERR_BAD_PARAMETER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer must be the same with either flag.
        for (uint32_t flag : {0u, 1u}) {
            EXPECT_EQ(SysCheckInterface(sample_, c.other, c.interfaceId, flag), c.status);
        }
    }
    ASSERT_EQ(host_.CloseObject(string_), 0);
    // The same pointer matched as a string above; once closed it is no longer an object at all,
    // hence the bad parameter and not a type mismatch.
    EXPECT_EQ(SysCheckInterface(sample_, string_, IID_STRING, 1), ERR_BAD_PARAMETER);
}

TEST_F(ObjectValidityTest, CheckInterfaceCallsAreRecordedWithTheirArguments) {
    EXPECT_TRUE(probe_.InterfaceChecks().empty());
    EXPECT_EQ(SysCheckInterface(sample_, string_, IID_STRING, 1), 0);
    EXPECT_EQ(TableEntry<CheckInterfaceFn>(string_->system, system_pos::CheckInterface)(
                  &string_->system, sample_, IID_STRING, 7, 8, 0),
              ERR_TYPE_MISMATCH);
    EXPECT_EQ(SysCheckInterface(sample_, nullptr, IID_TOKEN, 0), ERR_BAD_PARAMETER);

    const auto checks = probe_.InterfaceChecks();
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].self, sample_);
    EXPECT_EQ(checks[0].other, string_);
    EXPECT_EQ(checks[0].interfaceId, IID_STRING);
    EXPECT_EQ(checks[0].reserved1, 0u);
    EXPECT_EQ(checks[0].reserved2, 0u);
    EXPECT_EQ(checks[0].flag, 1u);
    EXPECT_EQ(checks[0].status, 0);
    // Acted for through the second word: the same object.
    EXPECT_EQ(checks[1].self, string_);
    EXPECT_EQ(checks[1].other, sample_);
    EXPECT_EQ(checks[1].reserved1, 7u);
    EXPECT_EQ(checks[1].reserved2, 8u);
    EXPECT_EQ(checks[1].flag, 0u);
    EXPECT_EQ(checks[1].status, ERR_TYPE_MISMATCH);
    EXPECT_EQ(checks[2].other, nullptr);
    EXPECT_EQ(checks[2].interfaceId, IID_TOKEN);
    EXPECT_EQ(checks[2].status, ERR_BAD_PARAMETER);

    // Another host's objects record on their own host.
    Host other;
    tessel::testing::HostProbe otherProbe(other);
    Object foreign = other.CreateSample();
    EXPECT_EQ(SysCheckInterface(foreign, string_, IID_STRING, 1), 0);
    EXPECT_EQ(probe_.InterfaceChecks().size(), 3u);
    EXPECT_EQ(otherProbe.InterfaceChecks().size(), 1u);
}

TEST_F(ObjectValidityTest, GetBoolPropertyAnswersWhatTheHostWasTold) {
    auto getBool = TableEntry<GetBoolPropertyFn>(sample_->system, system_pos::GetBoolProperty);
    // A property that was never set answers 0, the same as one set to false.
    EXPECT_EQ(getBool(sample_, PROP_HOST_STRICT_OPEN), 0);
    host_.SetHostBool(sample_, PROP_HOST_STRICT_OPEN, true);
    EXPECT_EQ(getBool(sample_, PROP_HOST_STRICT_OPEN), 1);
    EXPECT_EQ(getBool(&sample_->system, PROP_HOST_STRICT_OPEN), 1);
    EXPECT_EQ(getBool(string_, PROP_HOST_STRICT_OPEN), 0);  // per object
    EXPECT_EQ(getBool(sample_, 0x10600003), 0);
    host_.SetHostBool(sample_, PROP_HOST_STRICT_OPEN, false);
    EXPECT_EQ(getBool(sample_, PROP_HOST_STRICT_OPEN), 0);
}

TEST_F(ObjectValidityTest, CloseObjectThroughTheSystemTable) {
    // Taken before any close, so that the count at the end shows one object gone: the refused
    // close of the root and the second close of the sample must not change it.
    const size_t objects = host_.LiveObjects();
    EXPECT_EQ(SysCloseObject(host_.root()), ERR_ACCESS_DENIED);
    auto close = TableEntry<CloseObjectFn>(sample_->system, system_pos::CloseObject);
    EXPECT_EQ(close(&sample_->system), 0);  // the second-word form
    EXPECT_FALSE(host_.IsLive(sample_));
    // The function pointer was read from the table earlier, so the closed handle is only passed as
    // a value and never read through here.
    EXPECT_EQ(close(sample_), ERR_BAD_PARAMETER);
    EXPECT_EQ(host_.LiveObjects(), objects - 1);
    EXPECT_TRUE(host_.IsLive(host_.root()));
}

}  // namespace
