// The model-based random test: seeded trees and call sequences over two objects, each call
// checked against the model and the module's rules. A failure prints its seed and a shortened
// sequence; WIN32_REG_MODEL_REPLAY="SEED:I,J,K" replays those calls of that seed's sequence
// (all of them without the list). WIN32_REG_MODEL_SEED and WIN32_REG_MODEL_SECONDS turn the
// fixed budget into a campaign: seeds from SEED on until the seconds are spent;
// WIN32_REG_MODEL_SEQUENCES sets the budget.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "model/runner.h"
#include "model/scenario.h"
#include "support/module_fixture.h"
#include "support/scratch_key.h"

namespace win32_reg::test::model {

namespace {

// The budget of a test run: this many sequences from seed 1 on.
constexpr uint64_t CI_SEQUENCES = 600;
constexpr size_t CALLS_PER_SEQUENCE = 80;
// At most this many runs go into shortening one failure.
constexpr int SHRINK_RUNS = 400;

class ModelTest : public LoadedModuleTest {
  protected:
    Outcome RunScenario(const Scenario& scenario, const std::vector<bool>& keep = {}) {
        return model::Run(host_, probe_, *interposer_, top_.key(), top_.path(), scenario, keep);
    }

    // Drops calls while the run still fails: halves, then ever smaller chunks.
    std::vector<bool> Shrink(const Scenario& scenario, const Outcome& failure, Outcome& last) {
        std::vector<bool> keep(scenario.calls.size(), false);
        for (size_t i = 0; i < scenario.calls.size() && i <= failure.call; ++i) {
            keep[i] = true;
        }
        last = failure;
        int runs = 0;
        for (size_t chunk = scenario.calls.size() / 2; chunk >= 1 && runs < SHRINK_RUNS;
             chunk /= 2) {
            for (size_t start = 0; start < keep.size() && runs < SHRINK_RUNS; start += chunk) {
                std::vector<bool> trial = keep;
                bool dropped = false;
                for (size_t i = start; i < start + chunk && i < trial.size(); ++i) {
                    dropped = dropped || trial[i];
                    trial[i] = false;
                }
                if (!dropped) {
                    continue;
                }
                ++runs;
                const Outcome outcome = RunScenario(scenario, trial);
                // The same call must fail (or the checks at the end), not any other.
                if (outcome.failed && outcome.call == failure.call) {
                    keep = trial;
                    last = outcome;
                }
            }
        }
        return keep;
    }

    // Runs one seed; a failure is shortened and reported with what replays it.
    Outcome RunSeed(uint64_t seed, size_t& calls, size_t& checked) {
        const Scenario scenario = Generate(seed, CALLS_PER_SEQUENCE);
        const Outcome outcome = RunScenario(scenario);
        calls += outcome.callsMade;
        checked += outcome.callsChecked;
        if (!outcome.failed) {
            return outcome;
        }
        Outcome last;
        const std::vector<bool> keep = Shrink(scenario, outcome, last);
        std::ostringstream report;
        report << "seed " << seed << " fails at call " << outcome.call << ": " << outcome.message
               << "\nshortened to:\n";
        std::string indexes;
        for (size_t i = 0; i < keep.size(); ++i) {
            if (keep[i]) {
                report << "  [" << i << "] " << Describe(scenario.calls[i]) << "\n";
                indexes += (indexes.empty() ? "" : ",") + std::to_string(i);
            }
        }
        report << "which fails with: " << last.message << "\nreplay: WIN32_REG_MODEL_REPLAY=\""
               << seed << ":" << indexes
               << "\" scripts/wine-run build/bin/model_tests.exe --gtest_filter=ModelTest.Replay";
        ADD_FAILURE() << report.str();
        return outcome;
    }

    ScratchKey top_;
};

uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

TEST_F(ModelTest, SeededSequencesAgreeWithTheModel) {
    const uint64_t first = EnvironmentNumber("WIN32_REG_MODEL_SEED", 1);
    const uint64_t seconds = EnvironmentNumber("WIN32_REG_MODEL_SECONDS", 0);
    const uint64_t budget = EnvironmentNumber("WIN32_REG_MODEL_SEQUENCES", CI_SEQUENCES);
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    size_t calls = 0;
    size_t checked = 0;
    uint64_t sequences = 0;
    uint64_t failures = 0;
    for (uint64_t seed = first;; ++seed) {
        if (seconds == 0 ? sequences == budget : elapsed() >= static_cast<double>(seconds)) {
            break;
        }
        failures += RunSeed(seed, calls, checked).failed ? 1 : 0;
        ++sequences;
        if (failures >= 3) {
            break;  // enough to work on
        }
    }
    std::printf(
        "model: code page %u, %llu sequences of %zu calls, %zu calls made (%zu checked against the "
        "model), seeds %llu to %llu, %llu failed, %.0f s\n",
        GetACP(), static_cast<unsigned long long>(sequences), CALLS_PER_SEQUENCE, calls, checked,
        static_cast<unsigned long long>(first),
        static_cast<unsigned long long>(first + sequences - 1),
        static_cast<unsigned long long>(failures), elapsed());
}

TEST_F(ModelTest, Replay) {
    const char* text = std::getenv("WIN32_REG_MODEL_REPLAY");
    if (text == nullptr || *text == '\0') {
        GTEST_SKIP() << "WIN32_REG_MODEL_REPLAY=\"SEED:I,J,...\" names what to replay";
    }
    const std::string spec(text);
    const uint64_t seed = std::strtoull(spec.c_str(), nullptr, 10);
    const Scenario scenario = Generate(seed, CALLS_PER_SEQUENCE);
    std::vector<bool> keep;
    const size_t colon = spec.find(':');
    if (colon != std::string::npos) {
        keep.assign(scenario.calls.size(), false);
        std::istringstream list(spec.substr(colon + 1));
        std::string item;
        while (std::getline(list, item, ',')) {
            const size_t index = std::strtoull(item.c_str(), nullptr, 10);
            if (index < keep.size()) {
                keep[index] = true;
                std::printf("  [%zu] %s\n", index, Describe(scenario.calls[index]).c_str());
            }
        }
    }
    const Outcome outcome = RunScenario(scenario, keep);
    EXPECT_FALSE(outcome.failed) << "call " << outcome.call << ": " << outcome.message;
}

}  // namespace

}  // namespace win32_reg::test::model
