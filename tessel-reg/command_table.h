// The table of commands: one row per command, which the command line, the help and the
// dispatch read.
#pragma once

#include <span>
#include <string_view>

#include "command_line.h"

namespace tessel_reg {

struct CommandRow {
    Command command;
    std::string_view name;     // in lower case; typed in any letter case
    std::string_view summary;  // its lines under "Commands:" in the program's help
    std::string_view help;     // tessel-reg COMMAND --help
};

// Every command, in the order of the Command enum.
std::span<const CommandRow> CommandTable();
const CommandRow& RowOf(Command command);
// The command named arg, in any letter case, as reg takes its commands; null for none.
const CommandRow* FindCommandRow(std::wstring_view arg);

}  // namespace tessel_reg
