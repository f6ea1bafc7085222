/*
 * Turns short test steps into child process runs and compares what comes back, byte for byte, with
 * text built here. Arguments pass through "$K" substitution and conversion to UTF-16 before
 * RunProgram, and the result goes to ExpectOutcome or ExpectUsageError, or back to the test. The
 * fixture carries three things through a test: the handle count taken in SetUp, the temporary
 * files to remove, and the program that the Run methods start. Registry state is checked
 * separately through reg and the Win32 API, so the program under test does not vouch for its own
 * writes.
 */
#include "cli_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/machine_key.h"
#include "support/process_handles.h"
#include "support/reg_tool.h"
#include "tessel/host.h"

namespace win32_reg::test {

namespace {

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, as an empty pattern matches at each position and the
// loop would not end.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::wstring> WideArguments(const std::vector<std::string>& arguments) {
    std::vector<std::wstring> wide;
    for (const std::string& argument : arguments) {
        wide.push_back(WideFromUtf8(argument));
    }
    return wide;
}

}  // namespace

// A line end closes a line and does not start another: "a\r\n\r\nb\n" gives "a", "" and "b", and
// empty text gives no lines. At most one '\r' is dropped per line.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        // The last line has no '\n'. Without this exit, npos + 1 would wrap to 0, nothing would be
        // removed and the loop would repeat for ever.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

namespace {

// GoogleTest's first scoped trace on a thread opens a handle to the thread for good, to watch
// for its end: made before the tests, so that no test counts it.
class FirstTrace : public ::testing::Environment {
  public:
    void SetUp() override { SCOPED_TRACE("first trace"); }
};

// The initializer runs before main, so the environment is registered when GoogleTest starts the
// tests. GoogleTest owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const FIRST_TRACE =
    ::testing::AddGlobalTestEnvironment(new FirstTrace);

}  // namespace

std::filesystem::path TesselRegPath() {
    return tessel::Host::ModuleDirectory() / "tessel-reg.exe";
}

std::filesystem::path TesselRegAcpPath() {
    return tessel::Host::ModuleDirectory() / "tessel-reg-acp.exe";
}

// The removal here clears what a run that ended before its destructor may have left. The key
// itself is not created; that is up to the test.
MachineScratch::MachineScratch() : name_("Win32RegCliTests." + RunningTestName()) {
    RemoveMachineKey(name_);
}

MachineScratch::~MachineScratch() {
    RemoveMachineKey(name_);
}

// The result must be tested before use: it stays empty both for a missing key and after any other
// error, which is recorded as a non-fatal failure so that the test goes on.
RegKey OpenIfExists(HKEY hive, std::string_view path, REGSAM access) {
    RegKey key;
    const std::wstring wide = WideFromUtf8(path);
    const LONG result = RegOpenKeyExW(hive, wide.c_str(), 0, access, key.Out());
    EXPECT_TRUE(result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND)
        << "RegOpenKeyExW of \"" << path << "\": error " << result;
    return key;
}

// `depth` must not be negative, since it is converted to an unsigned count. Depth 1 with an empty
// name, "dword" and "1" gives "    (default)    dword    1\n".
std::string ValueLine(int depth, std::string_view name, std::string_view type,
                      std::string_view data) {
    return std::string(4 * static_cast<size_t>(depth), ' ') +
           (name.empty() ? std::string("(default)") : std::string(name)) + "    " +
           std::string(type) + "    " + std::string(data) + "\n";
}

std::string KeyLine(int depth, std::string_view name) {
    return std::string(4 * static_cast<size_t>(depth), ' ') + std::string(name) + "\\\n";
}

// Only exactly 1 takes the singular: (1, 0) gives "\n1 value, 0 keys\n".
std::string CountsTail(size_t values, size_t keys) {
    return "\n" + std::to_string(values) + (values == 1 ? " value, " : " values, ") +
           std::to_string(keys) + (keys == 1 ? " key\n" : " keys\n");
}

std::string JsonText(std::string_view utf8) {
    std::string text = "\"";
    for (char c : utf8) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the test for
        // control characters below; as unsigned they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                text += "\\\"";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    text += escaped;
                } else {
                    text.push_back(c);
                }
        }
    }
    return text + "\"";
}

