// query PATH [--recursive]: the key's values, then its sub-keys, each sub-key followed by its
// own listing when recursive.
#include <windows.h>

#include <memory>
#include <vector>

#include "commands.h"
#include "encoding.h"
#include "error_report.h"
#include "key_walk.h"
#include "output.h"
#include "std_streams.h"
#include "value_reader.h"
#include "tessel/reg.h"

namespace tessel_reg {
namespace {

struct Totals {
    size_t values = 0;
    size_t keys = 0;
};

// A walk of names that ended before the count it began with because entries went meanwhile:
// the enumeration ran out (ERROR_NO_MORE_ITEMS) or the index passed the new count.
bool EndedByRemoval(const Error& error) {
    return error.status == tessel::reg::ERR_INDEX_OUT_OF_RANGE ||
           error.winError == ERROR_NO_MORE_ITEMS;
}

std::string Below(const std::string& path, const std::string& name) {
    return path + "\\" + name;
}

// Lists a tree depth first. Text lines go to the stream as each is known; with JSON the
// listing is kept for the one document. A key or value that cannot be listed (a key that
// refuses to be opened or queried, an entry removed since its name was read) is said on
// stderr and skipped; the rest is listed.
class Walk {
  public:
    Walk(const WalkSettings& settings, StdoutStream* text, ListReads reads)
        : settings_(settings), text_(text), reads_(std::move(reads)) {}

    // The listing of key at path (UTF-8); depth counts the levels above it. Fails only where
    // nothing of the top key could be listed, or standard output could not be written. A
    // first name without an exact ANSI form is a skip like any other: the key's header and the
    // line that says why.
    std::optional<Error> ListTop(const tessel::reg::Key& key, const std::string& path,
                                 Listing& out) {
        Names values = ValueNamesOf(key);
        if (values.failure && values.names.empty() && !EndedByRemoval(*values.failure) &&
            values.failure->winError != ERROR_NO_UNICODE_TRANSLATION) {
            return values.failure;
        }
        Write(path + "\n");
        List(key, path, 0, std::move(values), out);
        return std::nullopt;
    }

    const Totals& totals() const { return totals_; }
    bool skipped() const { return skipped_; }
    bool stopped() const { return text_ != nullptr && text_->error() != 0; }

  private:
    void List(const tessel::reg::Key& key, const std::string& path, size_t depth, Names values,
              Listing& out) {
        if (depth > tessel::reg::MAX_KEY_DEPTH) {
            Skip(out, Skipped::Key, path, Error{tessel::reg::ERR_BAD_PARAMETER, 0},
                 TooDeepMessage());
            return;
        }
        for (const std::string& name : values.names) {
            if (stopped()) {
                return;
            }
            const std::string shown = Utf8FromAnsi(name);
            if (reads_.readData && !reads_.readData(shown)) {
                ++totals_.values;
                out.values.push_back({ShowText(shown, 0, 0, {}), std::nullopt, false});
                continue;
            }
            ReadShown read =
                ReadForListing(key, name, settings_.emptyNameAnyType, reads_.exactBytes);
            if (read.failure) {
                Skip(out, Skipped::Value, Below(path, shown.empty() ? "(default)" : shown),
                     *read.failure);
                out.values.push_back({ShowText(shown, 0, 0, {}), read.failure});
                continue;
            }
            ++totals_.values;
            Write(settings_.fullPaths ? FullPathValueLine(path, read.value)
                                      : ValueLine(depth + 1, read.value));
            out.values.push_back({std::move(read.value), std::nullopt});
        }
        if (values.failure && !EndedByRemoval(*values.failure)) {
            Skip(out, Skipped::Key, path, *values.failure);
            return;
        }
        // All names first, so that one ascending enumeration over this handle serves them
        // before a descent enumerates another key.
        Names keys = Collect(key.SubKeyNames());
        for (const std::string& name : keys.names) {
            if (stopped()) {
                return;
            }
            SubKey sub{Utf8FromAnsi(name), nullptr};
            ++totals_.keys;
            Write(settings_.fullPaths ? KeyLine(0, Below(path, sub.name))
                                      : KeyLine(depth + 1, sub.name));
            if (settings_.recursive) {
                sub.contents = std::make_unique<Listing>();
                Descend(key, name, Below(path, sub.name), depth + 1, *sub.contents);
            }
            out.keys.push_back(std::move(sub));
        }
        if (keys.failure && !EndedByRemoval(*keys.failure)) {
            Skip(out, Skipped::Key, path, *keys.failure);
        }
    }

