#include "command_parser.h"

#include <array>
#include <vector>

#include "argument_reader.h"
#include "command_table.h"
#include "encoding.h"

namespace tessel_reg {
namespace {

// The options every command takes: the program's go anywhere, the object options after the
// command (for two objects: after the path of the one they belong to).
enum class GeneralId {
    Json,
    Trace,
    Help,
    Version,
    ReadOnly,
    Writable,
    View,
    EmptyNameAnyType,
    Clean
};

struct GeneralOption {
    std::wstring_view name;
    GeneralId id;
    bool object;
    bool takesValue;
};
constexpr std::array<GeneralOption, 9> GENERAL_OPTIONS = {{
    {L"--json", GeneralId::Json, false, false},
    {L"--trace", GeneralId::Trace, false, true},
    {L"--help", GeneralId::Help, false, false},
    {L"--version", GeneralId::Version, false, false},
    {L"--read-only", GeneralId::ReadOnly, true, false},
    {L"--writable", GeneralId::Writable, true, false},
    {L"--view", GeneralId::View, true, true},
    {L"--empty-name-any-type", GeneralId::EmptyNameAnyType, true, false},
    {L"--clean", GeneralId::Clean, true, false},
}};

// An option of the command line: a general one, or the command option of a row.
struct FoundOption {
    std::wstring_view name;
    bool takesValue = false;
    const GeneralOption* general = nullptr;
    const CommandOption* command = nullptr;
    const CommandRow* row = nullptr;  // the row of command
};

bool LooksLikeOption(std::wstring_view arg) {
    return arg.size() > 2 && arg.starts_with(L"--");
}

// A command option that several commands take is found in the row of the command given, else
// in the first row that has it.
std::optional<FoundOption> FindOption(std::wstring_view arg, const CommandRow* given) {
    for (const GeneralOption& option : GENERAL_OPTIONS) {
        if (option.name == arg) {
            return FoundOption{option.name, option.takesValue, &option};
        }
    }
    std::optional<FoundOption> found;
    for (const CommandRow& row : CommandTable()) {
        for (const CommandOption& option : row.options) {
            if (option.name == arg && (!found || &row == given)) {
                found = FoundOption{option.name, option.takesValue, nullptr, &option, &row};
            }
        }
    }
    return found;
}

// An object option that changes nothing for the command, or undoes it, is refused: the empty
// name's reading where no value is read, and --read-only for import, whose objects only write
// the keys of the file. Commands that read never create or empty a key, so --writable belongs
// to the commands that write and --clean to those that write a key anew: set, import and
// copy's destination.
bool ObjectOptionApplies(const ObjectRules& rules, GeneralId id) {
    switch (id) {
        case GeneralId::EmptyNameAnyType:
            return rules.emptyNameAnyType;
        case GeneralId::Clean:
            return rules.clean;
        case GeneralId::Writable:
            return rules.writable;
        case GeneralId::ReadOnly:
            return rules.readOnly;
        default:
            return true;
    }
}

// Why an object option is refused, in words.
std::string RefusalOf(Command command, GeneralId id, std::wstring_view name) {
    std::string text =
        Utf8FromWide(name) + " does not apply to " + std::string(CommandName(command));
    if (id == GeneralId::Writable) {
        text += ", which only reads: it never creates a key";
    } else if (id == GeneralId::Clean) {
        text += ": only set, import and copy's destination empty their key first";
    }
    return text;
}

class Parser {
  public:
    std::variant<CommandLine, UsageError> Parse(std::span<const std::wstring_view> args);

  private:
    void Fail(std::string message) {
        if (!error_) {
            error_ = UsageError{std::move(message), line_.command};
        }
    }
    void ApplyOption(const FoundOption& option, std::wstring_view value);
    void ApplyProgramOption(GeneralId id, std::wstring_view value);
    void ApplyObjectOption(ObjectOptions& options, GeneralId id, std::wstring_view value);

