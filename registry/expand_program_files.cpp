// ExpandProgramFiles: the read side of the program-files placeholder that wide text written
// on a WOW64 process carries. Both strings are 14 characters, so a text keeps its size.
#include <cstring>
#include <cwchar>

#include "registry/value_read.h"

namespace win32_reg {

namespace {

constexpr char PROGRAM_FILES_ANSI[] = "%ProgramFiles%";
constexpr char PROGRAM_FILES_PLACEHOLDER_ANSI[] = "%PrgFls______%";

static_assert(sizeof(PROGRAM_FILES_ANSI) == PROGRAM_FILES_LENGTH + 1 &&
              sizeof(PROGRAM_FILES_PLACEHOLDER_ANSI) == PROGRAM_FILES_LENGTH + 1);

// Only a text whose last unit within its size is its terminating zero is searched, so the
// search never runs past the buffer.
template <class Char>
bool TerminatedWithin(const Char* text, uint32_t units) {
    const uint32_t last = units == 0 ? 0 : units - 1;
    return last != 0 && text[last] == Char{0};
}

void ExpandAnsi(char* text) {
    for (char* match = std::strstr(text, PROGRAM_FILES_PLACEHOLDER_ANSI); match != nullptr;
         match = std::strstr(match + PROGRAM_FILES_LENGTH, PROGRAM_FILES_PLACEHOLDER_ANSI)) {
        std::memcpy(match, PROGRAM_FILES_ANSI, PROGRAM_FILES_LENGTH);
    }
}

void ExpandWide(wchar_t* text) {
    for (wchar_t* match = std::wcsstr(text, PROGRAM_FILES_PLACEHOLDER); match != nullptr;
         match = std::wcsstr(match + PROGRAM_FILES_LENGTH, PROGRAM_FILES_PLACEHOLDER)) {
        std::wmemcpy(match, PROGRAM_FILES, PROGRAM_FILES_LENGTH);
    }
}

}  // namespace

void ExpandProgramFiles(uint32_t typeId, void* buffer, uint32_t size) {
    if (buffer == nullptr) {
        return;
    }
    if (typeId == value_type::AnsiText) {
        auto* text = static_cast<char*>(buffer);
        if (TerminatedWithin(text, size)) {
            ExpandAnsi(text);
        }
    } else if (typeId == value_type::WideText) {
        auto* text = static_cast<wchar_t*>(buffer);
        if (TerminatedWithin(text, size / 2)) {
            ExpandWide(text);
        }
    }
}

}  // namespace win32_reg
