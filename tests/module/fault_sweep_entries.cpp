#include "fault_sweep_entries.h"

#include <vector>

#include "fault_sweep_shared.h"

namespace win32_reg::test {

std::vector<SweepEntry> NtEntries(tessel::Host& host) {
    const Tree layout = ReadLayout(host);
    std::vector<SweepEntry> entries;
    AddNavigation(entries, layout);
    AddReads(entries, layout);
    AddWrites(entries, layout);
    AddDeletions(entries);
    AddCopies(entries);
    AddRoots(entries, layout);
    AddNames(entries);
    return entries;
}

}  // namespace win32_reg::test
