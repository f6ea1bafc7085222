// Token objects and their full name, the process user's SID text.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "frame/host/system.h"
#include "frame/status.h"
#include "support/process_user.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace {

using namespace tessel;
using namespace win32_reg;

constexpr char SENTINEL = 'x';

// Tokens are children of creator_. There is no heap check for all tests here, because
// ATokenLeftOpenIsClosedWithItsCreatorAndReported ends with a leak on record.
class TokenTest : public ::testing::Test {
  protected:
    // The expectation does not stop the test, so after a failed creation the caller still gets
    // whatever the call left in `token`.
    Object NewToken() {
        Object token = reinterpret_cast<Object>(0xdeadbeef);
        EXPECT_EQ(SysCreateChildObject(creator_, &token, IID_TOKEN), 0);
        return token;
    }

    Status FullName(Object token, char* buffer, uint32_t size, int32_t codePage = CP_HOST_ANSI) {
        return SysGetStringProperty(token, PROP_TOKEN_FULL_NAME, buffer, size, codePage);
    }

    Host host_;
    tessel::testing::HostProbe probe_{host_};
    // Made from host_, so it must be declared after it.
    Object creator_ = host_.CreateSample();
};

TEST_F(TokenTest, FullNameIsTheProcessUsersSid) {
    const std::string sid = win32_reg::test::ProcessUserSid();
    ASSERT_FALSE(sid.empty());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    ASSERT_EQ(sid.rfind("S-1-", 0), 0u) << sid;

    Object token = NewToken();
    EXPECT_EQ(host_.InterfaceOf(token), IID_TOKEN);
    EXPECT_EQ(host_.ParentOf(token), creator_);
    std::array<char, 256> buffer;
    buffer.fill(SENTINEL);
    ASSERT_EQ(FullName(token, buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
    EXPECT_EQ(std::string(buffer.data()), sid);
    // The terminator is at sid.size(); the byte after it must be untouched.
    EXPECT_EQ(buffer[sid.size() + 1], SENTINEL);

    EXPECT_EQ(SysCloseObject(token), 0);
    EXPECT_FALSE(host_.IsLive(token));
    EXPECT_TRUE(host_.heap().Errors().empty());
}

TEST_F(TokenTest, ABufferTooSmallForTextAndZeroGetsNothing) {
    // A name of fixed length makes the size limits independent of the user running the test.
    probe_.SetTokenNameOverride(std::string(300, 'n'));
    Object token = NewToken();
    std::vector<char> buffer(400, SENTINEL);

    struct Case {
        uint32_t size;
        Status status;
    };
    // 300 bytes would hold the 300 characters but not the zero, so 301 is the smallest size that
    // works.
    for (const Case& c : {Case{256, ERR_BUFFER_TOO_SMALL}, Case{300, ERR_BUFFER_TOO_SMALL}}) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FullName(token, buffer.data(), c.size), c.status);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), SENTINEL), 400);
    }
    ASSERT_EQ(FullName(token, buffer.data(), 301), 0);
    EXPECT_EQ(std::string(buffer.data()), std::string(300, 'n'));
    EXPECT_EQ(buffer[301], SENTINEL);
}

TEST_F(TokenTest, SwitchesMakeCreationAndTheNameFail) {
    probe_.SetTokenCreateStatus(ERR_ACCESS_DENIED);
    Object token = reinterpret_cast<Object>(0xdeadbeef);
    EXPECT_EQ(SysCreateChildObject(creator_, &token, IID_TOKEN), ERR_ACCESS_DENIED);
    // A failed creation sets the caller's pointer to null and does not leave it as it was.
    EXPECT_EQ(token, nullptr);
    // Counted after the refused creation, so the later count of one more stands for the token
    // alone.
    size_t objects = host_.LiveObjects();

    // The two switches are independent: creation has to work again before the name's failure can
    // be reached.
    probe_.SetTokenCreateStatus(0);
    probe_.SetTokenNameStatus(ERR_NO_MEMORY);
    token = NewToken();
    EXPECT_EQ(host_.LiveObjects(), objects + 1);
    std::array<char, 256> buffer;
    buffer.fill(SENTINEL);
    EXPECT_EQ(FullName(token, buffer.data(), 256), ERR_NO_MEMORY);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), SENTINEL), 256);
}

TEST_F(TokenTest, OnlyTheAnsiFullNameIsServed) {
    Object token = NewToken();
    std::array<char, 256> buffer;
    buffer.fill(SENTINEL);
    // Three refusals with one cause each: the code page, the property id, and an object that is
    // not a token. None of them may touch the buffer.
    EXPECT_EQ(FullName(token, buffer.data(), 256, CP_HOST_UTF16), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(SysGetStringProperty(token, 0x20900042, buffer.data(), 256, CP_HOST_ANSI),
              ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(
        SysGetStringProperty(creator_, PROP_TOKEN_FULL_NAME, buffer.data(), 256, CP_HOST_ANSI),
        ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), SENTINEL), 256);
}

TEST_F(TokenTest, ATokenLeftOpenIsClosedWithItsCreatorAndReported) {
    Object token = NewToken();
    // Closing the parent closes the open token too and records one heap error, which gives the
    // number of children left.
    EXPECT_EQ(host_.CloseObject(creator_), 0);
    EXPECT_FALSE(host_.IsLive(token));
    std::vector<std::string> errors = host_.heap().Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("leak:", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("1 child object(s)"), std::string::npos) << errors[0];
}

}  // namespace
