#include "help.h"

#include <string>

#include "command_table.h"
#include "help_texts.h"

namespace tessel_reg {
namespace {

// The program's help: its head, each command's lines, its tail.
std::string ProgramHelp() {
    std::string text(PROGRAM_HELP_HEAD);
    for (const CommandRow& row : CommandTable()) {
        text += row.summary;
    }
    text += PROGRAM_HELP_TAIL;
    return text;
}

}  // namespace

std::string_view HelpText(std::optional<Command> command) {
    if (command) {
        return RowOf(*command).help;
    }
    static const std::string program = ProgramHelp();
    return program;
}

}  // namespace tessel_reg
