// compare A B [--recursive]: the values and sub-keys only in A, those only in B, and the values
// of one name whose type or data differ, from query's listings of both keys.
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "commands.h"
#include "encoding.h"
#include "error_report.h"
#include "key_walk.h"
#include "output.h"
#include "tessel/reg.h"
#include "text_case.h"

namespace tessel_reg {
namespace {

// NotToldApart: two values of types the module does not name, with the same bytes; their
// types may differ all the same (REG_NONE and REG_DWORD_BIG_ENDIAN of one word), so they are
// not said to be the same.
enum class Kind { OnlyInA, OnlyInB, Different, NotToldApart };

struct Difference {
    Kind kind;
    std::string key;                  // relative to A and B; a key's own path for a key
    std::optional<std::string> name;  // a value's name; none for a key
    const ShownValue* a = nullptr;
    const ShownValue* b = nullptr;
};

// Names match as the registry matches them, whatever their letter case.
std::wstring NameKey(std::string_view utf8) {
    return FoldCase(WideFromUtf8(utf8));
}

// Values are the same when their type labels and every byte are: a text's bytes after its
// first zero count too. Values of types the module does not name are the same only by their
// bytes, which does not make them the same.
std::optional<Kind> Verdict(const ShownValue& a, const ShownValue& b) {
    if (TypeLabel(a) != TypeLabel(b) || a.size != b.size || a.bytes != b.bytes ||
        a.kind != b.kind || a.number != b.number || a.text != b.text) {
        return Kind::Different;
    }
    if (a.other) {
        return Kind::NotToldApart;
    }
    return std::nullopt;
}

std::string Join(const std::string& path, std::string_view name) {
    return path.empty() ? std::string(name) : path + "\\" + std::string(name);
}

class Comparison {
  public:
    // Pairs the entries of two listings by name: values first, then sub-keys, in A's order,
    // then what only B has. A key either listing could not list whole was said on stderr; its
    // entries are not compared, nor a value that could not be read on either side.
    void Compare(const Listing& a, const Listing& b, const std::string& path) {
        if (a.failure || b.failure) {
            return;
        }
        std::set<std::wstring> unread;
        std::map<std::wstring, const ShownValue*> valuesOfB;
        for (const ListedValue& listed : b.values) {
            const std::wstring key = NameKey(listed.value.name);
            if (listed.failure) {
                unread.insert(key);
            } else {
                valuesOfB.emplace(key, &listed.value);
            }
        }
        for (const ListedValue& listed : a.values) {
            if (listed.failure) {
                unread.insert(NameKey(listed.value.name));
            }
        }
        for (const ListedValue& listed : a.values) {
            const std::wstring key = NameKey(listed.value.name);
            if (listed.failure || unread.contains(key)) {
                continue;
            }
            const auto found = valuesOfB.find(key);
            if (found == valuesOfB.end()) {
                Add({Kind::OnlyInA, path, listed.value.name, &listed.value, nullptr});
                continue;
            }
            if (const std::optional<Kind> kind = Verdict(listed.value, *found->second)) {
                Add({*kind, path, listed.value.name, &listed.value, found->second});
            }
            valuesOfB.erase(found);
        }
        for (const ListedValue& listed : b.values) {
            if (valuesOfB.contains(NameKey(listed.value.name))) {
                Add({Kind::OnlyInB, path, listed.value.name, nullptr, &listed.value});
            }
        }

        std::map<std::wstring, const SubKey*> keysOfB;
        for (const SubKey& sub : b.keys) {
            keysOfB.emplace(NameKey(sub.name), &sub);
        }
        for (const SubKey& sub : a.keys) {
            const auto found = keysOfB.find(NameKey(sub.name));
            if (found == keysOfB.end()) {
                Add({Kind::OnlyInA, Join(path, sub.name), std::nullopt});
                continue;
            }
            if (sub.contents && found->second->contents) {
                Compare(*sub.contents, *found->second->contents, Join(path, sub.name));
            }
            keysOfB.erase(found);
        }
        for (const SubKey& sub : b.keys) {
            if (keysOfB.contains(NameKey(sub.name))) {
                Add({Kind::OnlyInB, Join(path, sub.name), std::nullopt});
            }
        }
    }

    const std::vector<Difference>& differences() const { return differences_; }
    size_t count(Kind kind) const { return counts_[static_cast<size_t>(kind)]; }

