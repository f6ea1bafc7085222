#include "support/process_user.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "support/kernel_handle.h"

namespace win32_reg::test {

std::string ProcessUserSid() {
    KernelHandle token;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()));
    alignas(TOKEN_USER) char buffer[256];
    DWORD size = 0;
    EXPECT_TRUE(GetTokenInformation(token.get(), TokenUser, buffer, sizeof(buffer), &size));
    char* text = nullptr;
    EXPECT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text));
    std::string sid = text != nullptr ? text : "";
    LocalFree(text);
    return sid;
}

}  // namespace win32_reg::test
