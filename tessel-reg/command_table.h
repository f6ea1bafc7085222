// The table of commands: one row per command, which the command line, the help and the
// dispatch read. A command is its row, its struct of arguments (command_arguments.h), their
// reading and its run function (commands.h).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "command_arguments.h"

namespace tessel_reg {

class ArgumentReader;
class Session;
struct CommandResult;

// An option of a command: apply stores it in the command's arguments, or gives the usage error
// when its value is refused.
struct CommandOption {
    std::wstring_view name;
    bool takesValue = false;
    std::optional<std::string> (*apply)(Arguments& arguments, std::wstring_view value) = nullptr;
};

// The object options a command's objects take (--view every command takes), and which object
// each one given belongs to.
struct ObjectRules {
    bool readOnly = false;
    bool writable = false;
    bool emptyNameAnyType = false;
    bool clean = false;
    // Two objects, each given the object options after its path: the error of an object option
    // before the first path. Empty: one object, given the options anywhere after the command.
    std::string_view beforeFirstPath = {};
    // The first of two objects only reads: the error of --writable or --clean after its path.
    std::string_view firstOnlyReads = {};
};

struct CommandRow {
    Command command;
    std::string_view name;     // in lower case; typed in any letter case
    std::string_view summary;  // its lines under "Commands:" in the program's help
    std::span<const std::string_view> positionals;  // in order, as usage errors name them
    std::span<const CommandOption> options;         // the command's own options
    ObjectRules objects;
    std::string_view help;  // tessel-reg COMMAND --help
    Arguments (*make)() = nullptr;
    // The positional arguments, once every option is applied; checks what the options and
    // they say together.
    void (*read)(ArgumentReader& reader, Arguments& arguments) = nullptr;
    CommandResult (*run)(Session& session, const Arguments& arguments) = nullptr;
};

// Every command, in the order of the Command enum.
std::span<const CommandRow> CommandTable();
const CommandRow& RowOf(Command command);
// The command named arg, in any letter case, as reg takes its commands; null for none.
const CommandRow* FindCommandRow(std::wstring_view arg);

}  // namespace tessel_reg
