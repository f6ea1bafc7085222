/*
 * Runs the system's reg.exe in two ways. RunRegTool passes an ANSI argument string through as it
 * is and collects output and errors together from one pipe. RegExportText lets reg write a
 * temporary file by way of RunProgram, then reads, deletes and decodes that file.
 */
#include "support/reg_tool.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/program_run.h"

namespace win32_reg::test {

namespace {

// Owns a kernel handle.
class Handle {
  public:
    Handle() = default;
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // For calls that fill in a handle. It overwrites without closing, so the object has to be
    // empty at that point.
    HANDLE* out() { return &handle_; }
    HANDLE get() const { return handle_; }
    void reset() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
            handle_ = nullptr;
        }
    }

  private:
    HANDLE handle_ = nullptr;
};

std::string RegToolPath() {
    char directory[MAX_PATH];
    UINT length = GetSystemDirectoryA(directory, MAX_PATH);
    // The returned length leaves out the terminating zero.
    return std::string(directory, length) + "\\reg.exe";
}

}  // namespace

RegToolResult RunRegTool(const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    Handle readEnd;
    Handle writeEnd;
    if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0)) {
        return {};
    }
    // Both pipe ends were created inheritable; the child needs only the write end, so the read end
    // is taken out of inheritance.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd.get();
    startup.hStdError = writeEnd.get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);

    const std::string path = RegToolPath();
    // The program path comes first because a C program expects its own name as the first argument.
    // `arguments` is appended unquoted, so the caller quotes paths with blanks.
    std::string command = "\"" + path + "\" " + arguments;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        return {};
    }
    Handle processHandle;
    *processHandle.out() = process.hProcess;
    CloseHandle(process.hThread);
    // While this process kept its copy open, ReadFile below would wait for more data instead of
    // reporting the end.
    writeEnd.reset();  // the child holds the only write end now

    RegToolResult result;
    char buffer[4096];
    DWORD read = 0;
    // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and a
    // wait placed first would then not end.
    while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        result.output.append(buffer, read);
    }
    WaitForSingleObject(processHandle.get(), INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.get(), &exitCode);
    result.exitCode = static_cast<int>(exitCode);
    return result;
}

std::u16string RegExportText(std::string_view regPath, std::string_view tag) {
    wchar_t directory[MAX_PATH + 1];
    EXPECT_NE(GetTempPathW(MAX_PATH + 1, directory), 0u);
    const std::filesystem::path file =
        std::filesystem::path(directory) / ("export-" + std::string(tag) + ".reg");
    // The /y lets reg overwrite a file left from an earlier run with the same tag.
    const ProgramResult result =
        RunProgram(std::filesystem::path(RegToolPath()),
                   {L"export", WideFromUtf8(regPath), file.wstring(), L"/y"});
    // Does not stop the function: when no file was written, the stream reads nothing and the text
    // is empty.
    EXPECT_EQ(result.exitCode, 0) << "reg export " << regPath << ": " << result.out << result.err;
    std::ifstream stream(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(stream)),
                            std::istreambuf_iterator<char>());
    stream.close();
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::u16string text;
    // Joins two bytes into one unit, low byte first: FF FE at the start becomes 0xFEFF, the byte
    // order mark. An odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                             static_cast<uint8_t>(bytes[i + 1]) << 8));
    }
    return text;
}

}  // namespace win32_reg::test
