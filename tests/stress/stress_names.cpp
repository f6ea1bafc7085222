/*
 * Holds the fixed names and texts of the stress run and converts between UTF-16, UTF-8 and the
 * process's ANSI code page. Each table is built on first use and kept; the name tables start from
 * wide literals and get their ANSI and UTF-8 forms at that moment. Conversion to ANSI is strict,
 * giving an empty string instead of an approximation, and conversions between ANSI and UTF-8 pass
 * through UTF-16.
 */
#include "stress/stress_names.h"

#include <windows.h>

#include <algorithm>

#include "support/program_run.h"

namespace win32_reg::test::stress {

namespace {

std::vector<Name> Names(std::initializer_list<const wchar_t*> wide) {
    std::vector<Name> names;
    for (const wchar_t* text : wide) {
        names.push_back({text, AnsiFromWide(text), Utf8FromWide(text)});
    }
    return names;
}

}  // namespace

const std::vector<Name>& KeyNameSet() {
    static const std::vector<Name> names = Names({L"Kä", L"Straße", L"plain", L"€uro", L"Öl-2",
                                                  L"naïve", L"K7", L"résumé", L"ñandú", L"Zoë"});
    return names;
}

const std::vector<Name>& ValueNameSet() {
    static const std::vector<Name> names = Names(
        {L"wert-ä", L"Größe", L"€", L"v1", L"count", L"café", L"ß", L"Æsir", L"þorn", L"dåta"});
    return names;
}

const std::vector<Name>& CopyNameSet() {
    static const std::vector<Name> names = Names({L"c0", L"c1", L"cé", L"c3"});
    return names;
}

const std::vector<std::wstring>& TextSet() {
    static const std::vector<std::wstring> texts = {L"Grüße aus Köln",  L"plain text",
                                                    L"€ 5,– für Äpfel", L"Œuvre ‰ † ‡ • …",
                                                    L"naïve café",      L"x"};
    return texts;
}

// Compares bytes exactly, so a name that differs only in case is not found.
bool HoldsAnsi(const std::vector<Name>& names, std::string_view ansi) {
    return std::any_of(names.begin(), names.end(),
                       [&](const Name& name) { return name.ansi == ansi; });
}

bool HoldsUtf8(const std::vector<Name>& names, std::string_view utf8) {
    return std::any_of(names.begin(), names.end(),
                       [&](const Name& name) { return name.utf8 == utf8; });
}

std::optional<uint32_t> GeneratedNameCount(std::string_view name) {
    constexpr size_t LENGTH = 44;  // four digits, "__", 38 for the GUID in braces
    if (name.size() != LENGTH || name.substr(4, 3) != "__{" || name.back() != '}') {
        return std::nullopt;
    }
    // The GUID's digits start at 7, after the brace, and its groups of 8, 4, 4 and 4 put the
    // dashes at 15, 20, 25 and 30. The characters between them are not checked.
    for (size_t i : {15u, 20u, 25u, 30u}) {
        if (name[i] != '-') {
            return std::nullopt;
        }
    }
    // "0007" gives 7; four digits reach at most 9999, so the count cannot overflow.
    uint32_t count = 0;
    for (char c : name.substr(0, 4)) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        count = count * 10 + static_cast<uint32_t>(c - '0');
    }
    return count;
}

std::string AnsiFromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    BOOL usedDefault = FALSE;
    // The sizing call also decides whether the text fits. Without best-fit mapping, a character
    // the code page lacks becomes the default character and sets the flag, where it might
    // otherwise turn into a similar letter unnoticed.
    const int size =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) {
        return {};
    }
    std::string ansi(static_cast<size_t>(size), '\0');
    // The length is passed explicitly, so no terminating zero is counted or written.
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        ansi.data(), size, nullptr, nullptr);
    return ansi;
}

std::wstring WideFromAnsi(std::string_view ansi) {
    if (ansi.empty()) {
        return {};
    }
    const int size =
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    // A failed sizing call leaves an empty string, which is then the result.
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), size);
    return wide;
}

std::string Utf8FromAnsi(std::string_view ansi) {
    return Utf8FromWide(WideFromAnsi(ansi));
}

std::string AnsiFromUtf8(std::string_view utf8) {
    return AnsiFromWide(WideFromUtf8(utf8));
}

}  // namespace win32_reg::test::stress
