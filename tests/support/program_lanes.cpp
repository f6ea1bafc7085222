/*
 * Runs several lanes of child processes side by side, with at most one live child per lane. Each
 * child's arguments and process sit in `running` until a wait reports its end; its result then
 * goes to the lane's list in `runs`, and the lane is asked for its next arguments. The length of
 * that list is also the round number, so a result has to be stored before the next run is
 * requested.
 */
#include "support/program_lanes.h"

#include <windows.h>

#include <algorithm>

namespace win32_reg::test {

namespace {

struct Running {
    size_t lane;
    std::vector<std::wstring> arguments;
    StartedProgram program;
};

}  // namespace

std::vector<std::vector<LaneRun>> RunLanes(const std::filesystem::path& program,
                                           const std::vector<Lane>& lanes) {
    std::vector<std::vector<LaneRun>> runs(lanes.size());
    // `processes` is rebuilt from this in the same order before each wait, so the index the wait
    // returns fits both.
    std::vector<Running> running;
    // Starts the lane's next run; a run that does not start is recorded as it is.
    auto startNext = [&](size_t lane) {
        std::optional<std::vector<std::wstring>> arguments =
            lanes[lane].next(static_cast<int>(runs[lane].size()));
        while (arguments) {
            StartedProgram started = StartProgram(program, *arguments);
            if (started.started()) {
                running.push_back({lane, std::move(*arguments), std::move(started)});
                return;
            }
            runs[lane].push_back({std::move(*arguments), started.Wait()});
            arguments = lanes[lane].next(static_cast<int>(runs[lane].size()));
        }
    };
    auto othersRun = [&] {
        return std::any_of(running.begin(), running.end(),
                           [&](const Running& r) { return !lanes[r.lane].whileOthersRun; });
    };
    // These first starts skip the othersRun check, so a lane with whileOthersRun gets a first run
    // even when no other lane is there.
    for (size_t lane = 0; lane < lanes.size(); ++lane) {
        startNext(lane);
    }
    while (!running.empty()) {
        std::vector<HANDLE> processes;
        for (const Running& r : running) {
            processes.push_back(r.program.process());
        }
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(processes.size()),
                                                   processes.data(), FALSE, INFINITE);
        // WAIT_FAILED is 0xFFFFFFFF, so a failed wait gives an index far past the end.
        const size_t index = woken - WAIT_OBJECT_0;
        if (index >= running.size()) {
            // Not one of the processes: wait for each in turn.
            for (Running& r : running) {
                runs[r.lane].push_back({std::move(r.arguments), r.program.Wait()});
            }
            break;
        }
        Running ended = std::move(running[index]);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
        runs[ended.lane].push_back({std::move(ended.arguments), ended.program.Wait()});
        if (!lanes[ended.lane].whileOthersRun || othersRun()) {
            startNext(ended.lane);
        }
    }
    return runs;
}

}  // namespace win32_reg::test
