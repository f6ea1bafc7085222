#include "support/registry_shield.h"

#include <windows.h>

#include <string_view>

namespace win32_reg::test {

RegistryShield::RegistryShield(Interposer& interposer) : interposer_(interposer), before_(0) {
    for (std::string_view function : Interposer::RegistryFunctions()) {
        if (interposer_.Intercepts(function)) {
            interposer_.FailAll(function, ERROR_ACCESS_DENIED);
        }
    }
    before_ = Total();
}

RegistryShield::~RegistryShield() {
    for (std::string_view function : Interposer::RegistryFunctions()) {
        if (interposer_.Intercepts(function)) {
            interposer_.StopFailing(function);
        }
    }
}

uint64_t RegistryShield::Calls() const {
    return Total() - before_;
}

uint64_t RegistryShield::Total() const {
    uint64_t calls = 0;
    for (std::string_view function : Interposer::RegistryFunctions()) {
        calls += interposer_.Intercepts(function) ? interposer_.Calls(function) : 0;
    }
    return calls;
}

}  // namespace win32_reg::test
