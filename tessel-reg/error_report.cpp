/*
 * Turns a failure into one line of text or one JSON object, ending in a newline, and maps an error
 * to its exit code. Nothing is printed here: the functions return strings for the caller to write.
 * FailureLine and SkipLine describe a module Error and share Explanation and WriteJsonError, so
 * both give the same members and the same wording. The other line builders cover failures that
 * carry no module status.
 */
#include "error_report.h"

#include <windows.h>

#include <optional>

#include "json_writer.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

// The status's name, or its value when it has none.
std::string StatusText(const Error& failure) {
    // In JSON an unnamed status therefore shows its value twice, as "status" and as "code".
    return failure.Name().empty() ? failure.Code() : std::string(failure.Name());
}

// What a Windows code means, where the bare number would leave the reader guessing.
std::optional<std::string> Explanation(const Error& failure) {
    if (failure.winError == ERROR_NO_UNICODE_TRANSLATION) {
        // The module refuses a name or text rather than hand out an altered form of it.
        return "a name or text has no exact form in the ANSI code page (" +
               std::to_string(GetACP()) + ")";
    }
    // For other codes the line simply ends after the error's own message, and the JSON has no
    // "message" member.
    return std::nullopt;
}

}  // namespace

int ExitCodeOf(const Error& failure) {
    // Only the status decides; the Windows error is not looked at.
    return failure.status == tessel::reg::ERR_KEY_NOT_FOUND ? EXIT_CODE_NOT_FOUND
                                                            : EXIT_CODE_FAILURE;
}

// Adds members to an object the caller has already begun and must end itself.
void WriteJsonError(JsonWriter& json, const Error& failure) {
    json.Member("status", StatusText(failure));
    json.Member("code", failure.Code());
    json.Member("winError", uint64_t{failure.winError});
}

std::string FailureLine(std::string_view command, const Error& failure, bool json,
                        std::string_view message) {
    // The caller's message wins, and the built-in explanation is used only when there is none.
    // With "value not found" the text ends in ": value not found", even if the Windows error is
    // one that Explanation knows.
    const std::optional<std::string> explanation =
        message.empty() ? Explanation(failure) : std::optional<std::string>(message);
    if (json) {
        JsonWriter writer;
        // Two objects are opened, the outer one holding just "error", so two EndObject calls must
        // follow.
        writer.BeginObject().Key("error").BeginObject();
        writer.Member("command", command);
        WriteJsonError(writer, failure);
        if (explanation) {
            writer.Member("message", *explanation);
        }
        writer.EndObject().EndObject();
        return writer.text() + "\n";
    }
    return "tessel-reg: " + std::string(command) + ": " + failure.Message() +
           (explanation ? ": " + *explanation : std::string()) + "\n";
}

std::string SkipLine(std::string_view command, Skipped what, std::string_view path,
                     const Error& failure, bool json, std::string_view message) {
    // One word serves both forms: it is the JSON member that holds the path, and the noun after
    // "skipped" in the text.
    const std::string_view kind = what == Skipped::Key ? "key" : "value";
    const std::optional<std::string> explanation =
        message.empty() ? Explanation(failure) : std::optional<std::string>(message);
    if (json) {
        JsonWriter writer;
        // The outer member is "skipped" and not "error", so a reader of the JSON can tell an entry
        // passed over from a command that failed.
        writer.BeginObject().Key("skipped").BeginObject();
        writer.Member("command", command);
        writer.Member(kind, path);
        WriteJsonError(writer, failure);
        if (explanation) {
            writer.Member("message", *explanation);
        }
        writer.EndObject().EndObject();
        return writer.text() + "\n";
    }
    return "tessel-reg: " + std::string(command) + ": skipped " + std::string(kind) + " " +
           std::string(path) + ": " + failure.Message() +
           (explanation ? ": " + *explanation : std::string()) + "\n";
}

// The caller passes the Windows error in, as no Error exists for this; the JSON has "output" where
// the others have "status" and "code".
std::string OutputFailureLine(std::string_view command, unsigned long winError, bool json) {
    if (json) {
        JsonWriter writer;
        writer.BeginObject().Key("error").BeginObject();
        writer.Member("command", command);
        writer.Member("output", "writing standard output failed");
        writer.Member("winError", uint64_t{winError});
        writer.EndObject().EndObject();
        return writer.text() + "\n";
    }
    return "tessel-reg: " + std::string(command) +
           ": writing standard output failed: Windows error " + std::to_string(winError) + "\n";
}

std::string UsageLine(const UsageError& error, bool json) {
    if (json) {
        JsonWriter writer;
        writer.BeginObject().Key("error").BeginObject();
        // The command is not a member here, since a usage error may come without one.
        writer.Member("usage", error.message);
        writer.EndObject().EndObject();
        return writer.text() + "\n";
    }
    // Points at the help of the command if it is known, as in "tessel-reg get --help", and
    // otherwise at the program's own "tessel-reg --help".
    std::string help = error.command ? "tessel-reg " + std::string(CommandName(*error.command))
                                     : std::string("tessel-reg");
    return "tessel-reg: usage: " + error.message + " (see " + help + " --help)\n";
}

// With neither status nor Windows error to show, the message has to say everything, including any
// error number, as export's does.
std::string ProblemLine(std::string_view command, std::string_view message, bool json) {
    if (json) {
        JsonWriter writer;
        writer.BeginObject().Key("error").BeginObject();
        writer.Member("command", command);
        writer.Member("message", message);
        writer.EndObject().EndObject();
        return writer.text() + "\n";
    }
    return "tessel-reg: " + std::string(command) + ": " + std::string(message) + "\n";
}

}  // namespace tessel_reg
