#include "support/reg_tool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ansi_text.h"
#include "support/program_run.h"

namespace win32_reg::test {

std::filesystem::path RegExePath() {
    wchar_t directory[MAX_PATH];
    const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    return std::filesystem::path(std::wstring(directory, length)) / "reg.exe";
}

RegToolResult RunRegTool(const std::string& arguments) {
    // The arguments in the ANSI code page, as the program's ANSI command line would give them.
    const ProgramResult run = RunProgramLine(RegExePath(), WideFromAnsi(arguments));
    return {run.exitCode, run.out};
}

std::u16string RegExportText(std::string_view regPath, std::string_view tag) {
    wchar_t directory[MAX_PATH + 1];
    EXPECT_NE(GetTempPathW(MAX_PATH + 1, directory), 0u);
    const std::filesystem::path file =
        std::filesystem::path(directory) / ("export-" + std::string(tag) + ".reg");
    const ProgramResult result =
        RunProgram(RegExePath(), {L"export", WideFromUtf8(regPath), file.wstring(), L"/y"});
    EXPECT_EQ(result.exitCode, 0) << "reg export " << regPath << ": " << result.out << result.err;
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    stream.close();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                             static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
}

}  // namespace win32_reg::test
