// The fixture of the client API's tests: the module loaded into the fixture's host, a scratch
// key to bind Registry objects to, names in the tests' ANSI code page beside ASCII ones, and
// checks of a Result's Error.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/module_fixture.h"
#include "support/scratch_key.h"
#include "support/value_bytes.h"
#include "tessel/reg.h"

namespace win32_reg::test {

// Names and text with an exact form in code page 1252, in that form.
inline const std::string COUNTER = "Z\xe4hler";  // Zähler
inline const std::string SIZE_NAME =
    "Gr\xf6\xdf"
    "e";  // Größe
inline const std::string GREETING =
    "Gr\xfc\xdf"
    "e";                                        // Grüße
inline const std::string SUMMER = "\xe9t\xe9";  // été
// Text with characters that code page 1252 lacks.
inline const std::wstring FOREIGN = L"\u65e5\u672c \u0141\u00f3d\u017a";  // 日本 Łódź

// The UTF-8 and UTF-16 forms of a name in the ANSI code page, as the Win32 helpers take them.
std::string Utf8OfAnsi(std::string_view ansi);
std::wstring WideOfAnsi(std::string_view ansi);

// A Result's failure is exactly this status and Windows code.
template <class R>
::testing::AssertionResult FailsWith(const R& result, tessel::Status status, uint32_t winError) {
    const tessel::reg::Error expected{status, winError};
    if (result.ok()) {
        return ::testing::AssertionFailure() << "succeeded, expected " << expected.Message();
    }
    if (result.error().status != status || result.error().winError != winError) {
        return ::testing::AssertionFailure()
               << result.error().Message() << ", expected " << expected.Message();
    }
    return ::testing::AssertionSuccess();
}

template <class R>
::testing::AssertionResult Succeeded(const R& result) {
    if (!result.ok()) {
        return ::testing::AssertionFailure() << result.error().Message();
    }
    return ::testing::AssertionSuccess();
}

class ClientTest : public LoadedModuleTest {
  protected:
    // A Registry object on the scratch key, writable unless the options say otherwise; a
    // failure is a test failure and gives an empty Registry.
    tessel::reg::Registry OpenScratch(const tessel::reg::Options& options = {.readOnly = false});
    // The same on a path below the scratch key.
    tessel::reg::Registry OpenBelow(std::string_view path,
                                    const tessel::reg::Options& options = {.readOnly = false});
    // The value as RegQueryValueExW reads it; `name` in the ANSI code page.
    std::optional<StoredValue> Stored(std::string_view name) const;

    ScratchKey scratch_;
};

}  // namespace win32_reg::test
