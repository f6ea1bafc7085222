// The command line, read into the command's arguments and the program's own options. Every
// argument is checked here, before any object is made.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "command_arguments.h"
#include "command_line.h"

namespace tessel_reg {

struct CommandLine {
    std::optional<Command> command;  // empty only for the program's own --help and --version
    bool help = false;
    bool version = false;  // --version, unless --help is given too
    bool json = false;
    std::optional<uint32_t> traceLevel;
    std::optional<Arguments> arguments;  // the command's, unless help or version is asked for
};

// args: the arguments after the program name.
std::variant<CommandLine, UsageError> ParseCommandLine(std::span<const std::wstring_view> args);

}  // namespace tessel_reg
