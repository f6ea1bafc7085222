#include "command_table.h"

#include <array>
#include <string>

#include "argument_reader.h"
#include "commands.h"
#include "encoding.h"
#include "help_texts.h"

namespace tessel_reg {
namespace {

// The commands' own options: a flag sets a member of the command's arguments, an option with a
// value goes through its Apply function.
template <class T>
struct ArgumentsOf;
template <class Args, class Member>
struct ArgumentsOf<Member Args::*> {
    using Type = Args;
};
template <class Args>
struct ArgumentsOf<std::optional<std::string> (*)(Args&, std::wstring_view)> {
    using Type = Args;
};

template <auto member>
std::optional<std::string> Flag(Arguments& arguments, std::wstring_view) {
    std::get<typename ArgumentsOf<decltype(member)>::Type>(arguments).*member = true;
    return std::nullopt;
}

template <auto apply>
std::optional<std::string> Value(Arguments& arguments, std::wstring_view value) {
    return apply(std::get<typename ArgumentsOf<decltype(apply)>::Type>(arguments), value);
}

template <class Args>
Arguments Make() {
    return Args{};
}

template <class Args>
void Read(ArgumentReader& reader, Arguments& arguments) {
    ReadArguments(reader, std::get<Args>(arguments));
}

template <class Args, CommandResult (*run)(Session&, const Args&)>
CommandResult Run(Session& session, const Arguments& arguments) {
    return run(session, std::get<Args>(arguments));
}

// A row of the command whose arguments are Args, run by run.
template <class Args, CommandResult (*run)(Session&, const Args&)>
constexpr CommandRow Row(CommandRow row) {
    row.make = Make<Args>;
    row.read = Read<Args>;
    row.run = Run<Args, run>;
    return row;
}

constexpr std::string_view PATH_ONLY[] = {"PATH"};
constexpr std::string_view PATH_NAME[] = {"PATH", "NAME"};
constexpr std::string_view SET_NAMES[] = {"PATH", "NAME", "TYPE", "DATA"};
constexpr std::string_view COPY_NAMES[] = {"SRC", "DST"};
constexpr std::string_view FILE_ONLY[] = {"FILE"};
constexpr std::string_view PATH_FILE[] = {"PATH", "FILE"};
constexpr std::string_view COMPARE_NAMES[] = {"A", "B"};
constexpr std::string_view PATH_PATTERN[] = {"PATH", "PATTERN"};

constexpr CommandOption QUERY_OPTIONS[] = {
    {L"--recursive", false, Flag<&QueryArguments::recursive>},
    {L"--full-paths", false, Flag<&QueryArguments::fullPaths>},
};
constexpr CommandOption GET_OPTIONS[] = {
    {L"--as", true, Value<ApplyAs>},
};
constexpr CommandOption SET_OPTIONS[] = {
    {L"--type-id", true, Value<ApplyTypeId>},
    {L"--new", false, Flag<&SetArguments::newValue>},
    {L"--data-file", true, Value<ApplyDataFile>},
    {L"--force", false, Flag<&SetArguments::force>},
};
constexpr CommandOption DELETE_OPTIONS[] = {
    {L"--value", true, Value<ApplyValue>},
    {L"--values", false, Flag<&DeleteArguments::allValues>},
    {L"--force", false, Flag<&DeleteArguments::force>},
};
constexpr CommandOption CLEAN_OPTIONS[] = {
    {L"--force", false, Flag<&CleanArguments::force>},
};
constexpr CommandOption COPY_OPTIONS[] = {
    {L"--force", false, Flag<&CopyArguments::force>},
};
constexpr CommandOption IMPORT_OPTIONS[] = {
    {L"--into", true, Value<ApplyInto>},
    {L"--skip-unsupported", false, Flag<&ImportArguments::skipUnsupported>},
    {L"--dry-run", false, Flag<&ImportArguments::dryRun>},
    {L"--force", false, Flag<&ImportArguments::force>},
};
constexpr CommandOption EXPORT_OPTIONS[] = {
    {L"--force", false, Flag<&ExportArguments::force>},
};
constexpr CommandOption COMPARE_OPTIONS[] = {
    {L"--recursive", false, Flag<&CompareArguments::recursive>},
};
constexpr CommandOption FIND_OPTIONS[] = {
    {L"--keys", false, Flag<&FindArguments::findKeys>},
    {L"--values", false, Flag<&FindArguments::findValues>},
    {L"--data", false, Flag<&FindArguments::findData>},
    {L"--case-sensitive", false, Flag<&FindArguments::caseSensitive>},
};

// The commands that read a key and never create or empty one.
constexpr ObjectRules READS = {.readOnly = true, .emptyNameAnyType = true};

constexpr std::array<CommandRow, 10> COMMAND_TABLE = {{
    Row<QueryArguments, RunQuery>({
        .command = Command::Query,
        .name = "query",
        .summary = R"(  query  PATH [--recursive]            list a key's values and sub-keys
)",
        .positionals = PATH_ONLY,
        .options = QUERY_OPTIONS,
        .objects = READS,
        .help = QUERY_HELP,
    }),
    Row<GetArguments, RunGet>({
        .command = Command::Get,
        .name = "get",
        .summary = R"(  get    PATH NAME [--as FORM]         show one value
)",
        .positionals = PATH_NAME,
        .options = GET_OPTIONS,
        .objects = READS,
        .help = GET_HELP,
    }),
    Row<SetArguments, RunSet>({
        .command = Command::Set,
        .name = "set",
        .summary =
            R"(  set    PATH NAME TYPE DATA           write one value (or --type-id N, or --new); PATH
                                       alone makes an empty key
)",
        .positionals = SET_NAMES,
        .options = SET_OPTIONS,
        .objects = {.readOnly = true, .writable = true, .clean = true},
        .help = SET_HELP,
    }),
    Row<DeleteArguments, RunDelete>({
        .command = Command::Delete,
        .name = "delete",
        .summary =
            R"(  delete PATH [--value NAME]           delete a key with its tree, one value, or with
                                       --values every value
)",
        .positionals = PATH_ONLY,
        .options = DELETE_OPTIONS,
        .objects = {.readOnly = true, .writable = true},
        .help = DELETE_HELP,
    }),
    Row<CleanArguments, RunClean>({
        .command = Command::Clean,
        .name = "clean",
        .summary = R"(  clean  PATH                          empty a key and keep it
)",
        .positionals = PATH_ONLY,
        .options = CLEAN_OPTIONS,
        .objects = {.readOnly = true, .writable = true},
        .help = CLEAN_HELP,
    }),
    Row<CopyArguments, RunCopy>({
        .command = Command::Copy,
        .name = "copy",
        .summary =
            R"(  copy   SRC [OPTIONS] DST [OPTIONS]   copy a key's values and sub-keys into another key
)",
        .positionals = COPY_NAMES,
        .options = COPY_OPTIONS,
        .objects =
            {
                .readOnly = true,
                .writable = true,
                .emptyNameAnyType = true,
                .clean = true,
                .beforeFirstPath = " must follow SRC (for the source) or DST (for the destination)",
                .firstOnlyReads =
                    " after SRC: the source is only read (after DST it is the destination's)",
            },
        .help = COPY_HELP,
    }),
    Row<ImportArguments, RunImport>({
        .command = Command::Import,
        .name = "import",
        .summary =
            R"(  import FILE [--into PATH]            write a .reg file or a query --recursive --json listing
)",
        .positionals = FILE_ONLY,
        .options = IMPORT_OPTIONS,
        .objects = {.writable = true, .clean = true},
        .help = IMPORT_HELP,
    }),
    Row<ExportArguments, RunExport>({
        .command = Command::Export,
        .name = "export",
        .summary = R"(  export PATH FILE                     write a key's tree to a .reg file
)",
        .positionals = PATH_FILE,
        .options = EXPORT_OPTIONS,
        .objects = READS,
        .help = EXPORT_HELP,
    }),
    Row<CompareArguments, RunCompare>({
        .command = Command::Compare,
        .name = "compare",
        .summary =
            R"(  compare A B [--recursive]            the values and sub-keys that differ between two keys
)",
        .positionals = COMPARE_NAMES,
        .options = COMPARE_OPTIONS,
        .objects =
            {
                .readOnly = true,
                .emptyNameAnyType = true,
                .beforeFirstPath = " must follow A (for A's key) or B (for B's)",
            },
        .help = COMPARE_HELP,
    }),
    Row<FindArguments, RunFind>({
        .command = Command::Find,
        .name = "find",
        .summary =
            R"(  find   PATH PATTERN                  the keys and values below PATH that hold PATTERN
)",
        .positionals = PATH_PATTERN,
        .options = FIND_OPTIONS,
        .objects = READS,
        .help = FIND_HELP,
    }),
}};

