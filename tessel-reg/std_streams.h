// Writing UTF-8 to the standard output and error: bytes as they are to a file or a pipe, and
// as UTF-16 to a console, which would otherwise read them in its own code page.
#pragma once

#include <string>
#include <string_view>

namespace tessel_reg {

// 0 when written, else the Windows error of the write that failed.
unsigned long WriteStdout(std::string_view utf8);
void WriteStderr(std::string_view utf8);

// Standard output written as a listing goes: lines are gathered and written when enough have
// come or some time has passed since the last write, so that a slow listing shows progress.
class StdoutStream {
  public:
    void Append(std::string_view utf8);
    // Writes what is gathered; the first failure stops every later write.
    void Flush();
    // The Windows error of the write that failed, 0 while none has.
    unsigned long error() const { return error_; }

  private:
    std::string pending_;
    unsigned long lastFlush_ = 0;  // GetTickCount
    unsigned long error_ = 0;
};

}  // namespace tessel_reg