  private:
    void Add(Difference difference) {
        ++counts_[static_cast<size_t>(difference.kind)];
        differences_.push_back(std::move(difference));
    }

    std::vector<Difference> differences_;
    size_t counts_[4] = {};
};

// "<", ">" or "!=", the path (a key's with a backslash, a value's as KEY\NAME), and for a
// value the type and data of each side that has it.
std::string TextLine(const Difference& difference) {
    static constexpr std::string_view markers[] = {"<", ">", "!=", "?="};
    std::string line(markers[static_cast<size_t>(difference.kind)]);
    line += SEPARATOR;
    if (!difference.name) {
        return line + difference.key + "\\\n";
    }
    line += Join(difference.key, NameOrDefault(*difference.name));
    for (const ShownValue* value : {difference.a, difference.b}) {
        if (value != nullptr) {
            line += SEPARATOR;
            line += TypeAndData(*value);
        }
    }
    return line + "\n";
}

void WriteJsonDifference(JsonWriter& json, const Difference& difference) {
    static constexpr std::string_view kinds[] = {"onlyInA", "onlyInB", "different", "notToldApart"};
    json.BeginObject().Member("kind", kinds[static_cast<size_t>(difference.kind)]);
    json.Member("key", difference.key);
    if (difference.name) {
        json.Member("name", *difference.name);
    }
    for (const auto& [side, value] : {std::pair{"a", difference.a}, std::pair{"b", difference.b}}) {
        if (value != nullptr) {
            json.Key(side).BeginObject();
            WriteJsonType(json, *value, false);
            json.EndObject();
        }
    }
    json.EndObject();
}

}  // namespace

CommandResult RunCompare(Session& session, const CompareArguments& request) {
    CommandResult result;
    // Each side is listed with its own object options.
    const std::pair<const ObjectOptions*, const PathArgument*> sides[] = {
        {&request.options, &request.path}, {&request.destinationOptions, &request.destination}};
    Listing listings[2];
    for (size_t i = 0; i < 2; ++i) {
        const auto& [options, path] = sides[i];
        auto opened = session.OpenKey(*options, true, *path);
        if (!opened) {
            result.failure = opened.error();
            if (result.failure->status == tessel::reg::ERR_KEY_NOT_FOUND) {
                result.message = "key not found: " + ShownPath(*path);
            }
            return result;
        }
        bool skipped = false;
        const WalkSettings side{Command::Compare, request.json, options->emptyNameAnyType,
                                request.recursive};
        if ((result.failure =
                 ListTree(side, opened->key(), ShownPath(*path), listings[i], skipped))) {
            return result;
        }
        result.incomplete = result.incomplete || skipped;
    }
    Comparison comparison;
    comparison.Compare(listings[0], listings[1], "");
    if (!comparison.differences().empty()) {
        result.exitCode = EXIT_CODE_DIFFERENT;
    }
    if (request.json) {
        JsonWriter json;
        json.BeginObject().Member("a", ShownPath(request.path));
        json.Member("b", ShownPath(request.destination));
        json.Key("differences").BeginArray();
        for (const Difference& difference : comparison.differences()) {
            WriteJsonDifference(json, difference);
        }
        json.EndArray();
        json.Member("onlyInA", uint64_t{comparison.count(Kind::OnlyInA)});
        json.Member("onlyInB", uint64_t{comparison.count(Kind::OnlyInB)});
        json.Member("different", uint64_t{comparison.count(Kind::Different)});
        if (const size_t untold = comparison.count(Kind::NotToldApart); untold != 0) {
            json.Member("notToldApart", uint64_t{untold});
        }
        json.EndObject();
        result.out = json.text() + "\n";
        return result;
    }
    for (const Difference& difference : comparison.differences()) {
        result.out += TextLine(difference);
    }
    if (!result.out.empty()) {
        result.out += "\n";
    }
    result.out += std::to_string(comparison.count(Kind::OnlyInA)) + " only in A, " +
                  std::to_string(comparison.count(Kind::OnlyInB)) + " only in B, " +
                  std::to_string(comparison.count(Kind::Different)) + " different";
    if (const size_t untold = comparison.count(Kind::NotToldApart); untold != 0) {
        result.out += ", " + std::to_string(untold) +
                      " not told apart (types the module does not name, of the same bytes)";
    }
    result.out += "\n";
    return result;
}

}  // namespace tessel_reg
