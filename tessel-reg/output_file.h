// Files the program writes (export FILE): written whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tessel_reg {

// Whether something (a file or a folder) has this path.
bool PathExists(std::wstring_view file);

// The bytes into a new file beside `file`, which is then moved onto it: a failed write leaves
// an existing file as it was. replace: an existing file is replaced; otherwise the move fails
// when one has appeared meanwhile. 0, or the Windows error of the step that failed.
uint32_t WriteWholeFile(std::wstring_view file, std::span<const std::byte> bytes, bool replace);

}  // namespace tessel_reg
