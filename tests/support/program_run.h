// Runs a program of the build (or any Windows program) as a child process from a test, with
// standard output and standard error captured apart and the exit code kept: at once, or
// started now and waited for later, so that several run at the same time.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace win32_reg::test {

struct ProgramResult {
    int exitCode = -1;  // -1: the program could not be started
    std::string out;    // standard output, the bytes as written
    std::string err;    // standard error, the bytes as written
    bool started = false;
    unsigned long startError = 0;  // GetLastError of the step that failed, when not started
};

// One argument as the C runtime's argument parser (and CommandLineToArgvW) splits it back:
// quoted when empty or when it holds blanks or quotes, backslashes doubled before a quote.
std::wstring QuoteArgument(std::wstring_view argument);

// The command line of a program and its arguments, each quoted as above.
std::wstring CommandLine(const std::filesystem::path& program,
                         const std::vector<std::wstring>& arguments);

// A child process that StartProgram started and nobody has waited for yet. Destroying it
// before Wait waits for the process to end and drops what it wrote.
class StartedProgram {
  public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(StartedProgram&&) noexcept;
    StartedProgram& operator=(StartedProgram&&) noexcept;

    bool started() const;
    // The process, to wait for several at once (WaitForMultipleObjects); null when the
    // program did not start or was waited for.
    HANDLE process() const;
    // Waits for the end and hands out the exit code and the output; once only (a second call
    // gives a result that did not start).
    ProgramResult Wait();

  private:
    friend StartedProgram StartProgram(const std::filesystem::path& program,
                                       const std::vector<std::wstring>& arguments,
                                       std::string_view input);
    friend ProgramResult RunProgramLine(const std::filesystem::path& program,
                                        std::wstring_view arguments);
    // Starts the command line `line` (the program's own path first); with `errorIntoOut`
    // standard error goes into standard output's file.
    static StartedProgram Start(const std::filesystem::path& program, std::wstring line,
                                std::string_view input, bool errorIntoOut);
    struct Child;
    std::unique_ptr<Child> child_;
};

// Starts the program with the arguments, standard input at NUL (or a file holding `input`
// when it is not empty), and returns at once. A child also inherits the output files of the
// others still running (files, not pipes: no read waits for their end).
StartedProgram StartProgram(const std::filesystem::path& program,
                            const std::vector<std::wstring>& arguments,
                            std::string_view input = {});

// Starts the program and waits for it to end.
ProgramResult RunProgram(const std::filesystem::path& program,
                         const std::vector<std::wstring>& arguments, std::string_view input = {});

// Starts the program with its arguments as one text, put after its quoted path as given,
// standard input at NUL and standard error into standard output's file (the result's `out`
// holds both in the order written, `err` nothing), and waits for it to end.
ProgramResult RunProgramLine(const std::filesystem::path& program, std::wstring_view arguments);

// UTF-8 to UTF-16 and back (the program's arguments are UTF-16, its output UTF-8).
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace win32_reg::test
