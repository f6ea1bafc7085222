#include "command_line.h"

#include <array>
#include <vector>

#include "command_table.h"
#include "encoding.h"
#include "input_file.h"
#include "root_path.h"

namespace tessel_reg {
namespace {

enum class OptionId {
    Json,
    Trace,
    Help,
    Version,
    ReadOnly,
    Writable,
    View,
    EmptyNameAnyType,
    Clean,
    Recursive,
    As,
    TypeId,
    New,
    Value,
    DataFile,
    Into,
    SkipUnsupported,
    DryRun,
    Keys,
    Values,
    Data,
    CaseSensitive,
    Force,
    FullPaths,
    AllValues,
};

// Program options go anywhere, object options after the command (for copy: after SRC or
// DST), the others after the one command they belong to.
enum class Scope { Program, Object, Command };

struct OptionRow {
    std::wstring_view name;
    OptionId id;
    Scope scope;
    // True: the next argument is the value whatever it looks like, so --trace --json reads --json
    // as the trace level and fails.
    bool takesValue;
    std::optional<Command> command = std::nullopt;  // Scope::Command: the one it belongs to
    // Scope::Command: another one it belongs to
    std::optional<Command> alsoCommand = std::nullopt;
};
constexpr std::array<OptionRow, 28> kOptions = {{
    {L"--json", OptionId::Json, Scope::Program, false},
    {L"--trace", OptionId::Trace, Scope::Program, true},
    {L"--help", OptionId::Help, Scope::Program, false},
    {L"--version", OptionId::Version, Scope::Program, false},
    {L"--read-only", OptionId::ReadOnly, Scope::Object, false},
    {L"--writable", OptionId::Writable, Scope::Object, false},
    {L"--view", OptionId::View, Scope::Object, true},
    {L"--empty-name-any-type", OptionId::EmptyNameAnyType, Scope::Object, false},
    {L"--clean", OptionId::Clean, Scope::Object, false},
    {L"--recursive", OptionId::Recursive, Scope::Command, false, Command::Query},
    {L"--as", OptionId::As, Scope::Command, true, Command::Get},
    {L"--type-id", OptionId::TypeId, Scope::Command, true, Command::Set},
    {L"--new", OptionId::New, Scope::Command, false, Command::Set},
    {L"--value", OptionId::Value, Scope::Command, true, Command::Delete},
    {L"--values", OptionId::AllValues, Scope::Command, false, Command::Delete},
    {L"--data-file", OptionId::DataFile, Scope::Command, true, Command::Set},
    {L"--into", OptionId::Into, Scope::Command, true, Command::Import},
    {L"--skip-unsupported", OptionId::SkipUnsupported, Scope::Command, false, Command::Import},
    {L"--dry-run", OptionId::DryRun, Scope::Command, false, Command::Import},
    {L"--recursive", OptionId::Recursive, Scope::Command, false, Command::Compare},
    {L"--keys", OptionId::Keys, Scope::Command, false, Command::Find},
    {L"--values", OptionId::Values, Scope::Command, false, Command::Find},
    {L"--data", OptionId::Data, Scope::Command, false, Command::Find},
    {L"--case-sensitive", OptionId::CaseSensitive, Scope::Command, false, Command::Find},
    {L"--force", OptionId::Force, Scope::Command, false, Command::Delete, Command::Clean},
    {L"--force", OptionId::Force, Scope::Command, false, Command::Set, Command::Copy},
    {L"--force", OptionId::Force, Scope::Command, false, Command::Import, Command::Export},
    {L"--full-paths", OptionId::FullPaths, Scope::Command, false, Command::Query},
}};

struct FormEntry {
    std::wstring_view name;
    ReadForm form;
};
// The array size has to equal the number of rows: a larger one would add an entry with an empty
// name, which an empty --as value would match. Names are compared exactly, so Raw is refused.
constexpr std::array<FormEntry, 6> kForms = {{
    {L"raw", ReadForm::Raw},
    {L"text", ReadForm::Text},
    {L"wtext", ReadForm::WideText},
    {L"string", ReadForm::String},
    {L"object", ReadForm::Object},
    {L"buffer", ReadForm::Buffer},
}};

}  // namespace

std::string ReadFormName(ReadForm form) {
    for (const FormEntry& entry : kForms) {
        if (entry.form == form) {
            return Utf8FromWide(entry.name);
        }
    }
    return "raw";
}

namespace {

std::string Quoted(std::wstring_view text) {
    return "\"" + Utf8FromWide(text) + "\"";
}

// A lone -- is no option but the end of the options, and a single dash does not make one: - as
// import's FILE and -5 as data stay positionals.
bool LooksLikeOption(std::wstring_view arg) {
    return arg.size() > 2 && arg.starts_with(L"--");
}

// An option that several commands take has a row for each: the one of the command given,
// else the first.
const OptionRow* FindOption(std::wstring_view arg, std::optional<Command> command) {
    const OptionRow* found = nullptr;
    for (const OptionRow& option : kOptions) {
        if (option.name == arg &&
            (found == nullptr || option.command == command || option.alsoCommand == command)) {
            found = &option;
        }
    }
    return found;
}

// An object option that changes nothing for the command, or undoes it, is refused: the empty
// name's reading where no value is read, and --read-only for import, whose objects only write
// the keys of the file. Commands that read never create or empty a key, so --writable belongs
// to the commands that write and --clean to those that write a key anew: set, import and
// copy's destination.
bool ObjectOptionApplies(Command command, OptionId id) {
    switch (id) {
        case OptionId::EmptyNameAnyType:
            return command == Command::Query || command == Command::Get ||
                   command == Command::Copy || command == Command::Export ||
                   command == Command::Compare || command == Command::Find;
        case OptionId::Clean:
            return command == Command::Set || command == Command::Copy ||
                   command == Command::Import;
        case OptionId::Writable:
            return command != Command::Query && command != Command::Get &&
                   command != Command::Export && command != Command::Compare &&
                   command != Command::Find;
        case OptionId::ReadOnly:
            return command != Command::Import;
        default:
            return true;
    }
}

// Why an object option is refused, in words.
std::string RefusalOf(Command command, OptionId id, std::wstring_view name) {
    std::string text =
        Utf8FromWide(name) + " does not apply to " + std::string(CommandName(command));
    if (id == OptionId::Writable) {
        text += ", which only reads: it never creates a key";
    } else if (id == OptionId::Clean) {
        text += ": only set, import and copy's destination empty their key first";
    }
    return text;
}

class Parser {
  public:
    std::variant<Request, UsageError> Parse(std::span<const std::wstring_view> args);

