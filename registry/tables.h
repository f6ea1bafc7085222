// The three tables of the Registry interface, handed to the host at registration.
#pragma once

#include "frame/host/tables.h"

namespace win32_reg {

extern const tessel::LifecycleFn lifecycleTable[];
extern const tessel::AnyFn methodTable[];
extern const tessel::PropertyRow propertyTable[];

}  // namespace win32_reg
