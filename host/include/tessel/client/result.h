// A status with the value it came with.
#pragma once

#include "frame/host/object.h"

namespace tessel {

// value is meaningful when ok(); use as auto [status, value] = ...
template <class T>
struct Result {
    Status status;
    T value;

    bool ok() const { return status >= 0; }
};

}  // namespace tessel
