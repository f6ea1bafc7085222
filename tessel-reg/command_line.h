// The command line, read into a typed request: the command, its arguments converted to what
// the module takes, the options of each Registry object and the program's own options. Every
// argument is checked here, before any object is made.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tessel/reg/options.h"
#include "value_types.h"

namespace tessel_reg {

enum class Command { Query, Get, Set, Delete, Clean, Copy, Import, Export, Compare, Find };
// The command's name as the help and the error lines write it ("query").
std::string_view CommandName(Command command);

using tessel::reg::View;

// The properties one Registry object is given.
struct ObjectOptions {
    std::optional<bool> readOnly;  // empty: the command's default for this object
    View view = View::Default;
    bool emptyNameAnyType = false;
    bool clean = false;
};

// get --as: the form, and so the requested type id, of the read.
enum class ReadForm { Raw, Text, WideText, String, Object, Buffer };
// The form's name as --as takes it ("wtext").
std::string ReadFormName(ReadForm form);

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

struct Request {
    std::optional<Command> command;  // empty only for the program's own --help and --version
    bool help = false;
    bool version = false;  // --version, unless --help is given too
    bool json = false;
    std::optional<uint32_t> traceLevel;

    PathArgument path;  // copy: the source; compare: A
    ObjectOptions options;
    PathArgument destination;  // copy; compare: B
    ObjectOptions destinationOptions;

    bool recursive = false;                    // query, compare; find always
    bool fullPaths = false;                    // query
    std::string name;                          // get and set: the value name (ANSI)
    std::wstring nameGiven;                    //   as given
    std::optional<std::string> valueToDelete;  // delete --value (ANSI)
    std::wstring valueToDeleteGiven;
    ReadForm form = ReadForm::Raw;  // get
    bool newValue = false;          // set --new
    ValueData data;                 // set (DATA or --data-file)

    std::wstring file;                 // import: FILE as given ("-": stdin); export: FILE
    std::optional<PathArgument> into;  // import --into
    bool skipUnsupported = false;      // import
    bool dryRun = false;               // import

    std::wstring pattern;  // find: PATTERN
    // find --keys, --values, --data: what is searched; all three when none is given.
    bool findKeys = false;
    bool findValues = false;
    bool findData = false;
    bool caseSensitive = false;  // find
    bool force = false;          // ask nobody (export: replace FILE)
    bool keyOnly = false;        // set PATH alone: the key, made when missing, and no value
    bool allValues = false;      // delete --values: every value of the key, not its sub-keys
};

struct UsageError {
    std::string message;             // UTF-8
    std::optional<Command> command;  // whose help to point at
    bool json = false;               // --json was given: the error is reported as JSON
};

// args: the arguments after the program name.
std::variant<Request, UsageError> ParseCommandLine(std::span<const std::wstring_view> args);

}  // namespace tessel_reg
