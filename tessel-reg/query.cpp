// query PATH [--recursive]: the key's values, then its sub-keys, each sub-key followed by its
// own listing when recursive.
#include <memory>
#include <vector>

#include "commands.h"
#include "encoding.h"
#include "frame/status.h"
#include "key_walk.h"
#include "output.h"
#include "value_reader.h"

namespace tessel_reg {
namespace {

// Deeper than the registry allows: a key that leads back to itself through a link.
constexpr size_t kMaxDepth = 512;

struct Listing;

struct SubKey {
    std::string name;                   // UTF-8
    std::unique_ptr<Listing> contents;  // when recursive
};

struct Listing {
    std::vector<ShownValue> values;
    std::vector<SubKey> keys;
};

struct Totals {
    size_t values = 0;
    size_t keys = 0;
};

class Walk {
  public:
    explicit Walk(const Request& request) : request_(request) {}

    // The listing of key; depth counts the levels above it.
    std::optional<Error> List(const tessel::reg::Key& key, size_t depth, Listing& out) {
        if (depth > kMaxDepth) {
            return Error{win32_reg::ERR_BAD_PARAMETER, 0};
        }
        Names values = Collect(key.ValueNames());
        if (values.failure) {
            return values.failure;
        }
        for (const std::string& name : values.names) {
            ReadShown read = ReadForListing(key, name, request_.options.emptyNameAnyType);
            if (read.failure) {
                return read.failure;
            }
            out.values.push_back(std::move(read.value));
        }
        // All names first, so that one ascending enumeration over this handle serves them
        // before a descent enumerates another key.
        Names keys = Collect(key.SubKeyNames());
        if (keys.failure) {
            return keys.failure;
        }
        for (const std::string& name : keys.names) {
            SubKey sub{Utf8FromAnsi(name), nullptr};
            if (request_.recursive) {
                tessel::reg::Result<tessel::reg::Key> opened = key.Open(name);
                if (!opened) {
                    return opened.error();
                }
                sub.contents = std::make_unique<Listing>();
                if (std::optional<Error> failure = List(*opened, depth + 1, *sub.contents)) {
                    return failure;
                }
            }
            out.keys.push_back(std::move(sub));
        }
        return std::nullopt;
    }

  private:
    const Request& request_;
};

void Count(const Listing& listing, Totals& totals) {
    totals.values += listing.values.size();
    totals.keys += listing.keys.size();
    for (const SubKey& sub : listing.keys) {
        if (sub.contents) {
            Count(*sub.contents, totals);
        }
    }
}

void WriteText(const Listing& listing, size_t depth, std::string& out) {
    for (const ShownValue& value : listing.values) {
        out += ValueLine(depth, value);
    }
    for (const SubKey& sub : listing.keys) {
        out += KeyLine(depth, sub.name);
        if (sub.contents) {
            WriteText(*sub.contents, depth + 1, out);
        }
    }
}

// "values" and "keys" of one listing.
void WriteJsonMembers(const Listing& listing, JsonWriter& json) {
    json.Key("values").BeginArray();
    for (const ShownValue& value : listing.values) {
        json.BeginObject().Member("name", value.name);
        WriteJsonType(json, value, false);
        json.EndObject();
    }
    json.EndArray();
    json.Key("keys").BeginArray();
    for (const SubKey& sub : listing.keys) {
        json.BeginObject().Member("name", sub.name);
        if (sub.contents) {
            WriteJsonMembers(*sub.contents, json);
        }
        json.EndObject();
    }
    json.EndArray();
}

}  // namespace

CommandResult RunQuery(Session& session, const Request& request) {
    CommandResult result;
    auto registry = session.Open(request.options, true, request.path.ansi);
    if ((result.failure = ErrorIn(registry))) {
        return result;
    }
    Listing listing;
    if ((result.failure = Walk(request).List(registry->Root(), 0, listing))) {
        return result;
    }
    Totals totals;
    Count(listing, totals);
    const std::string path = ShownPath(request.path);
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("path", path);
        WriteJsonMembers(listing, json);
        json.Member("valueCount", uint64_t{totals.values});
        json.Member("keyCount", uint64_t{totals.keys});
        json.EndObject();
        result.out = json.text() + "\n";
        return result;
    }
    result.out = path + "\n";
    WriteText(listing, 1, result.out);
    result.out += "\n" + CountsLine(totals.values, totals.keys);
    return result;
}

}  // namespace tessel_reg
