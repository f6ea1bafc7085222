// One struct per command: its arguments, read from the command line and converted to what the
// module takes, and the options of each of its Registry objects.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <string_view>

#include "command_line.h"
#include "value_types.h"

namespace tessel_reg {

class ArgumentReader;

// get --as: the form, and so the requested type id, of the read.
enum class ReadForm { Raw, Text, WideText, String, Object, Buffer };
// The form's name as --as takes it ("wtext").
std::string ReadFormName(ReadForm form);

// What every command is given besides its own arguments.
struct CommandArguments {
    bool json = false;  // --json: the output as one JSON document, errors as JSON
};

struct QueryArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    bool recursive = false;
    bool fullPaths = false;
};

struct GetArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    std::string name;        // the value name (ANSI)
    std::wstring nameGiven;  //   as given
    ReadForm form = ReadForm::Raw;
};

struct SetArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    bool keyOnly = false;    // PATH alone: the key, made when missing, and no value
    std::string name;        // the value name (ANSI)
    std::wstring nameGiven;  //   as given
    bool newValue = false;   // --new
    ValueData data;          // DATA or --data-file
    bool force = false;
    // As the options gave them; data holds what they read.
    std::optional<uint32_t> typeId;        // --type-id
    std::optional<std::wstring> dataFile;  // --data-file
};

struct DeleteArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    std::optional<std::string> valueToDelete;  // --value (ANSI)
    std::wstring valueToDeleteGiven;           //   as given
    bool allValues = false;                    // --values: every value, no sub-key
    bool force = false;
};

struct CleanArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    bool force = false;
};

struct CopyArguments : CommandArguments {
    PathArgument path;  // SRC
    ObjectOptions options;
    PathArgument destination;  // DST
    ObjectOptions destinationOptions;
    bool force = false;
};

struct ImportArguments : CommandArguments {
    std::wstring file;  // FILE as given ("-": stdin)
    ObjectOptions options;
    std::optional<PathArgument> into;  // --into
    bool skipUnsupported = false;
    bool dryRun = false;
    bool force = false;
};

struct ExportArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    std::wstring file;
    bool force = false;  // replace FILE unasked
};

struct CompareArguments : CommandArguments {
    PathArgument path;  // A
    ObjectOptions options;
    PathArgument destination;  // B
    ObjectOptions destinationOptions;
    bool recursive = false;
};

struct FindArguments : CommandArguments {
    PathArgument path;
    ObjectOptions options;
    std::wstring pattern;
    // --keys, --values, --data: what is searched; all three when none is given.
    bool findKeys = false;
    bool findValues = false;
    bool findData = false;
    bool caseSensitive = false;
};

// In the order of the Command enum.
using Arguments =
    std::variant<QueryArguments, GetArguments, SetArguments, DeleteArguments, CleanArguments,
                 CopyArguments, ImportArguments, ExportArguments, CompareArguments, FindArguments>;

// Each command's positional arguments, read once every option is applied, and the checks of
// what they and the options say together.
void ReadArguments(ArgumentReader& reader, QueryArguments& out);
void ReadArguments(ArgumentReader& reader, GetArguments& out);
void ReadArguments(ArgumentReader& reader, SetArguments& out);
void ReadArguments(ArgumentReader& reader, DeleteArguments& out);
void ReadArguments(ArgumentReader& reader, CleanArguments& out);
void ReadArguments(ArgumentReader& reader, CopyArguments& out);
void ReadArguments(ArgumentReader& reader, ImportArguments& out);
void ReadArguments(ArgumentReader& reader, ExportArguments& out);
void ReadArguments(ArgumentReader& reader, CompareArguments& out);
void ReadArguments(ArgumentReader& reader, FindArguments& out);

// The options that take a value, stored as they are read: the usage error when the value is
// refused.
std::optional<std::string> ApplyAs(GetArguments& out, std::wstring_view value);
std::optional<std::string> ApplyTypeId(SetArguments& out, std::wstring_view value);
std::optional<std::string> ApplyDataFile(SetArguments& out, std::wstring_view value);
std::optional<std::string> ApplyValue(DeleteArguments& out, std::wstring_view value);  // --value
std::optional<std::string> ApplyInto(ImportArguments& out, std::wstring_view value);

}  // namespace tessel_reg
