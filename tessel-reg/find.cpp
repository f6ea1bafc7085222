// find PATH PATTERN: the keys below PATH whose names hold PATTERN, and the values whose names
// or text data do, from query's walk of the whole tree, reading only what is searched.
#include <vector>

#include "commands.h"
#include "encoding.h"
#include "error_report.h"
#include "key_walk.h"
#include "output.h"
#include "text_case.h"

namespace tessel_reg {
namespace {

class Pattern {
  public:
    explicit Pattern(const FindArguments& request)
        : caseSensitive_(request.caseSensitive),
          pattern_(caseSensitive_ ? request.pattern : FoldCase(request.pattern)) {}

    // Compared in UTF-16, unit by unit, after folding the case unless case-sensitive.
    bool FoundIn(std::string_view utf8) const {
        const std::wstring text = WideFromUtf8(utf8);
        return (caseSensitive_ ? text : FoldCase(text)).find(pattern_) != std::wstring::npos;
    }

  private:
    bool caseSensitive_;
    std::wstring pattern_;
};

struct Match {
    std::string key;                    // full path
    const ShownValue* value = nullptr;  // none: the key itself was found
};

class Search {
  public:
    explicit Search(const FindArguments& request) : request_(request), pattern_(request) {}

    // A key's values, then each sub-key and what is below it, in the listing's order.
    void In(const Listing& listing, const std::string& path) {
        for (const ListedValue& listed : listing.values) {
            const ShownValue& value = listed.value;
            if (listed.failure || !listed.read) {
                continue;
            }
            if ((request_.findValues && pattern_.FoundIn(value.name)) ||
                (request_.findData && value.kind == ShownValue::Kind::Text &&
                 pattern_.FoundIn(value.text))) {
                matches_.push_back({path, &value});
            }
        }
        for (const SubKey& sub : listing.keys) {
            const std::string below = path + "\\" + sub.name;
            if (request_.findKeys && pattern_.FoundIn(sub.name)) {
                matches_.push_back({below, nullptr});
            }
            if (sub.contents) {
                In(*sub.contents, below);
            }
        }
    }

    const std::vector<Match>& matches() const { return matches_; }

  private:
    const FindArguments& request_;
    Pattern pattern_;
    std::vector<Match> matches_;
};

}  // namespace

CommandResult RunFind(Session& session, const FindArguments& request) {
    CommandResult result;
    auto opened = session.OpenKey(request.options, true, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return result;
    }
    const std::string path = ShownPath(request.path);
    // Only what is searched is read: no value for --keys alone, and without --data the data of
    // the values whose names are found, which the matches show.
    const Pattern pattern(request);
    ListReads reads;
    reads.exactBytes = false;
    reads.values = request.findValues || request.findData;
    if (!request.findData) {
        reads.readData = [&pattern](std::string_view name) { return pattern.FoundIn(name); };
    }
    // find always searches the whole tree.
    const WalkSettings settings{Command::Find, request.json, request.options.emptyNameAnyType,
                                true};
    Listing listing;
    if ((result.failure =
             ListTree(settings, opened->key(), path, listing, result.incomplete, reads))) {
        return result;
    }
    Search search(request);
    search.In(listing, path);
    if (search.matches().empty()) {
        result.exitCode = EXIT_CODE_NOT_FOUND;
    }
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", path);
        json.Key("matches").BeginArray();
        for (const Match& match : search.matches()) {
            json.BeginObject().Member("key", match.key);
            if (match.value != nullptr) {
                json.Member("name", match.value->name);
                WriteJsonType(json, *match.value, false);
            }
            json.EndObject();
        }
        json.EndArray();
        json.Member("matchCount", uint64_t{search.matches().size()});
        json.EndObject();
        result.out = json.text() + "\n";
        return result;
    }
    // A key as its full path with a backslash; a value as its key's path and a value line.
    for (const Match& match : search.matches()) {
        result.out += match.value != nullptr
                          ? match.key + std::string(SEPARATOR) + ValueLine(0, *match.value)
                          : KeyLine(0, match.key);
    }
    if (!result.out.empty()) {
        result.out += "\n";
    }
    result.out += Counted(search.matches().size(), "match", "matches") + "\n";
    return result;
}

}  // namespace tessel_reg
