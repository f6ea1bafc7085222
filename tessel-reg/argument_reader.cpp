#include "argument_reader.h"

#include "encoding.h"
#include "root_path.h"

namespace tessel_reg {

std::string Quoted(std::wstring_view text) {
    return "\"" + Utf8FromWide(text) + "\"";
}

void ArgumentReader::Fail(std::string message) {
    if (!failure_) {
        failure_ = std::move(message);
    }
}

bool ArgumentReader::ExpectCount() {
    return ExpectCount(names_);
}

bool ArgumentReader::ExpectCount(std::span<const std::string_view> names) {
    const size_t count = names.size();
    if (positionals_.size() < count) {
        Fail("missing " + std::string(names[positionals_.size()]));
        return false;
    }
    if (positionals_.size() > count) {
        Fail("unexpected argument " + Quoted(positionals_[count]));
        return false;
    }
    return true;
}

bool ArgumentReader::TakePath(std::wstring_view given, PathArgument& out, std::string_view what,
                              bool hiveRootRead) {
    const PathCheck check = CheckRootPath(given);
    switch (check.problem) {
        case PathProblem::None:
            break;
        case PathProblem::Empty:
            Fail("empty " + std::string(what));
            return false;
        case PathProblem::Slash:
            Fail(Quoted(given) +
                 ": keys are separated by backslashes, not slashes (no key name with / can be "
                 "given)");
            return false;
        case PathProblem::UnknownHive:
            Fail(Quoted(given) + ": unknown hive " + Quoted(check.hive) +
                 ": begin the path with a hive (hkcu\\..., hklm\\...) or a backslash");
            return false;
        case PathProblem::HiveColon:
            Fail(Quoted(given) + ": no colon after the hive name " + Utf8FromWide(check.hive) +
                 " (" + Utf8FromWide(check.hive) + "\\...)");
            return false;
        case PathProblem::HiveRoot: {
            // The commands that read one take neither --writable nor --clean.
            if (!hiveRootRead) {
                Fail(Quoted(given) +
                     " is a hive root, which only query, get, export, compare and find read: name "
                     "a key below it");
                return false;
            }
            break;
        }
        case PathProblem::HiveRunOn:
            Fail(Quoted(given) + ": the hive name " + Utf8FromWide(check.hive) +
                 " must end the path or be followed by a backslash");
            return false;
        case PathProblem::NoKey:
            Fail(Quoted(given) + " names no key below its hive");
            return false;
    }
    std::optional<std::string> ansi = AnsiFromWide(given);
    if (!ansi) {
        Fail(std::string(what) + " has a character with no form in the ANSI code page");
        return false;
    }
    out.given = std::wstring(given);
    out.ansi = std::move(*ansi);
    out.split.reset();
    if (std::optional<ParentSplit> split = SplitParent(given)) {
        // Parts of a text that has an ANSI form have one too.
        std::optional<std::string> parent = AnsiFromWide(split->parent);
        std::optional<std::string> leaf = AnsiFromWide(split->leaf);
        if (!parent || !leaf) {
            Fail(std::string(what) + " has a character with no form in the ANSI code page");
            return false;
        }
        out.split = PathArgument::Split{std::move(*parent), std::move(*leaf)};
    }
    return true;
}

bool ArgumentReader::TakeName(std::wstring_view given, std::string& out, std::wstring& givenOut) {
    std::optional<std::string> ansi = AnsiFromWide(given);
    if (!ansi) {
        Fail("NAME has a character with no form in the ANSI code page");
        return false;
    }
    out = std::move(*ansi);
    givenOut = std::wstring(given);
    return true;
}

}  // namespace tessel_reg
