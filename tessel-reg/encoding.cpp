/*
 * Converts text between UTF-16, UTF-8 and the ANSI code page, either leniently or strictly. The
 * lenient conversions go through Narrow and Widen, which pass no flags, so a malformed character
 * is replaced and not reported; the strict ones return nullopt instead. Each Windows conversion is
 * called twice with the same arguments, first to learn the length and then to fill a string of
 * exactly that size. The remaining functions work on bytes and characters directly, without
 * Windows.
 */
#include "encoding.h"

#include <windows.h>

#include <cstring>

namespace tessel_reg {
namespace {

// Touches A to Z alone, whatever the locale: Q becomes q, while É stays as it is.
wchar_t LowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

std::string Narrow(UINT codePage, std::wstring_view text) {
    if (text.empty()) {
        // Windows treats a length of zero as an error, so empty text has to return before the
        // call.
        return {};
    }
    // With an explicit length, zeros inside the text are converted like other characters, and no
    // terminating zero is counted or written.
    const int length = static_cast<int>(text.size());
    int bytes = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring Widen(UINT codePage, std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    int chars = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, out.data(), chars);
    return out;
}

}  // namespace

std::string Utf8FromWide(std::wstring_view text) {
    return Narrow(CP_UTF8, text);
}

std::wstring WideFromUtf8(std::string_view text) {
    return Widen(CP_UTF8, text);
}

std::optional<std::wstring> WideFromCodePage(unsigned codePage, std::string_view text) {
    if (text.empty()) {
        return std::wstring();
    }
    const int length = static_cast<int>(text.size());
    int chars =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    // The text is not empty here, so a length of 0 can only mean failure, such as bytes that are
    // invalid in the code page.
    if (chars <= 0) {
        return std::nullopt;
    }
    std::wstring out(static_cast<size_t>(chars), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), chars);
    return out;
}

std::optional<std::string> AnsiFromWide(std::wstring_view text) {
    if (text.empty()) {
        return std::string();
    }
    const UINT codePage = GetACP();
    // Each flag suits only its own case: Windows rejects WC_NO_BEST_FIT_CHARS for UTF-8, and
    // WC_ERR_INVALID_CHARS for code pages such as 1252. GetACP gives the real number, which CP_ACP
    // would hide from this comparison.
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const int length = static_cast<int>(text.size());
    int bytes =
        WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::nullopt;
    }
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), length, out.data(), bytes, nullptr, nullptr);
    // A character without an ANSI form comes out as a default character; the way back tells.
    if (Widen(codePage, out) != text) {
        // Under 1252 a Greek omega comes out as "?", which widens to "?" and differs from the
        // input; a question mark that was in the text survives the round trip.
        return std::nullopt;
    }
    return out;
}

std::wstring WideFromAnsi(std::string_view text) {
    return Widen(CP_ACP, text);
}

std::string Utf8FromAnsi(std::string_view text) {
    return Utf8FromWide(WideFromAnsi(text));
}

// The result points into the caller's bytes, so it must not outlive them.
std::string_view AnsiUpToZero(std::span<const std::byte> bytes) {
    const char* chars = reinterpret_cast<const char*>(bytes.data());
    size_t length = 0;
    while (length < bytes.size() && chars[length] != '\0') {
        ++length;
    }
    return {chars, length};
}

std::wstring WideUpToZero(std::span<const std::byte> bytes) {
    std::wstring out;
    // Takes whole pairs only: of 5 bytes, i is 0 and then 2, and the fifth byte is never read.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        wchar_t c = 0;
        // Copied because the bytes need not be aligned for a wchar_t.
        std::memcpy(&c, bytes.data() + i, 2);
        if (c == L'\0') {
            break;
        }
        out.push_back(c);
    }
    return out;
}

std::vector<std::byte> Utf16LeBytes(std::wstring_view text) {
    std::vector<std::byte> bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        // Low byte first: U+20AC becomes AC 20.
        bytes[2 * i] = static_cast<std::byte>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::byte>(text[i] >> 8);
    }
    return bytes;
}

bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) {
    // Equal lengths let one index serve both texts below.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace tessel_reg
