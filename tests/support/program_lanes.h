// Lanes of child processes that run at the same time: each lane starts its programs one after
// another, every lane's first one at once, and the next of a lane as soon as its last ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace win32_reg::test {

struct Lane {
    // The arguments of the lane's run number `round` (0, 1, ...), or nullopt: the lane is done.
    std::function<std::optional<std::vector<std::wstring>>(int round)> next;
    // The lane starts runs only while a lane without this flag still runs: it works alongside
    // the others, however long they take.
    bool whileOthersRun = false;
};

struct LaneRun {
    std::vector<std::wstring> arguments;
    ProgramResult result;
};

// Runs every lane with `program` and waits for all of them; the runs of each lane, in order.
std::vector<std::vector<LaneRun>> RunLanes(const std::filesystem::path& program,
                                           const std::vector<Lane>& lanes);

}  // namespace win32_reg::test
