// What the files of sweep entries share: names and texts that make the module take a heap
// block, caller buffers, bindings, the registry's exceptions of the tree walks, and the
// helpers of one group that another group's entries use too.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/fault_sweep.h"
#include "support/read_values.h"
#include "support/registry_tree.h"
#include "support/value_bytes.h"
#include "support/value_fixture.h"
#include "tessel/host.h"

namespace win32_reg::test {

// Names and texts that make the module take a heap block.
// A name of 60 characters: its wide form does not fit the 50 inline characters, and a sub-key
// of that name does not fit the tree walk's 50 inline bytes.
extern const std::string LONG_NAME;
// A value name of 300 characters: longer than Clean's 260 inline bytes and than the
// enumerators' own buffer.
extern const std::string LONGER_NAME;
// A value name of 259 characters, the longest a name size query takes: its 260 bytes grow a
// copy's name buffer.
extern const std::string COPY_NAME;
// 299 characters and the terminator: 600 bytes of wide text, above 512.
extern const std::u16string BIG_TEXT;
// 30 characters: their 9x ANSI buffer (five bytes a character) does not fit 100 bytes.
extern const std::u16string TEXT_30;

// A caller buffer: `size` bytes of FILL.
struct Filled {
    explicit Filled(size_t size) : bytes(size, FILL) {}
    char* data() { return reinterpret_cast<char*>(bytes.data()); }
    bool UntouchedFrom(size_t from) const {
        for (size_t i = from; i < bytes.size(); ++i) {
            if (bytes[i] != FILL) {
                return false;
            }
        }
        return true;
    }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes.data())); }
    Bytes bytes;
};

// After a failed read of text in ANSI form the caller's buffer holds none of it: untouched,
// or cleared as far as the first read of the value reached (the module clears what the ANSI
// read delivered when it refuses to hand it out).
bool HoldsNoText(const Filled& buffer, size_t firstRead);

std::function<void(SweepRun&)> BindTo(std::string path, Binding binding = {});
Binding Writable();

// The destination after a whole copy: what it held, with the copied keys and values over it.
Tree Merged(Tree destination, const Tree& copied);

Exception UserHiveFallsBack();
// The tree walk of a deletion, which names the sub-keys in UTF-16: "no more sub-keys" where
// the count said more ends the walk, and the key, which still has sub-keys, cannot go.
Exception WalkEndsEarly();
// The walks that empty a key read the entry at index 0 into a buffer that the count query
// sized: a longer name, as of an entry made since, is read again into a buffer for the
// longest name the registry holds.
Exception WalkRereadsALongerName();
// Text read in ANSI form is read again in UTF-16; a value that needs more than the UTF-16
// buffer holds is read once more into a buffer of the size the registry reports.
Exception ExactTextRereads();
// Closes of the keys a deletion walks: the key goes all the same.
Exception WalkedCloseIgnored();

// Reads.
Tree ReadLayout(tessel::Host& host);
// A read's size and type: on success the expected ones; after ERR_BUFFER_TOO_SMALL a size and
// the requested or the reported type; after any other failure size 0 and the requested type.
void CheckRead(tessel::Status status, uint32_t size, uint32_t type, uint32_t requested,
               uint32_t expectedSize, uint32_t expectedType);

// Writes: a value written by a call.
std::function<void(SweepRun&)> Stores(std::string path, std::string name, StoredValue value);

// Deletions.
void ExpectEmpty(SweepRun& run, const std::string& path);
SweepEntry Cleaning(std::string name, Binding binding, Tree layout);
SweepEntry BothViewsDeletion();

// Copies: what "dst" holds after a whole copy of the key at `from`.
std::function<void(SweepRun&)> CopiedFrom(const Tree& layout, const std::string& from);

// The groups of entries on the NT family, one file each.
void AddNavigation(std::vector<SweepEntry>& entries, const Tree& layout);
void AddReads(std::vector<SweepEntry>& entries, const Tree& layout);
void AddWrites(std::vector<SweepEntry>& entries, const Tree& layout);
void AddDeletions(std::vector<SweepEntry>& entries);
void AddCopies(std::vector<SweepEntry>& entries);
void AddRoots(std::vector<SweepEntry>& entries, const Tree& layout);
void AddNames(std::vector<SweepEntry>& entries);

}  // namespace win32_reg::test
