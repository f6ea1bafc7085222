#include "command_arguments.h"

#include <array>
#include <vector>

#include "argument_reader.h"
#include "encoding.h"
#include "input_file.h"
#include "root_path.h"

namespace tessel_reg {
namespace {

struct FormEntry {
    std::wstring_view name;
    ReadForm form;
};
constexpr std::array<FormEntry, 6> FORMS = {{
    {L"raw", ReadForm::Raw},
    {L"text", ReadForm::Text},
    {L"wtext", ReadForm::WideText},
    {L"string", ReadForm::String},
    {L"object", ReadForm::Object},
    {L"buffer", ReadForm::Buffer},
}};

int ViewBits(View view) {
    return view == View::Bits32 ? 32 : view == View::Bits64 ? 64 : 0;
}

// A copy onto its own key, or into a key below its source (which would copy into itself
// without end), is refused before anything is written, and so is --clean of a destination
// above the source, which would empty the source first.
void CheckCopyKeys(ArgumentReader& reader, const CopyArguments& copy) {
    const KeyRelation relation =
        Relate(copy.path.given, ViewBits(copy.options.view), copy.destination.given,
               ViewBits(copy.destinationOptions.view));
    switch (relation) {
        case KeyRelation::Same:
            reader.Fail("DST is SRC: a key is not copied onto itself");
            break;
        case KeyRelation::Below:
            reader.Fail("DST lies below SRC: the copy would copy into itself without end");
            break;
        case KeyRelation::Above:
            if (copy.destinationOptions.clean) {
                reader.Fail("DST lies above SRC: --clean would empty the source before the copy");
            }
            break;
        case KeyRelation::Apart:
            break;
    }
}

// set's DATA, or the content of --data-file, for the type id (nullopt: typeName is no type).
void TakeData(ArgumentReader& reader, SetArguments& set, std::optional<uint32_t> typeId,
              std::wstring_view typeName, bool named, size_t dataIndex) {
    if (!typeId) {
        reader.Fail("unknown type " + Quoted(typeName) +
                    " (dword, qword, bool, uint8, uint16, int8, int16, binary, text, wtext; or "
                    "--type-id N)");
        return;
    }
    ParsedData parsed;
    if (set.dataFile) {
        uint32_t winError = 0;
        std::optional<std::vector<std::byte>> content = ReadInput(*set.dataFile, winError);
        if (!content) {
            reader.Fail("cannot read the data file " + InputName(*set.dataFile) +
                        " (Windows error " + std::to_string(winError) + ")");
            return;
        }
        parsed = ParseDataFile(*typeId, named, *content);
    } else {
        parsed = ParseData(*typeId, named, reader[dataIndex]);
    }
    if (!parsed.value) {
        reader.Fail(parsed.error);
        return;
    }
    set.data = std::move(*parsed.value);
}

}  // namespace

std::string ReadFormName(ReadForm form) {
    for (const FormEntry& entry : FORMS) {
        if (entry.form == form) {
            return Utf8FromWide(entry.name);
        }
    }
    return "raw";
}

std::optional<std::string> ApplyAs(GetArguments& out, std::wstring_view value) {
    for (const FormEntry& entry : FORMS) {
        if (entry.name == value) {
            out.form = entry.form;
            return std::nullopt;
        }
    }
    return "--as takes raw, text, wtext, string, object or buffer, not " + Quoted(value);
}

std::optional<std::string> ApplyTypeId(SetArguments& out, std::wstring_view value) {
    out.typeId = ParseU32(value);
    if (!out.typeId) {
        return "--type-id takes a type id (a number), not " + Quoted(value);
    }
    return std::nullopt;
}

std::optional<std::string> ApplyDataFile(SetArguments& out, std::wstring_view value) {
    out.dataFile = std::wstring(value);
    return std::nullopt;
}

std::optional<std::string> ApplyValue(DeleteArguments& out, std::wstring_view value) {
    std::optional<std::string> ansi = AnsiFromWide(value);
    if (!ansi) {
        return "the value name has a character with no form in the ANSI code page";
    }
    out.valueToDelete = std::move(*ansi);
    out.valueToDeleteGiven = std::wstring(value);
    return std::nullopt;
}

std::optional<std::string> ApplyInto(ImportArguments& out, std::wstring_view value) {
    out.into.emplace().given = std::wstring(value);
    return std::nullopt;
}

void ReadArguments(ArgumentReader& reader, QueryArguments& out) {
    out.options = reader.object(0);
    if (reader.ExpectCount()) {
        reader.TakePath(reader[0], out.path, "PATH", true);
    }
}

void ReadArguments(ArgumentReader& reader, GetArguments& out) {
    out.options = reader.object(0);
    if (reader.ExpectCount() && reader.TakePath(reader[0], out.path, "PATH", true)) {
        reader.TakeName(reader[1], out.name, out.nameGiven);
    }
}

void ReadArguments(ArgumentReader& reader, SetArguments& out) {
    out.options = reader.object(0);
    // PATH alone makes the key, as reg add KEY does.
    if (reader.count() == 1 && !out.newValue && !out.typeId && !out.dataFile) {
        out.keyOnly = true;
        reader.TakePath(reader[0], out.path, "PATH");
        return;
    }
    // PATH [NAME] [TYPE] DATA: NAME without --new, TYPE without --type-id, DATA without
    // --data-file.
    std::vector<std::string_view> names = {"PATH"};
    if (!out.newValue) {
        names.push_back("NAME");
    }
    if (!out.typeId) {
        names.push_back("TYPE");
    }
    if (!out.dataFile) {
        names.push_back("DATA");
    }
    if (!reader.ExpectCount(names) || !reader.TakePath(reader[0], out.path, "PATH")) {
        return;
    }
    size_t next = 1;
    if (!out.newValue && !reader.TakeName(reader[next++], out.name, out.nameGiven)) {
        return;
    }
    if (out.typeId) {
        TakeData(reader, out, out.typeId, {}, false, next);
    } else {
        std::wstring_view typeName = reader[next];
        TakeData(reader, out, TypeIdOfName(typeName), typeName, true, next + 1);
    }
}

void ReadArguments(ArgumentReader& reader, DeleteArguments& out) {
    out.options = reader.object(0);
    if (reader.ExpectCount() && reader.TakePath(reader[0], out.path, "PATH") && out.allValues &&
        out.valueToDelete) {
        reader.Fail("--values deletes every value: it takes no --value NAME");
    }
}

void ReadArguments(ArgumentReader& reader, CleanArguments& out) {
    out.options = reader.object(0);
    if (reader.ExpectCount()) {
        reader.TakePath(reader[0], out.path, "PATH");
    }
}

void ReadArguments(ArgumentReader& reader, CopyArguments& out) {
    out.options = reader.object(0);
    out.destinationOptions = reader.object(1);
    if (reader.ExpectCount() && reader.TakePath(reader[0], out.path, "SRC") &&
        reader.TakePath(reader[1], out.destination, "DST")) {
        CheckCopyKeys(reader, out);
    }
}

void ReadArguments(ArgumentReader& reader, ImportArguments& out) {
    out.options = reader.object(0);
    if (!reader.ExpectCount()) {
        return;
    }
    out.file = std::wstring(reader[0]);
    if (out.file.empty()) {
        reader.Fail("empty FILE");
    } else if (out.into) {
        const std::wstring given = out.into->given;
        reader.TakePath(given, *out.into, "--into PATH");
    }
}

void ReadArguments(ArgumentReader& reader, ExportArguments& out) {
    out.options = reader.object(0);
    if (!reader.ExpectCount() || !reader.TakePath(reader[0], out.path, "PATH", true)) {
        return;
    }
    out.file = std::wstring(reader[1]);
    if (out.file.empty()) {
        reader.Fail("empty FILE");
    } else if (out.file == L"-") {
        reader.Fail("export writes a file: \"-\" names none (the file is UTF-16)");
    }
}

void ReadArguments(ArgumentReader& reader, CompareArguments& out) {
    out.options = reader.object(0);
    out.destinationOptions = reader.object(1);
    if (reader.ExpectCount() && reader.TakePath(reader[0], out.path, "A", true)) {
        reader.TakePath(reader[1], out.destination, "B", true);
    }
}

void ReadArguments(ArgumentReader& reader, FindArguments& out) {
    out.options = reader.object(0);
    if (!reader.ExpectCount() || !reader.TakePath(reader[0], out.path, "PATH", true)) {
        return;
    }
    out.pattern = std::wstring(reader[1]);
    if (out.pattern.empty()) {
        reader.Fail("empty PATTERN");
    } else if (!AnsiFromWide(out.pattern)) {
        reader.Fail("PATTERN has a character with no form in the ANSI code page");
    }
    if (!out.findKeys && !out.findValues && !out.findData) {
        out.findKeys = out.findValues = out.findData = true;
    }
}

}  // namespace tessel_reg
