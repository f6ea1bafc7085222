#include "key_path_parts.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "tessel/reg/key.h"
#include "util/code_page.h"

namespace tessel::reg {

std::wstring WideOfAnsi(std::string_view ansi) {
    uint32_t units = 0;
    const auto count = static_cast<uint32_t>(ansi.size());
    if (win32_reg::WideFromAnsi(ansi.data(), count, nullptr, 0, &units) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring wide(units, L'\0');
    if (win32_reg::WideFromAnsi(ansi.data(), count, wide.data(), units, &units) != ERROR_SUCCESS) {
        return {};
    }
    wide.resize(units);
    return wide;
}

std::optional<std::string> AnsiOfWide(std::wstring_view wide) {
    uint32_t bytes = 0;
    const auto count = static_cast<uint32_t>(wide.size());
    if (win32_reg::ExactAnsi(wide.data(), count, nullptr, 0, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::string ansi(bytes, '\0');
    if (win32_reg::ExactAnsi(wide.data(), count, ansi.data(), bytes, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    ansi.resize(bytes);
    return ansi;
}

std::optional<std::vector<std::wstring>> CutKeyPath(std::wstring_view path) {
    if (path.size() <= LONGEST_ROOT_KEY_PATH) {
        return std::nullopt;
    }
    std::vector<std::wstring> parts;
    while (!path.empty()) {
        size_t cut = path.size();
        if (cut > LONGEST_ROOT_KEY_PATH) {
            cut = path.rfind(L'\\', LONGEST_ROOT_KEY_PATH);
            if (cut == std::wstring_view::npos || cut == 0) {
                return std::nullopt;
            }
        }
        parts.emplace_back(path.substr(0, cut));
        path.remove_prefix(std::min(path.size(), cut + 1));
    }
    return parts;
}

}  // namespace tessel::reg
