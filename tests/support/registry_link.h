// Registry symbolic links, made and inspected with the test program's own calls: a key created
// with REG_OPTION_CREATE_LINK whose SymbolicLinkValue (REG_LINK) holds the native path of its
// target. Opening the link follows it; REG_OPTION_OPEN_LINK opens the link itself.
#pragma once

#include <windows.h>

#include <string>

namespace win32_reg::test {

// The key's full native name, such as "\REGISTRY\User\S-1-5-21-...\Software\X" (NtQueryKey,
// KeyNameInformation); empty after a failure, which is a test failure.
std::wstring NativeKeyName(HKEY key);

// Creates a link named `name` below `parent` that points to `target`; a failure is a test
// failure.
void CreateLink(HKEY parent, const std::wstring& name, HKEY target);

// True when `name` below `parent` is there as a link (opened as itself, it holds a REG_LINK
// SymbolicLinkValue).
bool LinkExists(HKEY parent, const std::wstring& name);

// Removes the link itself, not its target, if it is there.
void RemoveLink(HKEY parent, const std::wstring& name);

}  // namespace win32_reg::test
