#include "command_table.h"

#include <array>
#include <string>

#include "encoding.h"
#include "help_texts.h"

namespace tessel_reg {
namespace {

constexpr std::array<CommandRow, 10> kCommandTable = {{
    {
        .command = Command::Query,
        .name = "query",
        .summary = R"(  query  PATH [--recursive]            list a key's values and sub-keys
)",
        .help = kQueryHelp,
    },
    {
        .command = Command::Get,
        .name = "get",
        .summary = R"(  get    PATH NAME [--as FORM]         show one value
)",
        .help = kGetHelp,
    },
    {
        .command = Command::Set,
        .name = "set",
        .summary =
            R"(  set    PATH NAME TYPE DATA           write one value (or --type-id N, or --new); PATH
                                       alone makes an empty key
)",
        .help = kSetHelp,
    },
    {
        .command = Command::Delete,
        .name = "delete",
        .summary =
            R"(  delete PATH [--value NAME]           delete a key with its tree, one value, or with
                                       --values every value
)",
        .help = kDeleteHelp,
    },
    {
        .command = Command::Clean,
        .name = "clean",
        .summary = R"(  clean  PATH                          empty a key and keep it
)",
        .help = kCleanHelp,
    },
    {
        .command = Command::Copy,
        .name = "copy",
        .summary =
            R"(  copy   SRC [OPTIONS] DST [OPTIONS]   copy a key's values and sub-keys into another key
)",
        .help = kCopyHelp,
    },
    {
        .command = Command::Import,
        .name = "import",
        .summary =
            R"(  import FILE [--into PATH]            write a .reg file or a query --recursive --json listing
)",
        .help = kImportHelp,
    },
    {
        .command = Command::Export,
        .name = "export",
        .summary = R"(  export PATH FILE                     write a key's tree to a .reg file
)",
        .help = kExportHelp,
    },
    {
        .command = Command::Compare,
        .name = "compare",
        .summary =
            R"(  compare A B [--recursive]            the values and sub-keys that differ between two keys
)",
        .help = kCompareHelp,
    },
    {
        .command = Command::Find,
        .name = "find",
        .summary =
            R"(  find   PATH PATTERN                  the keys and values below PATH that hold PATTERN
)",
        .help = kFindHelp,
    },
}};

constexpr bool InEnumOrder() {
    for (size_t i = 0; i < kCommandTable.size(); ++i) {
        if (static_cast<size_t>(kCommandTable[i].command) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InEnumOrder(), "the rows of kCommandTable follow the Command enum");

}  // namespace

std::span<const CommandRow> CommandTable() {
    return kCommandTable;
}

const CommandRow& RowOf(Command command) {
    return kCommandTable[static_cast<size_t>(command)];
}

const CommandRow* FindCommandRow(std::wstring_view arg) {
    for (const CommandRow& row : kCommandTable) {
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
