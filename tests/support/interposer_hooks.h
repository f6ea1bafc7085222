// The wrappers behind Interposer: one per interposed function, with the real signature.
#pragma once

#include <span>
#include <string_view>

namespace win32_reg::test::detail {

struct HookedFunction {
    std::string_view name;
    const void* wrapper;
    // Keeps the function that the wrapper forwards to.
    void (*setOriginal)(void* original);
    bool canFail;
    // Not imported: GetProcAddress hands the wrapper out in place of the procedure.
    bool standIn;
};

std::span<const HookedFunction> HookedFunctions();

}  // namespace win32_reg::test::detail