    void Descend(const tessel::reg::Key& parent, const std::string& name, const std::string& path,
                 size_t depth, Listing& out) {
        tessel::reg::Result<tessel::reg::Key> opened = parent.Open(name);
        if (!opened) {
            Skip(out, Skipped::Key, path, opened.error());
            return;
        }
        List(*opened, path, depth, ValueNamesOf(*opened), out);
    }

    Names ValueNamesOf(const tessel::reg::Key& key) const {
        return reads_.values ? Collect(key.ValueNames()) : Names{};
    }

    void Skip(Listing& out, Skipped what, const std::string& path, const Error& error,
              std::string_view message = {}) {
        if (what == Skipped::Key) {
            out.failure = error;
        }
        skipped_ = true;
        WriteStderr(
            SkipLine(CommandName(settings_.command), what, path, error, settings_.json, message));
    }

    void Write(const std::string& line) {
        if (text_ != nullptr) {
            text_->Append(line);
        }
    }

    const WalkSettings& settings_;
    StdoutStream* text_;
    ListReads reads_;
    Totals totals_;
    bool skipped_ = false;
};

void WriteJsonError(JsonWriter& json, const std::optional<Error>& failure) {
    if (failure) {
        json.Key("error").BeginObject();
        WriteJsonError(json, *failure);
        json.EndObject();
    }
}

// "values" and "keys" of one listing at path, and the "error" that cut it short; with
// --full-paths each key has its "path" too.
void WriteJsonMembers(const Listing& listing, bool fullPaths, const std::string& path,
                      JsonWriter& json) {
    json.Key("values").BeginArray();
    for (const ListedValue& listed : listing.values) {
        json.BeginObject().Member("name", listed.value.name);
        if (listed.failure) {
            WriteJsonError(json, listed.failure);
        } else {
            WriteJsonType(json, listed.value, false);
        }
        json.EndObject();
    }
    json.EndArray();
    json.Key("keys").BeginArray();
    for (const SubKey& sub : listing.keys) {
        const std::string below = Below(path, sub.name);
        json.BeginObject().Member("name", sub.name);
        if (fullPaths) {
            json.Member("path", below);
        }
        if (sub.contents) {
            WriteJsonMembers(*sub.contents, fullPaths, below, json);
        }
        json.EndObject();
    }
    json.EndArray();
    WriteJsonError(json, listing.failure);
}

}  // namespace

std::optional<Error> ListTree(const WalkSettings& settings, const tessel::reg::Key& key,
                              const std::string& path, Listing& out, bool& skipped,
                              const ListReads& reads) {
    Walk walk(settings, nullptr, reads);
    std::optional<Error> failure = walk.ListTop(key, path, out);
    skipped = walk.skipped();
    return failure;
}

CommandResult RunQuery(Session& session, const QueryArguments& request) {
    CommandResult result;
    auto opened = session.OpenKey(request.options, true, request.path);
    if ((result.failure = ErrorIn(opened))) {
        return result;
    }
    const std::string path = ShownPath(request.path);
    StdoutStream text;
    // The listing shows text up to its first zero: one read gives it where it is exact.
    ListReads reads;
    reads.exactBytes = false;
    const WalkSettings settings{Command::Query, request.json, request.options.emptyNameAnyType,
                                request.recursive, request.fullPaths};
    Walk walk(settings, request.json ? nullptr : &text, reads);
    Listing listing;
    if ((result.failure = walk.ListTop(opened->key(), path, listing))) {
        return result;
    }
    result.incomplete = walk.skipped();
    const Totals& totals = walk.totals();
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", path);
        WriteJsonMembers(listing, request.fullPaths, path, json);
        json.Member("valueCount", uint64_t{totals.values});
        json.Member("keyCount", uint64_t{totals.keys});
        json.EndObject();
        result.out = json.text() + "\n";
        return result;
    }
    text.Append("\n" + CountsLine(totals.values, totals.keys));
    text.Flush();
    result.outputError = text.error();
    return result;
}

}  // namespace tessel_reg
