// tessel-reg: reads the command line, loads the module, runs one command and reports.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command_parser.h"
#include "commands.h"
#include "error_report.h"
#include "frame/status.h"
#include "help.h"
#include "registry_session.h"
#include "std_streams.h"
#include "win32_reg_version.h"

namespace tessel_reg {
namespace {

CommandResult Run(Session& session, Command command, const Arguments& arguments) {
    switch (command) {
        case Command::Query:
            return RunQuery(session, std::get<QueryArguments>(arguments));
        case Command::Get:
            return RunGet(session, std::get<GetArguments>(arguments));
        case Command::Set:
            return RunSet(session, std::get<SetArguments>(arguments));
        case Command::Delete:
            return RunDelete(session, std::get<DeleteArguments>(arguments));
        case Command::Clean:
            return RunClean(session, std::get<CleanArguments>(arguments));
        case Command::Copy:
            return RunCopy(session, std::get<CopyArguments>(arguments));
        case Command::Import:
            return RunImport(session, std::get<ImportArguments>(arguments));
        case Command::Export:
            return RunExport(session, std::get<ExportArguments>(arguments));
        case Command::Compare:
            return RunCompare(session, std::get<CompareArguments>(arguments));
        case Command::Find:
            return RunFind(session, std::get<FindArguments>(arguments));
    }
    return {};
}

int Main(std::span<const std::wstring_view> args) {
    std::variant<CommandLine, UsageError> parsed = ParseCommandLine(args);
    if (const UsageError* error = std::get_if<UsageError>(&parsed)) {
        WriteStderr(UsageLine(*error, error->json));
        return kExitUsage;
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
            return kExitFailure;
        }
        return kExitSuccess;
    }
    Session session(request.traceLevel);
    if (std::optional<Error> failure = session.Load()) {
        WriteStderr(FailureLine(command, *failure, request.json));
        return ExitCodeOf(*failure);
    }
    CommandResult result = Run(session, *request.command, *request.arguments);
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
        return kExitFailure;
    }
    if (result.failure) {
        // The module reports a missing value as a missing key; a command that opened the key
        // says "value not found" itself.
        if (result.message.empty()) {
            result.message = session.refusal();
        }
        if (result.message.empty() && result.failure->status == win32_reg::ERR_KEY_NOT_FOUND) {
            result.message = "key not found";
        }
        WriteStderr(FailureLine(command, *result.failure, request.json, result.message));
        return ExitCodeOf(*result.failure);
    }
    if (result.problem) {
        WriteStderr(ProblemLine(command, *result.problem, request.json));
        return kExitFailure;
    }
    if (!result.undone.empty()) {
        WriteStderr(result.undone);
        return kExitFailure;
    }
    return result.incomplete ? kExitFailure : result.exitCode;
}

}  // namespace
}  // namespace tessel_reg

int wmain(int argc, wchar_t** argv) {
    // The host's trace lines go through the C runtime: newlines stay single bytes, as in
    // everything else the program writes.
    _setmode(_fileno(stderr), _O_BINARY);
    std::vector<std::wstring_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return tessel_reg::Main(args);
}
