// Linked into every test program: what the interposer reports of its misuse is a test
// failure there.
#include <gtest/gtest.h>

#include "support/interposer.h"

namespace win32_reg::test {
namespace {

void AddFailure(const std::string& message) {
    ADD_FAILURE() << message;
}

const bool registered = [] {
    SetMisuseReporter(&AddFailure);
    return true;
}();

}  // namespace
}  // namespace win32_reg::test
