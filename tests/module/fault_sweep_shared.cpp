#include "fault_sweep_shared.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "frame/host/system.h"
#include "support/wide_names.h"
#include "frame/status.h"
#include "registry/interface.h"
#include "support/machine_key.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

using Answer = Exception::Answer;

// Names and texts that make the module take a heap block.
// A name of 60 characters: its wide form does not fit the 50 inline characters, and a sub-key
// of that name does not fit the tree walk's 50 inline bytes.
const std::string LONG_NAME = "long_" + Letters(55);
// A value name of 300 characters: longer than Clean's 260 inline bytes and than the
// enumerators' own buffer.
const std::string LONGER_NAME = "a" + Letters(299);
// A value name of 259 characters, the longest a name size query takes: its 260 bytes grow a
// copy's name buffer.
const std::string COPY_NAME = "c" + Letters(258);
// 299 characters and the terminator: 600 bytes of wide text, above 512.
const std::u16string BIG_TEXT = Wide(Letters(299));
// 30 characters: their 9x ANSI buffer (five bytes a character) does not fit 100 bytes.
const std::u16string TEXT_30 = Wide(Letters(30));

// After a failed read of text in ANSI form the caller's buffer holds none of it: untouched,
// or cleared as far as the first read of the value reached (the module clears what the ANSI
// read delivered when it refuses to hand it out).
bool HoldsNoText(const Filled& buffer, size_t firstRead) {
    if (buffer.UntouchedFrom(0)) {
        return true;
    }
    for (size_t i = 0; i < firstRead && i < buffer.bytes.size(); ++i) {
        if (buffer.bytes[i] != 0) {
            return false;
        }
    }
    return buffer.UntouchedFrom(firstRead);
}

std::function<void(SweepRun&)> BindTo(std::string path, Binding binding) {
    return [path = std::move(path), binding](SweepRun& run) { run.Bind(path, binding); };
}

Binding Writable() {
    return {.writable = true};
}

// The destination after a whole copy: what it held, with the copied keys and values over it.
Tree Merged(Tree destination, const Tree& copied) {
    for (const auto& [path, values] : copied) {
        for (const auto& [name, value] : values) {
            destination[path][name] = value;
        }
        destination.try_emplace(path);
    }
    return destination;
}

Exception UserHiveFallsBack() {
    return {.functions = {"RegOpenKeyExA"},
            .from = 1,
            .to = 1,
            .answer = Answer::AsWithout,
            .why = "the user's hive cannot be opened: the path counts from HKEY_CURRENT_USER"};
}

// The tree walk of a deletion, which names the sub-keys in UTF-16: "no more sub-keys" where
// the count said more ends the walk, and the key, which still has sub-keys, cannot go.
Exception WalkEndsEarly() {
    return {.functions = {"RegEnumKeyExW"},
            .codes = {ERROR_NO_MORE_ITEMS},
            .key = Exception::OnKey::NotRoot,
            .answer = Answer::Gives,
            .status = ERR_ACCESS_DENIED,
            .lastError = ERROR_ACCESS_DENIED,
            .why = "fewer sub-keys than counted end the walk; the key that keeps them cannot go"};
}

// The walks that empty a key read the entry at index 0 into a buffer that the count query
// sized: a longer name, as of an entry made since, is read again into a buffer for the
// longest name the registry holds.
Exception WalkRereadsALongerName() {
    return {.functions = {"RegEnumKeyExW", "RegEnumValueW", "RegEnumKeyExA", "RegEnumValueA"},
            .codes = {ERROR_MORE_DATA},
            .answer = Answer::AsWithout,
            .why =
                "a name longer than the walk's buffer is read again into a buffer for the "
                "longest name"};
}

// Text read in ANSI form is read again in UTF-16; a value that needs more than the UTF-16
// buffer holds is read once more into a buffer of the size the registry reports.
Exception ExactTextRereads() {
    return {.functions = {"RegQueryValueExW"},
            .codes = {ERROR_MORE_DATA},
            .answer = Answer::AsWithout,
            .why =
                "the UTF-16 read of text read in ANSI form asks for more: it is read again "
                "into a buffer of the size the registry reports"};
}

// Closes of the keys a deletion walks: the key goes all the same.
Exception WalkedCloseIgnored() {
    return CloseIgnored("a walked key's close is not the deletion's result");
}

}  // namespace win32_reg::test