  private:
    void Fail(std::string message) {
        if (!error_) {
            error_ = UsageError{std::move(message), request_.command};
        }
    }
    void ApplyOption(const OptionRow& option, std::wstring_view value);
    void ApplyObjectOption(ObjectOptions& options, const OptionRow& option,
                           std::wstring_view value);
    void ReadArguments();
    bool TakePath(size_t index, PathArgument& out, std::string_view what,
                  bool hiveRootRead = false);
    bool TakeName(size_t index, std::string& out, std::wstring& given);
    void TakeData(std::optional<uint32_t> typeId, std::wstring_view typeName, bool named,
                  size_t dataIndex);
    bool ExpectCount(size_t count, std::span<const std::string_view> names);
    void CheckCopyKeys();

    Request request_;
    std::optional<UsageError> error_;
    // Tells an unknown command from one not given, since request_.command is empty in both cases.
    bool unknownCommand_ = false;
    std::vector<std::wstring_view> positionals_;  // after the command
    std::optional<uint32_t> typeId_;              // set --type-id
    std::optional<std::wstring_view> dataFile_;   // set --data-file
    std::optional<std::wstring_view> into_;       // import --into
};

std::variant<Request, UsageError> Parser::Parse(std::span<const std::wstring_view> args) {
    bool commandSeen = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::wstring_view arg = args[i];
        if (!optionsEnded && arg == L"--") {
            optionsEnded = true;
            continue;
        }
        // -h and /? are help too, as reg users type them.
        if (!optionsEnded && (arg == L"-h" || arg == L"/?")) {
            request_.help = true;
            continue;
        }
        if (!optionsEnded && LooksLikeOption(arg)) {
            const OptionRow* option = FindOption(arg, request_.command);
            if (option == nullptr) {
                Fail("unknown option " + Utf8FromWide(arg));
                continue;
            }
            std::wstring_view value;
            if (option->takesValue) {
                if (i + 1 == args.size()) {
                    Fail(Utf8FromWide(arg) + " needs a value");
                    continue;
                }
                value = args[++i];
            }
            if (option->scope != Scope::Program && !commandSeen) {
                Fail(Utf8FromWide(arg) + " must follow the command");
                continue;
            }
            ApplyOption(*option, value);
            continue;
        }
        if (!commandSeen) {
            commandSeen = true;
            if (const CommandRow* row = FindCommandRow(arg)) {
                request_.command = row->command;
            } else {
                unknownCommand_ = true;
                Fail("unknown command " + Quoted(arg));
            }
            continue;
        }
        positionals_.push_back(arg);
    }
    if ((request_.help && !unknownCommand_) || (request_.version && !request_.help)) {
        return request_;
    }
    if (!error_ && !commandSeen) {
        Fail("missing command");
    }
    if (!error_) {
        ReadArguments();
    }
    if (error_) {
        error_->json = request_.json;
        return *error_;
    }
    return request_;
}

void Parser::ApplyOption(const OptionRow& option, std::wstring_view value) {
    if (unknownCommand_ && option.scope != Scope::Program) {
        return;  // the unknown command is the error
    }
    switch (option.scope) {
        case Scope::Program:
            break;
        case Scope::Object:
            if (!ObjectOptionApplies(*request_.command, option.id)) {
                Fail(RefusalOf(*request_.command, option.id, option.name));
            } else if (request_.command == Command::Copy && positionals_.size() == 1 &&
                       (option.id == OptionId::Writable || option.id == OptionId::Clean)) {
                Fail(Utf8FromWide(option.name) +
                     " after SRC: the source is only read (after DST it is the destination's)");
            } else if (request_.command != Command::Copy && request_.command != Command::Compare) {
                ApplyObjectOption(request_.options, option, value);
            } else if (positionals_.empty()) {
                Fail(Utf8FromWide(option.name) +
                     (request_.command == Command::Copy
                          ? " must follow SRC (for the source) or DST (for the destination)"
                          : " must follow A (for A's key) or B (for B's)"));
            } else {
                ApplyObjectOption(
                    positionals_.size() == 1 ? request_.options : request_.destinationOptions,
                    option, value);
            }
            return;
        case Scope::Command:
            if (request_.command != option.command && request_.command != option.alsoCommand) {
                Fail(Utf8FromWide(option.name) + " does not apply to " +
                     std::string(CommandName(*request_.command)));
                return;
            }
            break;
    }
    switch (option.id) {
        case OptionId::Json:
            request_.json = true;
            break;
        case OptionId::Help:
            request_.help = true;
            break;
        case OptionId::Version:
            request_.version = true;
            break;
        case OptionId::Trace:
            request_.traceLevel = ParseU32(value);
            if (!request_.traceLevel) {
                Fail("--trace takes a trace level (a number such as 600), not " + Quoted(value));
            }
            break;
        case OptionId::Recursive:
            request_.recursive = true;
            break;
        case OptionId::As: {
            bool found = false;
            for (const FormEntry& entry : kForms) {
                if (entry.name == value) {
                    request_.form = entry.form;
                    found = true;
                }
            }
            if (!found) {
                Fail("--as takes raw, text, wtext, string, object or buffer, not " + Quoted(value));
            }
            break;
        }
        case OptionId::TypeId:
            typeId_ = ParseU32(value);
            if (!typeId_) {
                Fail("--type-id takes a type id (a number), not " + Quoted(value));
            }
            break;
        case OptionId::New:
            request_.newValue = true;
            break;
        case OptionId::DataFile:
            dataFile_ = value;
            break;
        case OptionId::Into:
            into_ = value;
            break;
        case OptionId::SkipUnsupported:
            request_.skipUnsupported = true;
            break;
        case OptionId::DryRun:
            request_.dryRun = true;
            break;
        case OptionId::Keys:
            request_.findKeys = true;
            break;
        case OptionId::Values:
            request_.findValues = true;
            break;
        case OptionId::AllValues:
            request_.allValues = true;
            break;
        case OptionId::Data:
            request_.findData = true;
            break;
        case OptionId::CaseSensitive:
            request_.caseSensitive = true;
            break;
        case OptionId::Force:
            request_.force = true;
            break;
        case OptionId::FullPaths:
            request_.fullPaths = true;
            break;
        case OptionId::Value: {
            std::optional<std::string> ansi = AnsiFromWide(value);
            if (!ansi) {
                Fail("the value name has a character with no form in the ANSI code page");
                break;
            }
            request_.valueToDelete = std::move(*ansi);
            request_.valueToDeleteGiven = std::wstring(value);
            break;
        }
        default:
            break;
    }
}

// Writes to whichever set of options the caller picked. The last one given wins: --read-only
// --writable leaves readOnly false, and --view 32 --view 64 leaves the 64-bit view.
void Parser::ApplyObjectOption(ObjectOptions& options, const OptionRow& option,
                               std::wstring_view value) {
    switch (option.id) {
        case OptionId::ReadOnly:
            options.readOnly = true;
            break;
        case OptionId::Writable:
            options.readOnly = false;
            break;
        case OptionId::View:
            if (value == L"32") {
                options.view = View::Bits32;
            } else if (value == L"64") {
                options.view = View::Bits64;
            } else {
                Fail("--view takes 32 or 64, not " + Quoted(value));
            }
            break;
        case OptionId::EmptyNameAnyType:
            options.emptyNameAnyType = true;
            break;
        case OptionId::Clean:
            options.clean = true;
            break;
        default:
            break;
    }
}

int ViewBits(View view) {
    return view == View::Bits32 ? 32 : view == View::Bits64 ? 64 : 0;
}

// A copy onto its own key, or into a key below its source (which would copy into itself
// without end), is refused before anything is written, and so is --clean of a destination
// above the source, which would empty the source first.
void Parser::CheckCopyKeys() {
    const KeyRelation relation =
        Relate(request_.path.given, ViewBits(request_.options.view), request_.destination.given,
               ViewBits(request_.destinationOptions.view));
    switch (relation) {
        case KeyRelation::Same:
            Fail("DST is SRC: a key is not copied onto itself");
            break;
        case KeyRelation::Below:
            Fail("DST lies below SRC: the copy would copy into itself without end");
            break;
        case KeyRelation::Above:
            if (request_.destinationOptions.clean) {
                Fail("DST lies above SRC: --clean would empty the source before the copy");
            }
            break;
        case KeyRelation::Apart:
            break;
    }
}

// Fails on a missing or a surplus argument; names are the expected arguments in order.
bool Parser::ExpectCount(size_t count, std::span<const std::string_view> names) {
    // names needs at least count entries. The number of arguments present is the index of the
    // first missing one: get with only a path fails with "missing NAME", as names[1] is NAME.
    // Callers may index positionals_ below count only after this returns true.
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

// hiveRootRead: the command reads a hive alone, with a read-only object.
bool Parser::TakePath(size_t index, PathArgument& out, std::string_view what, bool hiveRootRead) {
    std::wstring_view given = positionals_[index];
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

// Gives the name both in ANSI and as typed. Unlike a path it is not refused for being empty, and
// on failure neither output is changed.
bool Parser::TakeName(size_t index, std::string& out, std::wstring& given) {
    std::optional<std::string> ansi = AnsiFromWide(positionals_[index]);
    if (!ansi) {
        Fail("NAME has a character with no form in the ANSI code page");
        return false;
    }
    out = std::move(*ansi);
    given = std::wstring(positionals_[index]);
    return true;
}

// Fills request_.data from the data file or from the positional at dataIndex. An empty typeId
// means the type name was not recognised, and typeName then goes into the message; named is true
// when the type came by name, false for --type-id.
void Parser::TakeData(std::optional<uint32_t> typeId, std::wstring_view typeName, bool named,
                      size_t dataIndex) {
    if (!typeId) {
        Fail("unknown type " + Quoted(typeName) +
             " (dword, qword, bool, uint8, uint16, int8, int16, binary, text, wtext; or "
             "--type-id N)");
        return;
    }
    ParsedData parsed;
    // With a data file dataIndex is not used and may lie past the end: set P N binary --data-file
    // F has three positionals, and dataIndex is 3.
    if (dataFile_) {
        uint32_t winError = 0;
        std::optional<std::vector<std::byte>> content = ReadInput(*dataFile_, winError);
        if (!content) {
            Fail("cannot read the data file " + InputName(*dataFile_) + " (Windows error " +
                 std::to_string(winError) + ")");
            return;
        }
        parsed = ParseDataFile(*typeId, named, *content);
    } else {
        parsed = ParseData(*typeId, named, positionals_[dataIndex]);
    }
    if (!parsed.value) {
        Fail(parsed.error);
        return;
    }
    request_.data = std::move(*parsed.value);
}

void Parser::ReadArguments() {
    switch (*request_.command) {
        case Command::Query: {
            static constexpr std::string_view kNames[] = {"PATH"};
            if (ExpectCount(1, kNames)) {
                TakePath(0, request_.path, "PATH", true);
            }
            break;
        }
        case Command::Get: {
            static constexpr std::string_view kNames[] = {"PATH", "NAME"};
            if (ExpectCount(2, kNames) && TakePath(0, request_.path, "PATH", true)) {
                TakeName(1, request_.name, request_.nameGiven);
            }
            break;
        }
        case Command::Set: {
            // PATH alone makes the key, as reg add KEY does.
            if (positionals_.size() == 1 && !request_.newValue && !typeId_ && !dataFile_) {
                request_.keyOnly = true;
                TakePath(0, request_.path, "PATH");
                break;
            }
            // PATH [NAME] [TYPE] DATA: NAME without --new, TYPE without --type-id, DATA
            // without --data-file.
            std::vector<std::string_view> names = {"PATH"};
            if (!request_.newValue) {
                names.push_back("NAME");
            }
            if (!typeId_) {
                names.push_back("TYPE");
            }
            if (!dataFile_) {
                names.push_back("DATA");
            }
            if (!ExpectCount(names.size(), names) || !TakePath(0, request_.path, "PATH")) {
                break;
            }
            size_t next = 1;
            if (!request_.newValue && !TakeName(next++, request_.name, request_.nameGiven)) {
                break;
            }
            if (typeId_) {
                TakeData(typeId_, {}, false, next);
            } else {
                std::wstring_view typeName = positionals_[next];
                TakeData(TypeIdOfName(typeName), typeName, true, next + 1);
            }
            break;
        }
        case Command::Delete: {
            static constexpr std::string_view kNames[] = {"PATH"};
            if (ExpectCount(1, kNames) && TakePath(0, request_.path, "PATH") &&
                request_.allValues && request_.valueToDelete) {
                Fail("--values deletes every value: it takes no --value NAME");
            }
            break;
        }
        case Command::Clean: {
            static constexpr std::string_view kNames[] = {"PATH"};
            if (ExpectCount(1, kNames)) {
                TakePath(0, request_.path, "PATH");
            }
            break;
        }
        case Command::Copy: {
            static constexpr std::string_view kNames[] = {"SRC", "DST"};
            if (ExpectCount(2, kNames) && TakePath(0, request_.path, "SRC") &&
                TakePath(1, request_.destination, "DST")) {
                CheckCopyKeys();
            }
            break;
        }
        case Command::Import: {
            static constexpr std::string_view kNames[] = {"FILE"};
            if (!ExpectCount(1, kNames)) {
                break;
            }
            request_.file = std::wstring(positionals_[0]);
            if (request_.file.empty()) {
                Fail("empty FILE");
            } else if (into_) {
                // The path after the positionals, where TakePath reads it.
                positionals_.push_back(*into_);
                request_.into.emplace();
                TakePath(1, *request_.into, "--into PATH");
            }
            break;
        }
        case Command::Export: {
            static constexpr std::string_view kNames[] = {"PATH", "FILE"};
            if (!ExpectCount(2, kNames) || !TakePath(0, request_.path, "PATH", true)) {
                break;
            }
            request_.file = std::wstring(positionals_[1]);
            if (request_.file.empty()) {
                Fail("empty FILE");
            } else if (request_.file == L"-") {
                Fail("export writes a file: \"-\" names none (the file is UTF-16)");
            }
            break;
        }
        case Command::Compare: {
            static constexpr std::string_view kNames[] = {"A", "B"};
            if (ExpectCount(2, kNames) && TakePath(0, request_.path, "A", true)) {
                TakePath(1, request_.destination, "B", true);
            }
            break;
        }
        case Command::Find: {
            static constexpr std::string_view kNames[] = {"PATH", "PATTERN"};
            if (!ExpectCount(2, kNames) || !TakePath(0, request_.path, "PATH", true)) {
                break;
            }
            request_.pattern = std::wstring(positionals_[1]);
            if (request_.pattern.empty()) {
                Fail("empty PATTERN");
            } else if (!AnsiFromWide(request_.pattern)) {
                Fail("PATTERN has a character with no form in the ANSI code page");
            }
            if (!request_.findKeys && !request_.findValues && !request_.findData) {
                request_.findKeys = request_.findValues = request_.findData = true;
            }
            request_.recursive = true;  // find always searches the whole tree
            break;
        }
    }
}

}  // namespace

std::variant<Request, UsageError> ParseCommandLine(std::span<const std::wstring_view> args) {
    return Parser().Parse(args);
}

}  // namespace tessel_reg
