// Writing UTF-8 to the standard output and error: bytes as they are to a file or a pipe, and
// as UTF-16 to a console, which would otherwise read them in its own code page.
#pragma once

#include <string_view>

namespace tessel_reg {

void WriteStdout(std::string_view utf8);
void WriteStderr(std::string_view utf8);

}  // namespace tessel_reg
