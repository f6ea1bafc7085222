// Marks in Wine's trace of wineserver requests (WINEDEBUG=+server) around the operations of
// the counting pass, so that scripts/bench-requests can count each form's requests: a named
// event "bench-mark begin|end <side> <repetitions> <operation> | <size>" is created before
// and after them, and both are closed once the end is marked.
#pragma once

#include <windows.h>

#include "bench/harness.h"

namespace win32_reg::bench {

class TraceMark {
  public:
    // Marks the beginning; the end is marked by End() (or by the destructor, if not yet).
    TraceMark(const Case& c, Side side);
    ~TraceMark();
    TraceMark(const TraceMark&) = delete;
    TraceMark& operator=(const TraceMark&) = delete;

    void End();

  private:
    const Case& case_;
    Side side_;
    HANDLE begin_ = nullptr;
    HANDLE end_ = nullptr;
};

}  // namespace win32_reg::bench
