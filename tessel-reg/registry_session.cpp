#include "registry_session.h"

#include <vector>

#include "encoding.h"
#include "root_path.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

// A long path cut at backslashes: the root path that the object binds to, its key path below
// the hive no longer than kLongestAnsiKeyPath, then the rest in parts as long, each opened
// from the last. Empty when the path is short enough, or has a key name that is longer.
struct PathParts {
    std::wstring root;
    std::vector<std::wstring> below;
};

std::optional<PathParts> CutLongPath(std::wstring_view path) {
    path = WithoutTrailingBackslash(path);
    // The key path starts after the hive name, which may stand after a leading backslash;
    // without one, a leading backslash is HKEY_LOCAL_MACHINE's.
    const size_t first = path.starts_with(L'\\') ? 1 : 0;
    const size_t firstEnd = path.find(L'\\', first);
    if (firstEnd == std::wstring_view::npos) {
        return std::nullopt;
    }
    const bool hive =
        CheckRootPath(path.substr(first, firstEnd - first)).problem == PathProblem::HiveRoot;
    const size_t keyStart = hive ? firstEnd + 1 : first;
    if (path.size() - keyStart <= kLongestAnsiKeyPath) {
        return std::nullopt;
    }
    PathParts parts;
    std::wstring_view rest = path.substr(keyStart);
    while (!rest.empty()) {
        size_t cut = rest.size();
        if (cut > kLongestAnsiKeyPath) {
            cut = rest.rfind(L'\\', kLongestAnsiKeyPath);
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

bool IsLongKeyPath(const PathArgument& path) {
    return CutLongPath(path.given).has_value();
}

std::string LongPathMessage() {
    return "key path longer than " + std::to_string(kLongestAnsiKeyPath) +
           " characters below its hive: the module's ANSI registry calls refuse it as a root path";
}

Session::Session(std::optional<uint32_t> traceLevel) {
    if (traceLevel) {
        host_.trace().SetPrintLevel(*traceLevel);
    }
}

std::optional<Error> Session::Load() {
    return ErrorIn(tessel::reg::LoadModule(host_));
}

tessel::reg::Result<tessel::reg::Registry> Session::Open(const ObjectOptions& options,
                                                         bool readOnlyByDefault,
                                                         std::string_view path) {
    tessel::reg::Options apply = options;
    apply.readOnly = options.ReadOnlyOr(readOnlyByDefault);
    const PathCheck check = CheckRootPath(WideFromAnsi(path));
    if (check.problem == PathProblem::HiveRoot) {
        return tessel::reg::Registry::OpenHive(host_, check.hiveKey, apply);
    }
    return tessel::reg::Registry::Open(host_, path, apply);
}

tessel::reg::Result<OpenedKey> Session::OpenKey(const ObjectOptions& options,
                                                bool readOnlyByDefault, const PathArgument& path) {
    refusal_.clear();
    std::optional<PathParts> parts = CutLongPath(path.given);
    std::optional<std::string> root = parts ? AnsiFromWide(parts->root) : path.ansi;
    if (!root || (parts && options.clean)) {
        refusal_ = LongPathMessage();
        return Error{tessel::reg::ERR_BAD_PARAMETER, 0};
    }
    auto registry = Open(options, readOnlyByDefault, *root);
    if (!registry) {
        return registry.error();
    }
    OpenedKey opened{std::move(*registry), {}};
    const bool create = !options.ReadOnlyOr(readOnlyByDefault);
    for (const std::wstring& part : parts ? parts->below : std::vector<std::wstring>()) {
        std::optional<std::string> ansi = AnsiFromWide(part);
        if (!ansi) {
            return Error{tessel::reg::ERR_BAD_PARAMETER, 0};
        }
        const tessel::reg::Key& from = opened.key();
        auto next = create ? from.Create(*ansi) : from.Open(*ansi);
        if (!next) {
            return next.error();
        }
        opened.below = std::move(*next);
    }
    return opened;
}

}  // namespace tessel_reg
