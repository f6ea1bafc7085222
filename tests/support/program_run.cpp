#include "support/program_run.h"

#include <windows.h>

#include <utility>

#include "support/kernel_handle.h"

namespace win32_reg::test {

namespace {

// A fresh temporary file that the child writes through an inherited handle; it is removed
// when the last handle to it closes.
KernelHandle CaptureFile() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, directory);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(directory, L"run", 0, path) == 0) {
        return KernelHandle();
    }
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return KernelHandle(CreateFileW(
        path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

// Everything in the file, read from its start.
std::string ReadAll(HANDLE file) {
    std::string text;
    LARGE_INTEGER start{};
    // The inherited handle shares its file position with this one, so after the child's writes the
    // position is at the end of the output. Without the rewind nothing would be read.
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return text;
    }
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        text.append(buffer, read);
    }
    return text;
}

}  // namespace

std::wstring QuoteArgument(std::wstring_view argument) {
    // Backslashes alone need no quoting: the parser takes them literally unless a quote follows.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Each backslash before a quote is doubled, and the quote escaped.
            quoted.append(2 * backslashes + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Backslashes before the closing quote are doubled too.
    quoted.append(2 * backslashes, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

std::wstring CommandLine(const std::filesystem::path& program,
                         const std::vector<std::wstring>& arguments) {
    std::wstring line = QuoteArgument(program.wstring());
    for (const std::wstring& argument : arguments) {
        line += L' ';
        line += QuoteArgument(argument);
    }
    return line;
}

struct StartedProgram::Child {
    KernelHandle out;
    KernelHandle err;  // none when standard error goes into `out`
    KernelHandle process;
    ProgramResult result;
};

StartedProgram::StartedProgram() = default;
StartedProgram::~StartedProgram() {
    if (child_ != nullptr && child_->process) {
        WaitForSingleObject(child_->process.get(), INFINITE);
    }
}
StartedProgram::StartedProgram(StartedProgram&&) noexcept = default;
StartedProgram& StartedProgram::operator=(StartedProgram&& other) noexcept {
    if (this != &other) {
        // The old child moves into a local whose destructor waits for it at the end of this block.
        // Assigning child_ directly would drop that child without the wait.
        StartedProgram ended = std::move(*this);
        child_ = std::move(other.child_);
    }
    return *this;
}

bool StartedProgram::started() const {
    return child_ != nullptr && child_->result.started;
}

HANDLE StartedProgram::process() const {
    return child_ != nullptr ? child_->process.get() : nullptr;
}

ProgramResult StartedProgram::Wait() {
    if (child_ == nullptr) {
        return {};
    }
    // Taking the Child out leaves child_ null, which is what makes a second Wait return the
    // default result. Its handles close when this function returns, after the output has been
    // read.
    const std::unique_ptr<Child> child = std::move(child_);
    ProgramResult result = std::move(child->result);
    if (!child->process) {
        return result;
    }
    // The files are read only after the process has ended, so its output is complete by then.
    WaitForSingleObject(child->process.get(), INFINITE);
    DWORD exitCode = 0;
    if (GetExitCodeProcess(child->process.get(), &exitCode)) {
        result.exitCode = static_cast<int>(exitCode);
    }
    result.out = ReadAll(child->out.get());
    result.err = ReadAll(child->err.get());
    return result;
}

StartedProgram StartedProgram::Start(const std::filesystem::path& program, std::wstring line,
                                     std::string_view input, bool errorIntoOut) {
    StartedProgram started;
    started.child_ = std::make_unique<StartedProgram::Child>();
    StartedProgram::Child& child = *started.child_;
    child.out = CaptureFile();
    if (!errorIntoOut) {
        child.err = CaptureFile();
    }
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    KernelHandle in;
    if (input.empty()) {
        in = KernelHandle(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      &inherit, OPEN_EXISTING, 0, nullptr));
    } else if ((in = CaptureFile())) {
        // Written whole and read by the child from its start.
        DWORD written = 0;
        LARGE_INTEGER start{};
        if (!WriteFile(in.get(), input.data(), static_cast<DWORD>(input.size()), &written,
                       nullptr) ||
            written != input.size() || !SetFilePointerEx(in.get(), start, nullptr, FILE_BEGIN)) {
            in.reset();
        }
    }
    if (!child.out || (!errorIntoOut && !child.err) || !in) {
        child.result.startError = GetLastError();
        return started;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = child.out.get();
    startup.hStdError = errorIntoOut ? child.out.get() : child.err.get();

    PROCESS_INFORMATION process{};
    // Under load Wine now and then fails to bring a new process up (ERROR_INTERNAL_ERROR)
    // before any of the program ran; such a start is tried again.
    constexpr int START_ATTEMPTS = 5;
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
            break;
        }
        child.result.startError = GetLastError();
        if (child.result.startError != ERROR_INTERNAL_ERROR || attempt == START_ATTEMPTS) {
            return started;
        }
        Sleep(100 * attempt);
    }
    child.result.startError = 0;
    child.result.started = true;
    child.process = KernelHandle(process.hProcess);
    CloseHandle(process.hThread);
    return started;
}

StartedProgram StartProgram(const std::filesystem::path& program,
                            const std::vector<std::wstring>& arguments, std::string_view input) {
    return StartedProgram::Start(program, CommandLine(program, arguments), input, false);
}

ProgramResult RunProgram(const std::filesystem::path& program,
                         const std::vector<std::wstring>& arguments, std::string_view input) {
    return StartProgram(program, arguments, input).Wait();
}

ProgramResult RunProgramLine(const std::filesystem::path& program, std::wstring_view arguments) {
    std::wstring line = QuoteArgument(program.wstring());
    line += L' ';
    line += arguments;
    return StartedProgram::Start(program, std::move(line), {}, true).Wait();
}

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // The first call only measures and the second converts. As the size is passed explicitly, no
    // terminating zero is counted or written. Empty text returned earlier because the function
    // rejects a size of 0.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // Measured and then converted, as in WideFromUtf8.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

}  // namespace win32_reg::test