std::string ModuleError(std::string_view command, std::string_view status, uint32_t code,
                        uint32_t winError, std::string_view message) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return "tessel-reg: " + std::string(command) + ": " + std::string(status) + " (" + hex +
           "), Windows error " + std::to_string(winError) +
           (message.empty() ? std::string() : ": " + std::string(message)) + "\n";
}

// The code is a quoted string because JSON has no hexadecimal numbers, while winError is a plain
// number. An empty message leaves out the whole member.
std::string JsonModuleError(std::string_view command, std::string_view status, uint32_t code,
                            uint32_t winError, std::string_view message) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return "{\"error\":{\"command\":" + JsonText(command) + ",\"status\":" + JsonText(status) +
           ",\"code\":\"" + hex + "\",\"winError\":" + std::to_string(winError) +
           (message.empty() ? std::string() : ",\"message\":" + JsonText(message)) + "}}\n";
}

// For example, "get" with KEY_NOT_FOUND and 2 gives "tessel-reg: get: ERR_KEY_NOT_FOUND
// (0x8000D002), Windows error 2\n".
std::string ModuleError(std::string_view command, StatusCode status, uint32_t winError,
                        std::string_view message) {
    return ModuleError(command, status.name, status.code, winError, message);
}

std::string JsonModuleError(std::string_view command, StatusCode status, uint32_t winError,
                            std::string_view message) {
    return JsonModuleError(command, status.name, status.code, winError, message);
}

// The high half of each byte comes first, so 0x5C gives "5c".
std::string Hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

void ExpectOutcome(const ProgramResult& result, const Outcome& expected) {
    // A fatal failure leaves only this function, so a program that did not start is reported once,
    // without three misleading comparisons; the calling test continues.
    ASSERT_TRUE(result.started) << "the program did not start (error " << result.startError << ")";
    EXPECT_EQ(result.exitCode, expected.exitCode) << "exit code";
    EXPECT_EQ(result.out, expected.out) << "standard output";
    EXPECT_EQ(result.err, expected.err) << "standard error";
}

std::string ExpectUsageError(const ProgramResult& result, std::string_view command, bool json) {
    // Not ASSERT_TRUE, which needs a function returning void.
    EXPECT_TRUE(result.started) << "the program did not start (error " << result.startError << ")";
    EXPECT_EQ(result.exitCode, 2) << "exit code; standard error: " << result.err;
    EXPECT_EQ(result.out, "") << "standard output";
    const std::string& err = result.err;
    // The first '\n' must also be the last character. For empty text both sides are npos, so that
    // case is reported by the check of the head below.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line on standard error: " << err;
    if (json) {
        const std::string head = "{\"error\":{\"usage\":\"";
        const std::string tail = "\"}}\n";
        // The length check demands a message of at least one character and keeps the subtraction
        // below from wrapping. Here the head has 19 characters and the tail 4, so the shortest
        // accepted line has 24. The message is returned as it stands in the JSON, escapes
        // included.
        if (!err.starts_with(head) || !err.ends_with(tail) ||
            err.size() <= head.size() + tail.size()) {
            ADD_FAILURE() << "not a JSON usage error: " << err;
            return {};
        }
        return err.substr(head.size(), err.size() - head.size() - tail.size());
    }
    const std::string head = "tessel-reg: usage: ";
    const std::string tail = command.empty()
                                 ? std::string(" (see tessel-reg --help)\n")
                                 : " (see tessel-reg " + std::string(command) + " --help)\n";
    if (!err.starts_with(head) || !err.ends_with(tail) || err.size() <= head.size() + tail.size()) {
        ADD_FAILURE() << "not a usage error of \"" << command << "\": " << err;
        return {};
    }
    return err.substr(head.size(), err.size() - head.size() - tail.size());
}

void CliTest::SetUp() {
    ASSERT_TRUE(std::filesystem::exists(TesselRegPath())) << TesselRegPath();
    // The scratch key member is constructed before SetUp and outlives TearDown, so a handle it
    // holds throughout is in both counts.
    handlesAtStart_ = OwnHandles();
    ASSERT_GE(handlesAtStart_, 0) << "the handle list cannot be read";
}

