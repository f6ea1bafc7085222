// The codes a client of the API compares with: the module's statuses, the host's value type
// ids, and the registry's limits, each defined once in the host-module contract.
#pragma once

#include "frame/status.h"
#include "registry/interface.h"

namespace tessel::reg {

// Statuses (Error::status, Error::Name() gives the name).
using win32_reg::ERR_ACCESS_DENIED;
using win32_reg::ERR_BAD_PARAMETER;
using win32_reg::ERR_BUFFER_TOO_SMALL;
using win32_reg::ERR_INDEX_OUT_OF_RANGE;
using win32_reg::ERR_KEY_NOT_FOUND;
using win32_reg::ERR_KEY_NOT_OPEN;
using win32_reg::ERR_NO_MEMORY;
using win32_reg::ERR_NOT_IMPLEMENTED;
using win32_reg::ERR_READ_ONLY;
using win32_reg::ERR_ROOT_UNRESOLVED;
using win32_reg::ERR_TYPE_MISMATCH;
using win32_reg::ERR_UNEXPECTED;
using win32_reg::WARN_KEY_CREATED;
// A status below zero is a failure; warnings are not.
using win32_reg::Failed;

// The host's value type ids that reads report and writes take (value_type::U32,
// value_type::WideText, ...; Value::typeId).
namespace value_type = win32_reg::value_type;

// The longest name the module reads into its own buffers (PROP_MAX_NAME_LEN's default).
using win32_reg::MAX_NAME_LEN;
// The registry nests keys at most this many levels deep: a walk that goes further may be
// following a link back into its own tree, so every walk of a client should stop there.
using win32_reg::MAX_KEY_DEPTH;

}  // namespace tessel::reg
