// The --help texts: the program's, and one per command.
#pragma once

#include <optional>
#include <string_view>

#include "command_line.h"

namespace tessel_reg {

std::string_view HelpText(std::optional<Command> command);

}  // namespace tessel_reg
