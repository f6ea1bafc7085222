/*
 * Turns the interposer's record of a copy into lists and counts that a test can compare, and
 * prepares the source and destination keys. The lists keep the order of the log, so they check the
 * sequence of calls as well as their number.
 */
#include "support/copy_fixture.h"

#include <gtest/gtest.h>

namespace win32_reg::test {

std::vector<std::string> Writes(const Interposer& interposer) {
    std::vector<std::string> writes;
    for (const CallRecord& call : interposer.Log()) {
        if (call.function == "RegSetValueExA" || call.function == "RegSetValueExW") {
            // ANSI and wide calls give the same text, so an expected list does not depend on the
            // form used.
            writes.push_back("set " + call.name);
        } else if (call.function == "RegCreateKeyExA") {
            writes.push_back("create " + call.name);
        }
    }
    return writes;
}

// Counts the same three functions as Writes. RegCreateKeyExA counts even when it merely opens a
// key that exists.
uint32_t WriteCalls(const Interposer& interposer) {
    return interposer.Calls("RegSetValueExA") + interposer.Calls("RegSetValueExW") +
           interposer.Calls("RegCreateKeyExA");
}

std::vector<std::string> RegistryCalls(const Interposer& interposer) {
    std::vector<std::string> calls;
    for (const CallRecord& call : interposer.Log()) {
        // ZwQueryKey does not match this prefix and stays out of the list.
        if (call.function.starts_with("Reg")) {
            calls.push_back(Describe(call));
        }
    }
    return calls;
}

void CopyTest::SetUp() {
    LoadedModuleTest::SetUp();
    if (HasFatalFailure()) {
        return;
    }
    source_ = CreateKey(scratch_.key(), "source");
    destination_ = CreateKey(scratch_.key(), "destination");
}

tessel::RegistryObject CopyTest::Bound(const std::string& path, bool writable) {
    return ReadyObject(host_, scratch_.RootText() + "\\" + path, writable);
}

}  // namespace win32_reg::test
