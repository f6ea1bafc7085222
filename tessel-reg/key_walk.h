// The names of a key's values or sub-keys, collected before the listing reads or descends.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "registry_session.h"
#include "shown_value.h"
#include "tessel/reg.h"

namespace tessel_reg {

// Every walk stops tessel::reg::MAX_KEY_DEPTH levels down (Wine holds deeper keys). Why a walk
// stopped at a key that deep: "more than 512 levels below the key walked, where
// every walk stops".
std::string TooDeepMessage();

// The names (ANSI) in index order, or the error that stopped the walk. Sub-keys are named in
// one ascending pass, before anything else is asked of the object, which the module's
// enumeration cache serves with one registry call per name.
struct Names {
    std::optional<Error> failure;
    std::vector<std::string> names;
};
Names Collect(tessel::reg::NameRange range);

// A key's listing as query makes it: its values, then its sub-keys, each sub-key with its own
// listing when recursive. Names and text are UTF-8.
struct Listing;

struct ListedValue {
    ShownValue value;
    std::optional<Error> failure;  // the value could not be read: only its name is known
    bool read = true;              // false: its data was not asked for (ListReads::readData)
};

struct SubKey {
    std::string name;                   // UTF-8
    std::unique_ptr<Listing> contents;  // when recursive
};

struct Listing {
    std::vector<ListedValue> values;
    std::vector<SubKey> keys;
    std::optional<Error> failure;  // the key could not be opened or listed (whole or rest)
};

// What a walk reads of the values.
struct ListReads {
    bool values = true;  // false: no value is listed at all (find --keys)
    // The values whose data is read, by UTF-8 name; the others are listed by name alone. Empty:
    // every value's.
    std::function<bool(std::string_view name)> readData;
    // Every byte of text as the registry holds it (compare, export); otherwise what a listing
    // shows of it, read once where that is exact (ReadForListing).
    bool exactBytes = true;
};

// Whose walk it is and how it lists: the command whose lines say what was skipped, and query's
// options.
struct WalkSettings {
    Command command = Command::Query;
    bool json = false;
    bool emptyNameAnyType = false;  // the object's --empty-name-any-type
    bool recursive = false;
    bool fullPaths = false;
};

// The listing of key at path (UTF-8, as shown), of the whole tree with settings.recursive, by
// query's walk: what cannot be listed is said on stderr for the settings' command and
// skipped (skipped is then true). Fails only where nothing of the key could be listed.
std::optional<Error> ListTree(const WalkSettings& settings, const tessel::reg::Key& key,
                              const std::string& path, Listing& out, bool& skipped,
                              const ListReads& reads = {});

}  // namespace tessel_reg
