// The user the test program runs as: the name of that user's hive below HKEY_USERS.
#pragma once

#include <string>

namespace win32_reg::test {

// The process token's user SID as text ("S-1-5-21-..."); a failure is a test failure.
std::string ProcessUserSid();

}  // namespace win32_reg::test
