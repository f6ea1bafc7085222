// Text in the running ANSI code page as the ANSI registry functions convert it, by the test
// program's own conversion. Without GoogleTest: the soak's workload names its values with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace win32_reg::test {

// The ANSI form of a wide text that the ANSI registry functions make: a best fit of the code
// page ("?" or a look-alike for a character it lacks).
std::string BestFitAnsi(std::wstring_view wide);
// The exact ANSI form of a wide text in the running code page, by the test program's own
// conversion; nullopt where there is none.
std::optional<std::string> AnsiOf(std::wstring_view wide);
// A text in the ANSI code page widened as the ANSI registry functions widen it.
std::wstring WideFromAnsi(std::string_view ansi);

}  // namespace win32_reg::test
