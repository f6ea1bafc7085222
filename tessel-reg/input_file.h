// Files the program reads whole: set --data-file and import FILE; "-" is the standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessel_reg {

// Every byte of the file; nullopt with the Windows error when it cannot be read.
std::optional<std::vector<std::byte>> ReadInput(std::wstring_view file, uint32_t& winError);

// The file as messages name it: the path as given (UTF-8), or "stdin" for "-".
std::string InputName(std::wstring_view file);

}  // namespace tessel_reg