    CommandLine line_;
    const CommandRow* row_ = nullptr;  // the command's
    std::optional<UsageError> error_;
    bool unknownCommand_ = false;
    std::vector<std::wstring_view> positionals_;  // after the command
    std::array<ObjectOptions, 2> objects_;        // the first object's, the second's
};

std::variant<CommandLine, UsageError> Parser::Parse(std::span<const std::wstring_view> args) {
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
            line_.help = true;
            continue;
        }
        if (!optionsEnded && LooksLikeOption(arg)) {
            const std::optional<FoundOption> option = FindOption(arg, row_);
            if (!option) {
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
            const bool program = option->general != nullptr && !option->general->object;
            if (!program && !commandSeen) {
                Fail(Utf8FromWide(arg) + " must follow the command");
                continue;
            }
            ApplyOption(*option, value);
            continue;
        }
        if (!commandSeen) {
            commandSeen = true;
            if ((row_ = FindCommandRow(arg))) {
                line_.command = row_->command;
                line_.arguments = row_->make();
            } else {
                unknownCommand_ = true;
                Fail("unknown command " + Quoted(arg));
            }
            continue;
        }
        positionals_.push_back(arg);
    }
    if ((line_.help && !unknownCommand_) || (line_.version && !line_.help)) {
        line_.arguments.reset();
        return line_;
    }
    if (!error_ && !commandSeen) {
        Fail("missing command");
    }
    if (!error_) {
        ArgumentReader reader(positionals_, row_->positionals, objects_);
        row_->read(reader, *line_.arguments);
        if (reader.failure()) {
            Fail(*reader.failure());
        }
    }
    if (error_) {
        error_->json = line_.json;
        return *error_;
    }
    std::visit([this](CommandArguments& arguments) { arguments.json = line_.json; },
               *line_.arguments);
    return line_;
}

void Parser::ApplyOption(const FoundOption& option, std::wstring_view value) {
    if (option.general != nullptr && !option.general->object) {
        ApplyProgramOption(option.general->id, value);
        return;
    }
    if (unknownCommand_) {
        return;  // the unknown command is the error
    }
    if (option.command != nullptr) {
        if (option.row != row_) {
            Fail(Utf8FromWide(option.name) + " does not apply to " +
                 std::string(CommandName(row_->command)));
        } else if (std::optional<std::string> refused =
                       option.command->apply(*line_.arguments, value)) {
            Fail(std::move(*refused));
        }
        return;
    }
    const GeneralId id = option.general->id;
    const ObjectRules& rules = row_->objects;
    if (!ObjectOptionApplies(rules, id)) {
        Fail(RefusalOf(row_->command, id, option.name));
    } else if (!rules.firstOnlyReads.empty() && positionals_.size() == 1 &&
               (id == GeneralId::Writable || id == GeneralId::Clean)) {
        Fail(Utf8FromWide(option.name) + std::string(rules.firstOnlyReads));
    } else if (rules.beforeFirstPath.empty()) {
        ApplyObjectOption(objects_[0], id, value);
    } else if (positionals_.empty()) {
        Fail(Utf8FromWide(option.name) + std::string(rules.beforeFirstPath));
    } else {
        ApplyObjectOption(objects_[positionals_.size() == 1 ? 0 : 1], id, value);
    }
}

void Parser::ApplyProgramOption(GeneralId id, std::wstring_view value) {
    switch (id) {
        case GeneralId::Json:
            line_.json = true;
            break;
        case GeneralId::Help:
            line_.help = true;
            break;
        case GeneralId::Version:
            line_.version = true;
            break;
        case GeneralId::Trace:
            line_.traceLevel = ParseU32(value);
            if (!line_.traceLevel) {
                Fail("--trace takes a trace level (a number such as 600), not " + Quoted(value));
            }
            break;
        default:
            break;
    }
}

void Parser::ApplyObjectOption(ObjectOptions& options, GeneralId id, std::wstring_view value) {
    switch (id) {
        case GeneralId::ReadOnly:
            options.readOnly = true;
            break;
        case GeneralId::Writable:
            options.readOnly = false;
            break;
        case GeneralId::View:
            if (value == L"32") {
                options.view = View::Bits32;
            } else if (value == L"64") {
                options.view = View::Bits64;
            } else {
                Fail("--view takes 32 or 64, not " + Quoted(value));
            }
            break;
        case GeneralId::EmptyNameAnyType:
            options.emptyNameAnyType = true;
            break;
        case GeneralId::Clean:
            options.clean = true;
            break;
        default:
            break;
    }
}

}  // namespace

std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::wstring_view> args) {
    return Parser().Parse(args);
}

}  // namespace tessel_reg
