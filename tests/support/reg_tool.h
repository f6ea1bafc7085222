// Wine's own reg tool, run from a test as a second opinion on what the registry holds.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace win32_reg::test {

// The path of Wine's reg, in the system directory.
std::filesystem::path RegExePath();

struct RegToolResult {
    int exitCode = -1;   // -1: the tool could not be started
    std::string output;  // standard output and standard error
};

// Runs "reg <arguments>" (for instance: query "HKCU\Software\X" /v name) and waits for it.
RegToolResult RunRegTool(const std::string& arguments);

// What `reg export` writes of a key (UTF-8 path, such as "HKCU\Software\X"): UTF-16 text,
// its byte order mark first. `tag` tells the temporary file apart. A failure of reg is a test
// failure and gives what it wrote, if anything.
std::u16string RegExportText(std::string_view regPath, std::string_view tag);

}  // namespace win32_reg::test
