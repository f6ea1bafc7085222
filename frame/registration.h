#pragma once

#include "frame/status.h"

namespace win32_reg {

// Hands the Registry interface's tables to the host.
Status RegisterRegistryInterface(tessel::Object root);

}  // namespace win32_reg
