// Wine's own reg tool, run from a test as a second opinion on what the registry holds.
#pragma once

#include <string>

namespace win32_reg::test {

struct RegToolResult {
    int exitCode = -1;   // -1: the tool could not be started
    std::string output;  // standard output and standard error
};

// Runs "reg <arguments>" (for instance: query "HKCU\Software\X" /v name) and waits for it.
RegToolResult RunRegTool(const std::string& arguments);

}  // namespace win32_reg::test