// name occurs in text as a word of its own (ASCII): no letter, digit or hyphen on either side.
template <class Char>
constexpr bool Names(std::string_view text, std::basic_string_view<Char> name) {
    const auto inWord = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    };
    for (size_t at = 0; at + name.size() <= text.size(); ++at) {
        size_t i = 0;
        while (i < name.size() && text[at + i] == static_cast<char>(name[i])) {
            ++i;
        }
        if (i == name.size() && (at == 0 || !inWord(text[at - 1])) &&
            (at + i == text.size() || !inWord(text[at + i]))) {
            return true;
        }
    }
    return false;
}

// Each row's help begins with its usage, which names every positional argument, and names every
// option the command takes; its lines in the program's help begin with its name.
constexpr bool Documented(const CommandRow& row) {
    const std::string_view usage = row.help.substr(0, row.help.find("\n\n"));
    if (!usage.starts_with("Usage: tessel-reg ") ||
        !Names(usage.substr(0, usage.find('\n')), row.name) || !row.summary.starts_with("  ") ||
        !Names(row.summary.substr(0, 10), row.name)) {
        return false;
    }
    for (std::string_view positional : row.positionals) {
        if (!Names(usage, positional)) {
            return false;
        }
    }
    for (const CommandOption& option : row.options) {
        if (!Names(row.help, option.name)) {
            return false;
        }
    }
    const ObjectRules& objects = row.objects;
    using namespace std::string_view_literals;
    return (!objects.readOnly || Names(row.help, "--read-only"sv)) &&
           (!objects.writable || Names(row.help, "--writable"sv)) &&
           (!objects.emptyNameAnyType || Names(row.help, "--empty-name-any-type"sv)) &&
           (!objects.clean || Names(row.help, "--clean"sv)) && Names(row.help, "--view"sv);
}

constexpr bool EveryRowDocumented() {
    for (const CommandRow& row : COMMAND_TABLE) {
        if (!Documented(row)) {
            return false;
        }
    }
    return true;
}
static_assert(EveryRowDocumented(), "a row's help names each of its arguments and options");

constexpr bool InEnumOrder() {
    for (size_t i = 0; i < COMMAND_TABLE.size(); ++i) {
        if (static_cast<size_t>(COMMAND_TABLE[i].command) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumOrder(), "the rows of COMMAND_TABLE follow the Command enum");

}  // namespace

std::span<const CommandRow> CommandTable() {
    return COMMAND_TABLE;
}

const CommandRow& RowOf(Command command) {
    return COMMAND_TABLE[static_cast<size_t>(command)];
}

const CommandRow* FindCommandRow(std::wstring_view arg) {
    for (const CommandRow& row : COMMAND_TABLE) {
        if (EqualsIgnoringAsciiCase(WideFromUtf8(row.name), arg)) {
            return &row;
        }
    }
    return nullptr;
}

std::string_view CommandName(Command command) {
    return RowOf(command).name;
}

}  // namespace tessel_reg
