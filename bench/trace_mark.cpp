#include "bench/trace_mark.h"

#include <string>

namespace win32_reg::bench {
namespace {

// The operation's and size's names are ASCII, and a kernel object's name takes no backslash.
HANDLE Mark(const char* what, const Case& c, Side side) {
    std::string text = std::string("bench-mark ") + what + " " + SideName(side) + " " +
                       std::to_string(c.repetitions) + " " + c.operation + " | " + c.size;
    for (char& ch : text) {
        if (ch == '\\') {
            ch = '/';
        }
    }
    return CreateEventA(nullptr, TRUE, FALSE, text.c_str());
}

}  // namespace

TraceMark::TraceMark(const Case& c, Side side)
    : case_(c), side_(side), begin_(Mark("begin", c, side)) {}

void TraceMark::End() {
    if (end_ == nullptr) {
        end_ = Mark("end", case_, side_);
    }
}

TraceMark::~TraceMark() {
    End();
    if (end_ != nullptr) {
        CloseHandle(end_);
    }
    if (begin_ != nullptr) {
        CloseHandle(begin_);
    }
}

}  // namespace win32_reg::bench
