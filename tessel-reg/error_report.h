// The one line a failure leaves on stderr, as text or as JSON, and the exit code it means.
#pragma once

#include <string>
#include <string_view>

#include "command_line.h"
#include "json_writer.h"
#include "registry_session.h"

namespace tessel_reg {

// Exit codes.
constexpr int EXIT_CODE_SUCCESS = 0;
constexpr int EXIT_CODE_NOT_FOUND = 1;  // ERR_KEY_NOT_FOUND: a key or value that does not exist
constexpr int EXIT_CODE_USAGE = 2;
constexpr int EXIT_CODE_FAILURE = 3;    // any other failure, or a listing that skipped something
constexpr int EXIT_CODE_DIFFERENT = 4;  // compare: the keys differ

int ExitCodeOf(const Error& failure);

// "tessel-reg: get: ERR_KEY_NOT_FOUND (0x8000D002), Windows error 2: value not found", or its
// JSON form. message says what failed, after a colon or as the JSON member "message"; without
// one, Windows error 1113 (a name or text without an exact ANSI form) is said in words.
std::string FailureLine(std::string_view command, const Error& failure, bool json,
                        std::string_view message = {});
// A key or value that a listing skipped: "tessel-reg: query: skipped key PATH: ERR_...", or
// {"skipped":{"command":...,"key":PATH,"status":...,"code":...,"winError":N}}.
enum class Skipped { Key, Value };
// message: why, in words, where the status does not say.
std::string SkipLine(std::string_view command, Skipped what, std::string_view path,
                     const Error& failure, bool json, std::string_view message = {});
// The members "status", "code" and "winError" of an error, as every JSON form of it has them.
void WriteJsonError(JsonWriter& json, const Error& failure);
// Standard output could not be written: "tessel-reg: get: writing standard output failed:
// Windows error 112", or its JSON form.
std::string OutputFailureLine(std::string_view command, unsigned long winError, bool json);
// "tessel-reg: import: MESSAGE" for a failure that is no module call's, or its JSON form.
std::string ProblemLine(std::string_view command, std::string_view message, bool json);
// "tessel-reg: usage: MESSAGE (see tessel-reg COMMAND --help)", or its JSON form.
std::string UsageLine(const UsageError& error, bool json);

}  // namespace tessel_reg
