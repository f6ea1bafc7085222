// ReplaceProgramFiles: "%ProgramFiles%" in wide text becomes the placeholder, in a copy of
// the text; the caller's text is never changed.
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "frame/host/root.h"
#include "frame/host/system.h"
#include "frame/imports.h"
#include "registry/interface.h"
#include "registry/value_write.h"

namespace win32_reg {

namespace {

constexpr uint32_t SEARCH_WHOLE = 0xFFFF;
constexpr uint32_t SEARCH_FLAGS = 0x06000000;

// No match. The search's own answer for none, NO_POSITION, is also the position of a match
// that starts there, so the text is asked which of the two it is.
constexpr uint32_t NO_MATCH = UINT32_MAX;

bool MatchesAt(const tessel::TextDescriptor& text, uint32_t position) {
    return text.length >= PROGRAM_FILES_LENGTH && position <= text.length - PROGRAM_FILES_LENGTH &&
           std::wmemcmp(text.text + position, PROGRAM_FILES, PROGRAM_FILES_LENGTH) == 0;
}

// The first match at or after `start`, or NO_MATCH.
uint32_t Find(const tessel::TextDescriptor& text, uint32_t start) {
    uint32_t position = tessel::NO_POSITION;
    FindSubstring(&text, start, SEARCH_WHOLE, PROGRAM_FILES, 0, tessel::CP_HOST_UTF16, SEARCH_FLAGS,
                  &position);
    if (position == tessel::NO_POSITION &&
        (start > tessel::NO_POSITION || !MatchesAt(text, tessel::NO_POSITION))) {
        return NO_MATCH;
    }
    return position;
}

// A position the search may hand back: at or after the start, with room for the pattern.
bool Fits(const tessel::TextDescriptor& text, uint32_t position, uint32_t start) {
    return position != NO_MATCH && position >= start && text.length >= PROGRAM_FILES_LENGTH &&
           position <= text.length - PROGRAM_FILES_LENGTH;
}

}  // namespace

Status ReplaceProgramFiles(Object object, const wchar_t** text, uint32_t size) {
    const uint32_t characters = size / 2;
    if (characters == 0) {
        return 0;
    }
    const wchar_t* source = *text;
    // The search covers the characters before a terminating zero that the size counts, and
    // all of them when the size leaves the terminator out.
    const uint32_t length = source[characters - 1] == L'\0' ? characters - 1 : characters;
    const tessel::TextDescriptor descriptor{source, length, 0};
    uint32_t position = Find(descriptor, 0);
    if (!Fits(descriptor, position, 0)) {
        return 0;
    }

    void* block = nullptr;
    Status status = tessel::SysMemAlloc(object, &block, size);
    if (Failed(status)) {
        return status;
    }
    std::memcpy(block, source, size);
    auto* copy = static_cast<wchar_t*>(block);
    uint32_t start = 0;
    while (Fits(descriptor, position, start)) {
        std::memcpy(copy + position, PROGRAM_FILES_PLACEHOLDER,
                    PROGRAM_FILES_LENGTH * sizeof(wchar_t));
        start = position + PROGRAM_FILES_LENGTH;
        position = Find(descriptor, start);
    }
    *text = copy;
    return 0;
}

}  // namespace win32_reg
