// FindSubstring, imported by plug-ins from the text exporter.
#include "frame/status.h"
#include "host_state.h"
#include "object_table.h"
#include "table_functions.h"
#include "host_lock.h"

namespace tessel {

// Case-sensitive search of the zero-terminated pattern in the described text (which need
// not be terminated). The search covers the characters from start up to the text's length,
// or up to limit when limit is below 0xFFFF and below the length. An empty pattern, a start
// past the end or no match store NO_POSITION; all of these return 0. Only code page 1200 is
// served; the reserved argument and the flags do not change the answer. The observer of the
// most recent host hears of each call.
Status FindSubstring(const TextDescriptor* text, uint32_t start, uint32_t limit,
                     const wchar_t* pattern, uint32_t reserved, int32_t codePage, uint32_t flags,
                     uint32_t* outPosition) noexcept {
    const HostLock lock;
    if (HostState* host = LatestHost(); host != nullptr && host->observer != nullptr) {
        host->observer->SubstringSearched(text, start, limit, pattern, reserved, codePage, flags);
    }
    if (outPosition == nullptr) {
        return win32_reg::ERR_BAD_PARAMETER;
    }
    *outPosition = NO_POSITION;
    if (text == nullptr || pattern == nullptr || (text->text == nullptr && text->length != 0)) {
        return win32_reg::ERR_BAD_PARAMETER;
    }
    if (codePage != CP_HOST_UTF16) {
        return win32_reg::ERR_NOT_IMPLEMENTED;
    }
    uint32_t end = text->length;
    if (limit < 0xFFFFu && limit < end) {
        end = limit;
    }
    uint32_t patternLength = 0;
    while (pattern[patternLength] != L'\0') {
        ++patternLength;
    }
    if (patternLength == 0 || start > end || end - start < patternLength) {
        return 0;
    }
    for (uint32_t at = start; at + patternLength <= end; ++at) {
        uint32_t matched = 0;
        while (matched < patternLength && text->text[at + matched] == pattern[matched]) {
            ++matched;
        }
        if (matched == patternLength) {
            *outPosition = at;
            return 0;
        }
    }
    return 0;
}

}  // namespace tessel
