// The fixture of the bad-input sweeps: a loaded module (on the NT family unless a test asks
// for the 9x family or a WOW64 process), two ready writable objects on
// sub-keys of a scratch key, and keys of the test's own on both sides.
//
//   <scratch>\Src               the source object's root: value Inner = "root"
//   <scratch>\Src\Sub           value Inner = "sub"; foreign_ is the test's handle to it
//   <scratch>\Src\Sub\Deeper    empty
//   <scratch>\Dst               the destination object's root
//   <scratch>\Dst\Foreign       foreignDestination_ is the test's handle to it
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "support/bad_input.h"
#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "tessel/client/registry_object.h"

namespace win32_reg::test {

// What the module finds at load.
enum class Family { Nt, NineX, Wow64 };

// The three families as test parameters, and each one's name in the test names.
inline auto AllFamilies() {
    return ::testing::Values(Family::Nt, Family::NineX, Family::Wow64);
}
std::string FamilyName(const ::testing::TestParamInfo<Family>& info);

class BadInputTest : public ModuleTest {
  protected:
    explicit BadInputTest(Family family = Family::Nt) : family_(family) {}

    void SetUp() override;
    void TearDown() override;

    // Runs one case between the checks of CaseBalance, with `what` in every failure message.
    void RunCase(const std::string& what, const std::function<void()>& body,
                 size_t expectedHandleErrors = 0);

    // A writable object on `<scratch>\path`, made ready.
    tessel::RegistryObject ReadyOn(const std::string& path, bool writable = true);
    // An object created and left unready: no root key.
    tessel::RegistryObject Unready();

    uint32_t LastError(const tessel::RegistryObject& registry) const {
        return registry.LastWinError().value;
    }
    // Opens <scratch>\path with the test's own call; the test closes it.
    HKEY OpenOwn(const std::string& path) const;

    const Family family_;
    size_t casesAtStart_ = 0;
    ScratchKey scratch_;
    HKEY src_ = nullptr;                  // the test's handle to Src
    HKEY dst_ = nullptr;                  // the test's handle to Dst
    HKEY foreign_ = nullptr;              // the test's handle to Src\Sub
    HKEY foreignDestination_ = nullptr;   // the test's handle to Dst\Foreign
    tessel::RegistryObject registry_;     // writable, on Src
    tessel::RegistryObject destination_;  // writable, on Dst
};

// A REG_SZ value of the test's own, read with RegQueryValueExA; nullopt when it is missing
// or of another type.
std::optional<std::string> TextValue(HKEY key, const std::string& name);
// A REG_DWORD value read with RegQueryValueExA; nullopt when it is missing or of another type.
std::optional<uint32_t> DwordValue(HKEY key, const std::string& name);
// True when the key holds a value of that name.
bool HasValue(HKEY key, const std::string& name);
void SetText(HKEY key, const std::string& name, const std::string& text);

}  // namespace win32_reg::test
