#include "tessel/reg/opened_key.h"

#include <optional>
#include <string>
#include <vector>

#include "call_support.h"
#include "frame/status.h"
#include "tessel/reg/hives.h"
#include "util/code_page.h"

namespace tessel::reg {
namespace {

using win32_reg::ERR_BAD_PARAMETER;

// Key paths are cut in their UTF-16 form, where a backslash is always one: in a double-byte
// code page the byte of a backslash may be the second of a character.
std::wstring WideOf(std::string_view ansi) {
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

std::optional<std::string> AnsiOf(std::wstring_view wide) {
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

// A long path cut at backslashes: the root path that the object binds to, its key path below
// the hive no longer than kLongestRootKeyPath, then the rest in parts as long, each opened
// from the last. Empty when the path is short enough, or has a key name that is longer.
struct PathParts {
    std::wstring root;
    std::vector<std::wstring> below;
};

std::optional<PathParts> CutLongPath(std::wstring_view path) {
    if (path.ends_with(L'\\')) {
        path.remove_suffix(1);
    }
    // The key path starts after the hive name, which may stand after a leading backslash;
    // without one, a leading backslash is HKEY_LOCAL_MACHINE's.
    const size_t first = path.starts_with(L'\\') ? 1 : 0;
    const size_t firstEnd = path.find(L'\\', first);
    if (firstEnd == std::wstring_view::npos) {
        return std::nullopt;
    }
    const std::wstring_view firstName = path.substr(first, firstEnd - first);
    const std::optional<HiveMatch> hive = HiveAtStart(firstName);
    const size_t keyStart = hive && hive->length == firstName.size() ? firstEnd + 1 : first;
    if (path.size() - keyStart <= kLongestRootKeyPath) {
        return std::nullopt;
    }
    PathParts parts;
    std::wstring_view rest = path.substr(keyStart);
    while (!rest.empty()) {
        size_t cut = rest.size();
        if (cut > kLongestRootKeyPath) {
            cut = rest.rfind(L'\\', kLongestRootKeyPath);
            if (cut == std::wstring_view::npos || cut == 0) {
                return std::nullopt;
            }
        }
        if (parts.root.empty()) {
            parts.root = std::wstring(path.substr(0, keyStart + cut));
        } else {
            parts.below.emplace_back(rest.substr(0, cut));
        }
        rest.remove_prefix(std::min(rest.size(), cut + 1));
    }
    return parts;
}

}  // namespace

bool IsLongKeyPath(std::string_view rootPath) {
    return CutLongPath(WideOf(rootPath)).has_value();
}

Result<OpenedKey> OpenKey(Host& host, std::string_view rootPath, const Options& options) {
    if (!CText(rootPath)) {
        return Refused(ERR_BAD_PARAMETER);
    }
    if (HKEY hive = HiveAlone(rootPath)) {
        auto registry = Registry::OpenHive(host, hive, options);
        if (!registry) {
            return registry.error();
        }
        return OpenedKey{std::move(*registry), {}};
    }
    const std::optional<PathParts> parts = CutLongPath(WideOf(rootPath));
    if (!parts) {
        auto registry = Registry::Open(host, rootPath, options);
        if (!registry) {
            return registry.error();
        }
        return OpenedKey{std::move(*registry), {}};
    }
    std::optional<std::string> root = AnsiOf(parts->root);
    if (!root || options.clean) {
        return Refused(ERR_BAD_PARAMETER);
    }
    auto registry = Registry::Open(host, *root, options);
    if (!registry) {
        return registry.error();
    }
    OpenedKey opened{std::move(*registry), {}};
    const bool create = !options.ReadOnlyOr(true);
    for (const std::wstring& part : parts->below) {
        std::optional<std::string> ansi = AnsiOf(part);
        if (!ansi) {
            return Refused(ERR_BAD_PARAMETER);
        }
        const Key& from = opened.key();
        auto next = create ? from.Create(*ansi) : from.Open(*ansi);
        if (!next) {
            return next.error();
        }
        opened.below = std::move(*next);
    }
    return opened;
}

}  // namespace tessel::reg
