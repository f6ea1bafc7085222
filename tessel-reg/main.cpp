// tessel-reg: reads the command line, loads the module, runs one command and reports.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_parser.h"
#include "command_table.h"
#include "commands.h"
#include "error_report.h"
#include "help.h"
#include "registry_session.h"
#include "std_streams.h"
#include "tessel/reg.h"
#include "win32_reg_version.h"

namespace tessel_reg {
namespace {

int Main(std::span<const std::wstring_view> args) {
    std::variant<CommandLine, UsageError> parsed = ParseCommandLine(args);
    if (const UsageError* error = std::get_if<UsageError>(&parsed)) {
        WriteStderr(UsageLine(*error, error->json));
        return EXIT_CODE_USAGE;
    }
    const CommandLine& request = std::get<CommandLine>(parsed);
    const std::string_view command =
        request.command ? CommandName(*request.command) : std::string_view("tessel-reg");
    if (request.help || request.version) {
        const std::string_view text =
            request.help ? HelpText(request.command)
                         : std::string_view("tessel-reg " WIN32_REG_VERSION_TEXT "\n");
        if (unsigned long error = WriteStdout(text)) {
            WriteStderr(OutputFailureLine(command, error, request.json));
            return EXIT_CODE_FAILURE;
        }
        return EXIT_CODE_SUCCESS;
    }
    Session session(request.traceLevel);
    if (std::optional<Error> failure = session.Load()) {
        WriteStderr(FailureLine(command, *failure, request.json));
        return ExitCodeOf(*failure);
    }
    CommandResult result = RowOf(*request.command).run(session, *request.arguments);
    if (request.traceLevel) {
        // Every object is closed by now: what the host's heap found is a fault to look at.
        for (const std::string& error : session.host().heap().Errors()) {
            WriteStderr("tessel-reg: host heap: " + error + "\n");
        }
    }
    if (result.outputError == 0 && !result.failure && !result.problem) {
        result.outputError = WriteStdout(result.out);
    }
    if (result.outputError != 0) {
        WriteStderr(OutputFailureLine(command, result.outputError, request.json));
        return EXIT_CODE_FAILURE;
    }
    if (result.failure) {
        // The module reports a missing value as a missing key; a command that opened the key
        // says "value not found" itself.
        if (result.message.empty()) {
            result.message = session.refusal();
        }
        if (result.message.empty() && result.failure->status == tessel::reg::ERR_KEY_NOT_FOUND) {
            result.message = "key not found";
        }
        WriteStderr(FailureLine(command, *result.failure, request.json, result.message));
        return ExitCodeOf(*result.failure);
    }
    if (result.problem) {
        WriteStderr(ProblemLine(command, *result.problem, request.json));
        return EXIT_CODE_FAILURE;
    }
    if (!result.undone.empty()) {
        WriteStderr(result.undone);
        return EXIT_CODE_FAILURE;
    }
    return result.incomplete ? EXIT_CODE_FAILURE : result.exitCode;
}

}  // namespace
}  // namespace tessel_reg

int wmain(int argc, wchar_t** argv) {
    // The host's trace lines go through the C runtime: newlines stay single bytes, as in
    // everything else the program writes.
    _setmode(_fileno(stderr), _O_BINARY);
    // The views point into argv, which lasts as long as the process, so nothing is copied.
    // Counting from 1 leaves out the program's name.
    std::vector<std::wstring_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return tessel_reg::Main(args);
}
