// OpenKey: the key at a root path of any form a client may be given, on a Registry object of
// its own: a hive alone, or a key path longer than the module binds in one call.
#pragma once

#include <string_view>

#include "tessel/host.h"
#include "tessel/reg/key.h"
#include "tessel/reg/options.h"
#include "tessel/reg/registry.h"
#include "tessel/reg/result.h"

namespace tessel::reg {

// A Registry object and the key at the path: the object's root key, or a key below it that
// was opened (or created) a part of a long path at a time. The key is closed before its
// object.
struct OpenedKey {
    Registry registry;
    Key below;  // empty: the root key itself

    const Key& key() const { return below ? below : registry.Root(); }
};

// A new object with the options, for the key at rootPath:
// - a hive alone (HiveAlone) gives Registry::OpenHive's object, read-only (options that write
//   are refused with ERR_BAD_PARAMETER);
// - a key path below its hive longer than LONGEST_ROOT_KEY_PATH (IsLongKeyPath) binds the object
//   to as much of it as one call opens, cut at a backslash, and opens the rest below, in parts
//   as long, each from the last; a writable object creates what is missing, as it creates
//   its root. Options::clean empties the object's root key, not the key at the path, so it is
//   refused with such a path (ERR_BAD_PARAMETER) before any object is made;
// - any other path is Registry::Open's.
Result<OpenedKey> OpenKey(Host& host, std::string_view rootPath, const Options& options = {});

// The key path below its hive (after the hive name, which may follow a leading backslash;
// after a lone leading backslash, HKEY_LOCAL_MACHINE's) is longer than LONGEST_ROOT_KEY_PATH
// UTF-16 units, and can be cut into parts that long: no key name in it is longer.
bool IsLongKeyPath(std::string_view rootPath);

}  // namespace tessel::reg
