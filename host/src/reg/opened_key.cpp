#include "tessel/reg/opened_key.h"

#include <optional>
#include <string>
#include <vector>

#include "call_support.h"
#include "frame/status.h"
#include "key_path_parts.h"
#include "tessel/reg/hives.h"

namespace tessel::reg {
namespace {

using win32_reg::ERR_BAD_PARAMETER;

// A long path cut at backslashes: the root path that the object binds to, its key path below
// the hive no longer than LONGEST_ROOT_KEY_PATH, then the rest in parts as long, each opened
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
    std::optional<std::vector<std::wstring>> cut = CutKeyPath(path.substr(keyStart));
    if (!cut) {
        return std::nullopt;
    }
    PathParts parts{std::wstring(path.substr(0, keyStart)) + cut->front(), {}};
    parts.below.assign(cut->begin() + 1, cut->end());
    return parts;
}

}  // namespace

bool IsLongKeyPath(std::string_view rootPath) {
    return CutLongPath(WideOfAnsi(rootPath)).has_value();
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
    const std::optional<PathParts> parts = CutLongPath(WideOfAnsi(rootPath));
    if (!parts) {
        auto registry = Registry::Open(host, rootPath, options);
        if (!registry) {
            return registry.error();
        }
        return OpenedKey{std::move(*registry), {}};
    }
    std::optional<std::string> root = AnsiOfWide(parts->root);
    if (!root || options.clean) {
        return Refused(ERR_BAD_PARAMETER);
    }
    auto registry = Registry::Open(host, *root, options);
    if (!registry) {
        return registry.error();
    }
    OpenedKey opened{std::move(*registry), {}};
    for (const std::wstring& part : parts->below) {
        std::optional<std::string> ansi = AnsiOfWide(part);
        if (!ansi) {
            return Refused(ERR_BAD_PARAMETER);
        }
        const Key& from = opened.key();
        auto next = options.ReadOnlyOr(true) ? from.Open(*ansi) : from.Create(*ansi);
        if (!next) {
            return next.error();
        }
        opened.below = std::move(*next);
    }
    return opened;
}

}  // namespace tessel::reg
