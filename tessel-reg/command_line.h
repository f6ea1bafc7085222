// What the command line names: the command, the options of a Registry object, a root path, and
// the usage error of a command line that is refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessel/reg/options.h"

namespace tessel_reg {

enum class Command { Query, Get, Set, Delete, Clean, Copy, Import, Export, Compare, Find };
// The command's name as the help and the error lines write it ("query").
std::string_view CommandName(Command command);

using tessel::reg::View;

// The properties one Registry object is given; readOnly unset: the command's default for it.
using ObjectOptions = tessel::reg::Options;

// A root path as given and as the module takes it.
struct PathArgument {
    std::wstring given;
    std::string ansi;
    // The parent path and the key's own name (ANSI), split in the UTF-16 form; empty for a key
    // directly below its hive.
    struct Split {
        std::string parent;
        std::string leaf;
    };
    std::optional<Split> split;
};

struct UsageError {
    std::string message;             // UTF-8
    std::optional<Command> command;  // whose help to point at
    bool json = false;               // --json was given: the error is reported as JSON
};

}  // namespace tessel_reg
