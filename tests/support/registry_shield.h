// For calls the module must refuse before it reaches the registry: while a RegistryShield
// lives, every registry function the module imports fails (ERROR_ACCESS_DENIED), so a module
// that calls the registry all the same writes, empties and deletes nothing, and Calls() tells
// how many registry calls it made.
#pragma once

#include <cstdint>

#include "support/interposer.h"

namespace win32_reg::test {

class RegistryShield {
  public:
    explicit RegistryShield(Interposer& interposer);
    ~RegistryShield();
    RegistryShield(const RegistryShield&) = delete;
    RegistryShield& operator=(const RegistryShield&) = delete;

    // Registry calls made since the shield went up.
    uint64_t Calls() const;

  private:
    uint64_t Total() const;

    Interposer& interposer_;
    uint64_t before_;
};

}  // namespace win32_reg::test
