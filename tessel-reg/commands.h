// The commands. Each works through the session's Registry objects and gives either the text
// for stdout or the failure that ended it; nothing is printed before the command is done, but
// for query's text listing, which writes as it goes.
#pragma once

#include <optional>
#include <string>

#include "command_arguments.h"
#include "command_line.h"
#include "registry_session.h"

namespace tessel_reg {

struct CommandResult {
    std::optional<Error> failure;
    std::string out;  // UTF-8, written when there is no failure
    // A failure that is no module call's (a file that cannot be read or is refused): one line
    // without its line end, UTF-8.
    std::optional<std::string> problem;
    // Written to stderr after out: what the command left undone (import --skip-unsupported),
    // which makes it a failure all the same.
    std::string undone;
    std::string message;            // what failed, in words, when the status alone does not say
    bool incomplete = false;        // a listing skipped a key or value (each said on stderr)
    unsigned long outputError = 0;  // the Windows error of a failed write of standard output
    // The exit code of a command that did all it set out to: compare's "different" and find's
    // "nothing found" are not 0.
    int exitCode = 0;
};

CommandResult RunQuery(Session& session, const QueryArguments& request);
CommandResult RunGet(Session& session, const GetArguments& request);
CommandResult RunSet(Session& session, const SetArguments& request);
CommandResult RunDelete(Session& session, const DeleteArguments& request);
CommandResult RunClean(Session& session, const CleanArguments& request);
CommandResult RunCopy(Session& session, const CopyArguments& request);
CommandResult RunImport(Session& session, const ImportArguments& request);
CommandResult RunExport(Session& session, const ExportArguments& request);
CommandResult RunCompare(Session& session, const CompareArguments& request);
CommandResult RunFind(Session& session, const FindArguments& request);

// A path as the output shows it: as given, less one trailing backslash (UTF-8).
std::string ShownPath(const PathArgument& path);

// The key at path with its whole tree, through its parent key.
std::optional<Error> DeleteKeyTree(Session& session, const ObjectOptions& options,
                                   const PathArgument& path);

// The options of the object that only checks that a key exists: read-only, nothing emptied,
// the view and name flags of the command's own object.
ObjectOptions ExistenceCheckOptions(const ObjectOptions& options);

}  // namespace tessel_reg
