// Names after the running test, and keys below HKEY_LOCAL_MACHINE\Software that a test owns
// in both registry views.
#pragma once

#include <string>

namespace win32_reg::test {

// "Suite.Case" of the running test, with each '/' of a parameterized name as '_'.
std::string RunningTestName();

// Deletes HKEY_LOCAL_MACHINE\Software\<name> with its tree from the 32-bit and the 64-bit
// view; a key left in either is a test failure.
void RemoveMachineKey(const std::string& name);

}  // namespace win32_reg::test
