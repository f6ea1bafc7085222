/*
 * Converts between wide text and the running ANSI code page in two passes: the first asks Windows
 * for the length, the second fills a string of that size. AnsiOf uses both directions to tell an
 * exact form from a best fit.
 */
#include "support/ansi_text.h"

#include <windows.h>

namespace win32_reg::test {

std::string BestFitAnsi(std::wstring_view wide) {
    // Windows rejects a zero length as an error, so empty text returns early.
    if (wide.empty()) {
        return {};
    }
    const int units = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    // The explicit input length means that no terminator is counted.
    std::string ansi(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), units, ansi.data(), bytes, nullptr, nullptr);
    return ansi;
}

std::optional<std::string> AnsiOf(std::wstring_view wide) {
    std::string ansi = BestFitAnsi(wide);
    // Exact when the way back gives the same text: the form the ANSI registry functions take
    // for the name.
    if (WideFromAnsi(ansi) != wide) {
        return std::nullopt;
    }
    return ansi;
}

std::wstring WideFromAnsi(std::string_view ansi) {
    if (ansi.empty()) {
        return {};
    }
    const int bytes = static_cast<int>(ansi.size());
    const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, wide.data(), units);
    return wide;
}

}  // namespace win32_reg::test
