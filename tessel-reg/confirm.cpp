#include "confirm.h"

#include <windows.h>

#include <string>

#include "encoding.h"
#include "key_walk.h"
#include "output_file.h"
#include "std_streams.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

// What of an answer is kept; the rest of a longer line is read and dropped.
constexpr size_t LONGEST_ANSWER = 16;

// GetConsoleMode tells a console from the rest: _isatty and GetFileType take NUL for a
// character device too. Wine gives a program started from a Unix terminal a console.
bool StdinIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Whether anyone is asked: a person at a console, without --force.
bool Asking(bool force) {
    return !force && StdinIsConsole();
}

// The keys below key at every depth.
std::optional<Error> CountBelow(const tessel::reg::Key& key, size_t depth, size_t& count) {
    if (depth > tessel::reg::MAX_KEY_DEPTH) {
        return Error{tessel::reg::ERR_BAD_PARAMETER, 0};
    }
    Names keys = Collect(key.SubKeyNames());
    if (keys.failure) {
        return keys.failure;
    }
    for (const std::string& name : keys.names) {
        ++count;
        tessel::reg::Result<tessel::reg::Key> opened = key.Open(name);
        if (!opened) {
            return opened.error();
        }
        if (std::optional<Error> failure = CountBelow(*opened, depth + 1, count)) {
            return failure;
        }
    }
    return std::nullopt;
}

// One line typed at the console (which echoes it), without its line end; empty when the read
// fails.
std::wstring ReadConsoleLine() {
    const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line;
    wchar_t buffer[256];
    for (;;) {
        DWORD read = 0;
        if (!ReadConsoleW(console, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) ||
            read == 0) {
            return line;
        }
        const std::wstring_view chunk(buffer, read);
        if (line.size() < LONGEST_ANSWER) {
            line += chunk.substr(
                0, std::min(chunk.find_first_of(L"\r\n"), LONGEST_ANSWER - line.size()));
        }
        if (chunk.find(L'\n') != std::wstring_view::npos) {
            return line;
        }
    }
}

// y or yes in any letter case, with blanks around it.
bool IsYes(std::wstring_view answer) {
    const size_t first = answer.find_first_not_of(L" \t");
    if (first == std::wstring_view::npos) {
        return false;
    }
    answer = answer.substr(first, answer.find_last_not_of(L" \t") + 1 - first);
    std::wstring lower;
    for (wchar_t c : answer) {
        lower += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    return lower == L"y" || lower == L"yes";
}

std::string SubKeys(size_t count) {
    return std::to_string(count) + (count == 1 ? " sub-key" : " sub-keys");
}

std::string Values(size_t count) {
    return std::to_string(count) + (count == 1 ? " value" : " values");
}

// Writes the question and reads the answer; false (result.problem says so) unless y or yes.
bool Answer(const std::string& question, CommandResult& result,
            std::string_view cancelled = "cancelled, nothing was deleted") {
    WriteStderr(question);
    if (IsYes(ReadConsoleLine())) {
        return true;
    }
    result.problem = std::string(cancelled);
    return false;
}

// Asks about the key at `path` when it has sub-keys or values; `missingIsEmpty`: a key not
// there is one with nothing to take.
bool Ask(Session& session, bool force, const PathArgument& path, const ObjectOptions& options,
         bool emptying, bool missingIsEmpty, CommandResult& result) {
    if (force || !StdinIsConsole()) {
        return true;
    }
    auto opened = session.OpenKey(ExistenceCheckOptions(options), true, path);
    if (!opened && missingIsEmpty && opened.error().status == tessel::reg::ERR_KEY_NOT_FOUND) {
        return true;
    }
    if ((result.failure = ErrorIn(opened))) {
        return false;
    }
    size_t count = 0;
    const std::string shown = ShownPath(path);
    if ((result.failure = CountBelow(opened->key(), 0, count))) {
        if (result.failure->status == tessel::reg::ERR_BAD_PARAMETER) {
            result.message = "cannot count what would go: a key lies " + TooDeepMessage() +
                             "; nothing was deleted";
        }
        return false;
    }
    if (count != 0) {
        return Answer(emptying ? "Empty " + shown + ": delete its " + SubKeys(count) +
                                     " and its values? [y/N] "
                               : "Delete " + shown + " and its " + SubKeys(count) + "? [y/N] ",
                      result);
    }
    tessel::reg::Result<uint32_t> values = opened->key().ValueCount();
    if ((result.failure = ErrorIn(values))) {
        return false;
    }
    if (*values != 0) {
        return Answer(emptying ? "Empty " + shown + ": delete its " + Values(*values) + "? [y/N] "
                               : "Delete " + shown + " and its " + Values(*values) + "? [y/N] ",
                      result);
    }
    return true;
}

}  // namespace

bool GoAhead(Session& session, const DeleteArguments& request, CommandResult& result) {
    return Ask(session, request.force, request.path, request.options, false, false, result);
}

bool GoAhead(Session& session, const CleanArguments& request, CommandResult& result) {
    return Ask(session, request.force, request.path, request.options, true, false, result);
}

bool GoAheadDeletingValue(Session& session, const DeleteArguments& request, CommandResult& result) {
    if (!Asking(request.force)) {
        return true;
    }
    auto opened = session.OpenKey(ExistenceCheckOptions(request.options), true, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return false;
    }
    // A value that is not there is reported by the deletion, unasked.
    const tessel::reg::Result<tessel::reg::Value> read = opened->key().Read(*request.valueToDelete);
    if (!read && read.status() == tessel::reg::ERR_KEY_NOT_FOUND) {
        return true;
    }
    const std::string name = request.valueToDeleteGiven.empty()
                                 ? std::string("(default)")
                                 : Utf8FromWide(request.valueToDeleteGiven);
    return Answer("Delete the value " + name + " of " + ShownPath(request.path) + "? [y/N] ",
                  result);
}

bool GoAheadDeletingValues(Session& session, const DeleteArguments& request,
                           CommandResult& result) {
    if (!Asking(request.force)) {
        return true;
    }
    auto opened = session.OpenKey(ExistenceCheckOptions(request.options), true, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return false;
    }
    tessel::reg::Result<uint32_t> values = opened->key().ValueCount();
    if ((result.failure = ErrorIn(values))) {
        return false;
    }
    return *values == 0 ||
           Answer("Delete the " + Values(*values) + " of " + ShownPath(request.path) + "? [y/N] ",
                  result);
}

bool GoAheadEmptying(Session& session, bool force, const PathArgument& path,
                     const ObjectOptions& options, CommandResult& result) {
    return !options.clean || Ask(session, force, path, options, true, true, result);
}

bool GoAheadOverwriting(bool force, std::wstring_view file, CommandResult& result) {
    if (force || !PathExists(file)) {
        return true;
    }
    const std::string shown = Utf8FromWide(file);
    if (!StdinIsConsole()) {
        result.problem = shown + " exists: nothing written (--force replaces it)";
        return false;
    }
    return Answer("Overwrite " + shown + "? [y/N] ", result,
                  "cancelled, " + shown + " was left as it was");
}

}  // namespace tessel_reg
