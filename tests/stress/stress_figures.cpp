/*
 * Keeps one process-wide line of text in a function-local static, empty until SetFigures replaces
 * it.
 */
#include "stress/stress_figures.h"

namespace win32_reg::test::stress {

namespace {

std::string& Line() {
    static std::string line;
    return line;
}

}  // namespace

void SetFigures(std::string line) {
    Line() = std::move(line);
}

const std::string& Figures() {
    return Line();
}

}  // namespace win32_reg::test::stress
