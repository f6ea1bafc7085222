// The run's figures, printed after GoogleTest's summary as the program's last line.
#pragma once

#include <string>

namespace win32_reg::test::stress {

void SetFigures(std::string line);
const std::string& Figures();

}  // namespace win32_reg::test::stress
