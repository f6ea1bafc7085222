// Text compared without regard to letter case, as the registry compares names.
#pragma once

#include <string>
#include <string_view>

namespace tessel_reg {

// Each UTF-16 unit in its simple capital form (the file-system casing of the invariant
// locale, which the registry's own name comparison uses): é and É, д and Д fold alike; a
// letter without a one-unit capital, such as ß, stays itself.
std::wstring FoldCase(std::wstring_view text);

}  // namespace tessel_reg
