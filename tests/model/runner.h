// Runs a scenario against the module as shipped and against the model at once: after every
// call the status and the out-values must be what the model and the module's rules give, and
// at the end the whole tree read back with the wide API must equal the model's, with every key
// handle and host block given back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "model/scenario.h"
#include "support/interposer.h"
#include "tessel/host.h"
#include "tessel/testing/host_probe.h"

namespace win32_reg::test::model {

struct Outcome {
    bool failed = false;
    size_t call = 0;  // the failing call's index; calls.size() for the checks at the end
    std::string message;
    size_t callsMade = 0;
    // Calls whose status was compared with the model's; the others found their slot empty or
    // acted on a key that a deletion had removed, where the rules fix no answer.
    size_t callsChecked = 0;
};

// `keep` (empty: every call) says which calls run; the others are left out.
Outcome Run(tessel::Host& host, tessel::testing::HostProbe& probe, Interposer& interposer, HKEY top,
            const std::string& topPath, const Scenario& scenario,
            const std::vector<bool>& keep = {});

}  // namespace win32_reg::test::model
