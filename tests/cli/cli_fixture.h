// The fixture of the tessel-reg tests: the program and Wine's reg run as child processes in
// the test prefix, each test below its own scratch key, read back with the Win32 API.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_run.h"
#include "support/reg_tool.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"

namespace win32_reg::test {

// tessel-reg.exe beside the test program (Wine's reg.exe: RegExePath of reg_tool.h).
std::filesystem::path TesselRegPath();
// tessel-reg-acp.exe: the same program without its manifest, so that it runs in the system's
// ANSI code page (the test program's own), not in UTF-8.
std::filesystem::path TesselRegAcpPath();

// A key below HKEY_LOCAL_MACHINE\Software named after the running test, removed from both
// registry views before and after the test.
class MachineScratch {
  public:
    MachineScratch();
    ~MachineScratch();
    MachineScratch(const MachineScratch&) = delete;
    MachineScratch& operator=(const MachineScratch&) = delete;

    const std::string& name() const { return name_; }
    // Below HKEY_LOCAL_MACHINE in the 64-bit view and in the 32-bit view.
    std::string Path64() const { return "Software\\" + name_; }
    std::string Path32() const { return "Software\\Wow6432Node\\" + name_; }
    // The program's path text of the key.
    std::string Text() const { return "hklm\\Software\\" + name_; }

  private:
    std::string name_;
};

// Opens a key below a hive when it exists; an empty key when it does not. Any other failure
// is a test failure.
RegKey OpenIfExists(HKEY hive, std::string_view path, REGSAM access = KEY_READ);

// What one run of the program is expected to give.
struct Outcome {
    int exitCode = 0;
    std::string out;
    std::string err;
};

// Expected output, built the way the program formats it.
// A value line: 4 spaces per depth level, name ("(default)" for ""), type, data.
std::string ValueLine(int depth, std::string_view name, std::string_view type,
                      std::string_view data);
// A sub-key line: its name and a backslash.
std::string KeyLine(int depth, std::string_view name);
// The blank line and the counts line that end a query: "\n2 values, 1 key\n".
std::string CountsTail(size_t values, size_t keys);
// A JSON string literal (quotes included), escaped as JSON requires.
std::string JsonText(std::string_view utf8);
// The error line of a failed module call, in text and in JSON; message: what the program says
// of it in words ("value not found"), after a colon or as the JSON member "message".
std::string ModuleError(std::string_view command, std::string_view status, uint32_t code,
                        uint32_t winError, std::string_view message = {});
std::string JsonModuleError(std::string_view command, std::string_view status, uint32_t code,
                            uint32_t winError, std::string_view message = {});
// Bytes as lowercase hex digits without separators.
std::string Hex(const Bytes& bytes);

// Status names and codes the program reports.
struct StatusCode {
    const char* name;
    uint32_t code;
};
constexpr StatusCode KEY_NOT_FOUND{"ERR_KEY_NOT_FOUND", 0x8000D002};
constexpr StatusCode READ_ONLY{"ERR_READ_ONLY", 0x800000C1};
constexpr StatusCode BAD_PARAMETER{"ERR_BAD_PARAMETER", 0x80000046};
constexpr StatusCode TYPE_MISMATCH{"ERR_TYPE_MISMATCH", 0x800000C0};
constexpr StatusCode NOT_IMPLEMENTED{"ERR_NOT_IMPLEMENTED", 0x80000042};
constexpr StatusCode BUFFER_TOO_SMALL{"ERR_BUFFER_TOO_SMALL", 0x80000044};

std::string ModuleError(std::string_view command, StatusCode status, uint32_t winError,
                        std::string_view message = {});
std::string JsonModuleError(std::string_view command, StatusCode status, uint32_t winError,
                            std::string_view message = {});

// Compares one run with what was expected: exit code, standard output and standard error,
// each exactly.
void ExpectOutcome(const ProgramResult& result, const Outcome& expected);
// A usage error: exit 2, nothing on standard output, one line on standard error,
// "tessel-reg: usage: MESSAGE (see tessel-reg COMMAND --help)", or "... (see tessel-reg
// --help)" when `command` is empty; with `json` the line is {"error":{"usage":"MESSAGE"}}.
// Returns the message.
std::string ExpectUsageError(const ProgramResult& result, std::string_view command,
                             bool json = false);

// Each test works below its own scratch key in HKCU.
class CliTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The scratch key as the program takes it: "hkcu\Software\Win32RegTests\Suite.Case",
    // and a key below it.
    std::string Top() const { return scratch_.RootText(); }
    std::string Below(std::string_view path) const { return Top() + "\\" + std::string(path); }
    // The scratch key as reg takes it: "HKCU\Software\Win32RegTests\Suite.Case".
    std::string RegTop() const { return "HKCU\\" + scratch_.path(); }
    HKEY top() const { return scratch_.key(); }

    // Runs tessel-reg with UTF-8 arguments, each "$K" in them replaced with Top(); the run is
    // traced by its arguments in failure messages through the returned text.
    ProgramResult Run(std::vector<std::string> arguments);
    // The same with `input` as its standard input.
    ProgramResult RunWithInput(std::vector<std::string> arguments, std::string_view input);
    // The same with UTF-16 arguments, which may hold what UTF-8 cannot (a lone surrogate).
    ProgramResult RunWide(std::vector<std::wstring> arguments);
    // From here on Run, RunWide and ExpectRun start tessel-reg-acp instead of tessel-reg.
    void UseSystemCodePage() { program_ = TesselRegAcpPath(); }
    // Runs Wine's reg with UTF-8 arguments, each "$K" replaced with RegTop().
    ProgramResult Reg(std::vector<std::string> arguments);
    // The value lines reg query prints for the key (with /v NAME or /ve, or every value):
    // each line without its line end.
    std::vector<std::string> RegValueLines(std::vector<std::string> arguments);
    // Runs tessel-reg and compares the run with what was expected (ExpectOutcome), with the
    // arguments in the failure messages.
    void ExpectRun(const std::vector<std::string>& arguments, const Outcome& expected);

    // The value as RegQueryValueExW reads it below the scratch key (path "" for the key
    // itself); nullopt when the key or the value is missing.
    std::optional<StoredValue> Stored(std::string_view path, std::string_view name) const;

    // Writes a file of the test's own in the temporary folder, "cli-<test>-<tag>", and gives
    // its path; it is removed when the test ends. A failure is a test failure.
    std::filesystem::path TempFile(std::string_view tag, std::string_view bytes);
    // Writes a file of the test's own in the temporary folder and imports it with reg import;
    // a failure is a test failure.
    void RegImport(const std::string& bytes);
    // The key (a path as reg takes it, "$K" replaced with RegTop()) as reg export writes it,
    // as UTF-16 text; a failure is a test failure.
    std::u16string RegExport(const std::string& regPath);

    ScratchKey scratch_;

  private:
    long handlesAtStart_ = 0;
    std::vector<std::filesystem::path> tempFiles_;
    std::filesystem::path program_ = TesselRegPath();
};

// The text of a run's arguments, for failure messages.
std::string Describe(const std::vector<std::string>& arguments);

// The lines of a text, each without "\r\n" or "\n".
std::vector<std::string> Lines(std::string_view text);

}  // namespace win32_reg::test
