#include "text_case.h"

#include <windows.h>

namespace tessel_reg {

std::wstring FoldCase(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    // Without LCMAP_LINGUISTIC_CASING the mapping is one unit for one unit.
    std::wstring folded(text.size(), L'\0');
    const int length = static_cast<int>(text.size());
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, folded.data(),
                      length, nullptr, nullptr, 0) != length) {
        return std::wstring(text);
    }
    return folded;
}

}  // namespace tessel_reg