void CliTest::TearDown() {
    for (const std::filesystem::path& file : tempFiles_) {
        // The error code overload does not throw for a file system error, and a file already gone
        // is no error. This matters when one path is listed twice.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    // Every process, thread, file and key handle a test opened is closed again.
    // A failure or skip report makes handles of GoogleTest's own; a failed or skipped test is
    // not counted.
    if (!HasFailure() && !IsSkipped()) {
        EXPECT_EQ(OwnHandles(), handlesAtStart_) << "handles left open by the test";
    }
}

ProgramResult CliTest::Run(std::vector<std::string> arguments) {
    for (std::string& argument : arguments) {
        argument = Replaced(argument, "$K", Top());
    }
    return RunProgram(program_, WideArguments(arguments));
}

ProgramResult CliTest::RunWithInput(std::vector<std::string> arguments, std::string_view input) {
    for (std::string& argument : arguments) {
        argument = Replaced(argument, "$K", Top());
    }
    return RunProgram(program_, WideArguments(arguments), input);
}

ProgramResult CliTest::RunWide(std::vector<std::wstring> arguments) {
    const std::wstring top = WideFromUtf8(Top());
    for (std::wstring& argument : arguments) {
        // The same substitution as Replaced, for UTF-16; 2 is the length of "$K".
        for (size_t at = argument.find(L"$K"); at != std::wstring::npos;
             at = argument.find(L"$K", at + top.size())) {
            argument.replace(at, 2, top);
        }
    }
    return RunProgram(program_, arguments);
}

void CliTest::ExpectRun(const std::vector<std::string>& arguments, const Outcome& expected) {
    // The trace shows the arguments as the test wrote them, "$K" included, because Run substitutes
    // in its own copy.
    SCOPED_TRACE("tessel-reg " + Describe(arguments));
    ExpectOutcome(Run(arguments), expected);
}

ProgramResult CliTest::Reg(std::vector<std::string> arguments) {
    for (std::string& argument : arguments) {
        argument = Replaced(argument, "$K", RegTop());
    }
    return RunProgram(RegExePath(), WideArguments(arguments));
}

std::vector<std::string> CliTest::RegValueLines(std::vector<std::string> arguments) {
    // Callers pass only what follows "query", such as "$K", "/v" and a name.
    arguments.insert(arguments.begin(), "query");
    const ProgramResult result = Reg(arguments);
    EXPECT_EQ(result.exitCode, 0) << "reg " << Describe(arguments) << ": " << result.out
                                  << result.err;
    std::vector<std::string> values;
    for (const std::string& line : Lines(result.out)) {
        // reg indents value lines by four spaces; key paths start in the first column, so they and
        // blank lines drop out.
        if (line.starts_with("    ")) {
            values.push_back(line);
        }
    }
    return values;
}

std::optional<StoredValue> CliTest::Stored(std::string_view path, std::string_view name) const {
    if (path.empty()) {
        return ReadStored(top(), name);
    }
    RegKey key = OpenIfExists(top(), path);
    if (!key) {
        return std::nullopt;
    }
    return ReadStored(key.get(), name);
}

std::filesystem::path CliTest::TempFile(std::string_view tag, std::string_view bytes) {
    wchar_t directory[MAX_PATH + 1];
    EXPECT_NE(GetTempPathW(MAX_PATH + 1, directory), 0u);
    const std::filesystem::path file =
        std::filesystem::path(directory) / ("cli-" + RunningTestName() + "-" + std::string(tag));
    // Listed before the write, so that a partly written file is removed too.
    tempFiles_.push_back(file);
    // Binary mode keeps "\n" from becoming "\r\n". A second call with the same tag overwrites the
    // file. The stream closes as the function returns, so the caller finds the file complete and
    // no handle remains for TearDown to count.
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(stream.good()) << "cannot write " << file;
    return file;
}

void CliTest::RegImport(const std::string& bytes) {
    const std::filesystem::path file = TempFile("reg-import.reg", bytes);
    const ProgramResult result = RunProgram(RegExePath(), {L"import", file.wstring()});
    ASSERT_EQ(result.exitCode, 0) << "reg import: " << result.out << result.err;
}

std::u16string CliTest::RegExport(const std::string& regPath) {
    return RegExportText(Replaced(regPath, "$K", RegTop()), "cli-" + RunningTestName());
}

std::string Describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (!text.empty()) {
            text += ' ';
        }
        // Quotes make empty arguments and spaces visible: {"set", "", "a b"} gives set "" "a b".
        // Quotes inside an argument are not escaped, so the text is for reading, not for running.
        const bool quote = argument.empty() || argument.find(' ') != std::string::npos;
        text += quote ? "\"" + argument + "\"" : argument;
    }
    return text;
}

}  // namespace win32_reg::test
