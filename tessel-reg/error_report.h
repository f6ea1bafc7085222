// The one line a failure leaves on stderr, as text or as JSON, and the exit code it means.
#pragma once

#include <string>
#include <string_view>

#include "command_line.h"
#include "registry_session.h"

namespace tessel_reg {

// Exit codes.
constexpr int kExitSuccess = 0;
constexpr int kExitNotFound = 1;  // ERR_KEY_NOT_FOUND: a key or value that does not exist
constexpr int kExitUsage = 2;
constexpr int kExitFailure = 3;  // any other failure

int ExitCodeOf(const Error& failure);

// "tessel-reg: get: ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2", or its JSON form. Windows
// error 1113 (a name or text without an exact ANSI form) is also said in words, after a colon
// or as the JSON member "message".
std::string FailureLine(std::string_view command, const Error& failure, bool json);
// "tessel-reg: import: MESSAGE" for a failure that is no module call's, or its JSON form.
std::string ProblemLine(std::string_view command, std::string_view message, bool json);
// "tessel-reg: usage: MESSAGE (see tessel-reg COMMAND --help)", or its JSON form.
std::string UsageLine(const UsageError& error, bool json);

}  // namespace tessel_reg
