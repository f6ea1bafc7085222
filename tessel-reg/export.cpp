// export PATH FILE: the key's tree as a .reg file of version 5.00, written whole once it is
// listed.
#include <vector>

#include "commands.h"
#include "confirm.h"
#include "encoding.h"
#include "error_report.h"
#include "json_writer.h"
#include "key_walk.h"
#include "output_file.h"
#include "reg_file_writer.h"
#include "root_path.h"

namespace tessel_reg {
namespace {

// UTF-16LE after its byte order mark.
std::vector<std::byte> FileBytes(std::wstring_view text) {
    // The mark is added as a character before the conversion, so the file starts with the bytes FF
    // FE; empty text still gives those two bytes.
    return Utf16LeBytes(L"\uFEFF" + std::wstring(text));
}

// Uses the "skipped" shape of SkipLine, but a reason in words replaces the status members, because
// no module call failed.
std::string LeftOutLine(const LeftOutValue& value, bool json) {
    if (json) {
        JsonWriter writer;
        writer.BeginObject().Key("skipped").BeginObject();
        writer.Member("command", "export").Member("value", value.path);
        writer.Member("message", value.reason).EndObject().EndObject();
        return writer.text() + "\n";
    }
    return "tessel-reg: export: left out value " + value.path + ": " + value.reason + "\n";
}

}  // namespace

CommandResult RunExport(Session& session, const ExportArguments& request) {
    CommandResult result;
    auto opened = session.OpenKey(request.options, true, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return result;
    }
    // The last setting asks for the whole tree, as find does.
    const WalkSettings whole{Command::Export, request.json, request.options.emptyNameAnyType, true};
    Listing listing;
    bool skipped = false;
    // The listing is finished before the question is asked or the file is touched, so a key that
    // cannot be listed leaves an existing file as it was.
    if ((result.failure =
             ListTree(whole, opened->key(), ShownPath(request.path), listing, skipped))) {
        return result;
    }
    const RegFileText file = RegFileOf(LongHivePath(request.path.given), listing);
    if (!GoAheadOverwriting(request.force, request.file, result)) {
        return result;
    }
    // Zero means written; anything else is the Windows error, reported as a problem because it
    // does not come from the module.
    if (const uint32_t error = WriteWholeFile(request.file, FileBytes(file.text), true)) {
        result.problem = Utf8FromWide(request.file) + ": cannot be written (Windows error " +
                         std::to_string(error) + ")";
        return result;
    }
    // Left-out values are reported only once the file is written, so a refused or failed export
    // does not mention them.
    for (const LeftOutValue& value : file.leftOut) {
        result.undone += LeftOutLine(value, request.json);
    }
    // Set from what the walk skipped; values left out of the file text do not count towards it.
    result.incomplete = skipped;
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", ShownPath(request.path));
        json.Member("file", Utf8FromWide(request.file));
        // The counts come from the file's text and not from the listing, with the left-out values
        // counted separately.
        json.Member("keyCount", uint64_t{file.keys}).Member("valueCount", uint64_t{file.values});
        json.Member("leftOut", uint64_t{file.leftOut.size()}).EndObject();
        result.out = json.text() + "\n";
    }
    return result;
}

}  // namespace tessel_reg
