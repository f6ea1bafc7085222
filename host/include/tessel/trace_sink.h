// Where the host's trace function writes: each line is printed when its level is at or below
// the print level and handed to the host's observer, if one is attached (the tests' probe
// keeps them); the sink itself keeps no lines.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <optional>
#include <string>

#include "frame/host/object.h"

namespace tessel {

class HostObserver;

struct TraceLine {
    uint32_t level;
    Object object;  // the object the caller traced for, as passed
    std::string text;
};

class TraceSink {
  public:
    // Formats with FormatTrace, prints the line when its level is at or below the print level
    // and hands it to the observer. Returns 0 (ERR_BAD_PARAMETER for a null format).
    Status TraceV(Object object, uint32_t level, const char* format, va_list args);
    Status Trace(Object object, uint32_t level, const char* format, ...);

    // Lines with level <= print level go to stderr; nullopt prints nothing (the default).
    void SetPrintLevel(std::optional<uint32_t> level) { printLevel_ = level; }
    // Set with the host's (Host::SetObserver); null: the lines go nowhere else.
    void SetObserver(HostObserver* observer) { observer_ = observer; }

  private:
    std::optional<uint32_t> printLevel_;
    HostObserver* observer_ = nullptr;
};

}  // namespace tessel
