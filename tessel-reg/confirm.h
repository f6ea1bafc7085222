// Asking before delete, clean or --clean takes a key's sub-keys: only a person at a console is
// asked.
// A standard input that is a pipe, a file or NUL (a script, a test, CI) is never asked, and
// --force asks nobody.
#pragma once

#include "commands.h"

namespace tessel_reg {

// For delete of a key and clean of an existing key that has sub-keys or values: writes the
// question to stderr ("Delete PATH and its 3 sub-keys? [y/N] ", "... and its 2 values?") and
// reads the answer from the console. False when the key is to stay as it is: the answer was not
// y or yes (result.problem says so), or the entries could not be counted (result.failure).
bool GoAhead(Session& session, const DeleteArguments& request, CommandResult& result);
bool GoAhead(Session& session, const CleanArguments& request, CommandResult& result);

// For delete --values of a key that has values: "Delete the 3 values of PATH? [y/N] ".
bool GoAheadDeletingValues(Session& session, const DeleteArguments& request, CommandResult& result);

// For delete --value of a value that is there: "Delete the value NAME of PATH? [y/N] ".
bool GoAheadDeletingValue(Session& session, const DeleteArguments& request, CommandResult& result);

// For --clean of set and of copy's destination: the same question as clean's about the key
// the object empties when it becomes ready ("Empty PATH: delete its 3 sub-keys and its
// values? [y/N] "). A key that does not exist yet has nothing to empty: no question.
// force: --force, which asks nobody.
bool GoAheadEmptying(Session& session, bool force, const PathArgument& path,
                     const ObjectOptions& options, CommandResult& result);

// For export onto a file that exists: "Overwrite FILE? [y/N] " at a console; elsewhere the
// file is replaced only with --force (result.problem says so).
bool GoAheadOverwriting(bool force, std::wstring_view file, CommandResult& result);

}  // namespace tessel_reg
