// Whole registry trees for tests (the model of tree_model.h): built, read back and compared
// with the test program's own wide registry calls, which no interposer sees. A registry
// failure is a test failure that names the key path and the Windows code.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string_view>

#include "support/reg_tool.h"
#include "support/tree_model.h"
#include "support/value_bytes.h"
#include "tessel/client/reg_key.h"

namespace win32_reg::test {

// The test program's own registry keys, closed with RegCloseKey.
using tessel::RegKey;

// Opens an existing key below the parent ("" opens the parent again); creates it, with any
// missing keys above it, in CreateKey. A failure is a test failure and leaves the key empty.
RegKey OpenKey(HKEY parent, const TreeName& path, REGSAM access = KEY_READ);
RegKey CreateKey(HKEY parent, const TreeName& path, REGSAM access = KEY_ALL_ACCESS);

// Every key and value at and below `top`, with types and bytes as RegQueryValueExW reports
// them. `view` (KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0) joins the access of every key opened.
Tree Snapshot(HKEY top, REGSAM view = 0);
// The same of the key at `path` below `parent`; an empty tree when there is no such key.
Tree SnapshotAt(HKEY parent, const TreeName& path);

// WriteTree with every failure a test failure.
void BuildTree(HKEY top, const Tree& layout, REGSAM view = 0);

// What a copy that reads every value as ANSI bytes (or through its raw form) and writes it
// again leaves behind:
// - REG_SZ and REG_EXPAND_SZ: a REG_SZ of the same text with one terminating zero, as
//   RegQueryValueExW reads it back; an empty text of 0 bytes arrives as one zero character
//   (2 bytes).
// - REG_QWORD: a REG_BINARY of the same 8 bytes.
// - REG_DWORD and REG_BINARY: unchanged.
// Such a copy takes no value of any other type; one in the source is a test failure.
Tree ExpectedCopy(const Tree& source);

// Success when both trees hold the same keys and values; otherwise a failure that counts the
// differences and lists the first few: missing and extra keys, missing and extra values, and
// values whose type or bytes differ, each with its key path.
::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual);

// Wine's `reg query "<regPath>" /s <options>` (regPath such as "HKCU\Software\X", options
// such as "/reg:32"). In the output, key lines at or below the queried key start with "<top>"
// instead of its path, so two trees of the same contents give the same text; line ends are
// "\n", with trailing blanks removed. Wine's reg prints REG_QWORD data as "(null)" and, for
// text or a number of 0 bytes, whatever its buffer last held (the value listed before, or
// garbage), so its output vouches for neither.
RegToolResult RegQueryTree(std::string_view regPath, std::string_view options = {});

}  // namespace win32_reg::test
