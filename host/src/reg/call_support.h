// What every call of the client API does before and after the module: names as C strings,
// failures as Errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tessel/client/registry_object.h"
#include "tessel/reg/error.h"

namespace tessel::reg {

// text as the module takes it, zero-terminated; nullopt when it holds a zero character, which
// would end it early and name something else.
std::optional<std::string> CText(std::string_view text);

// A refusal of the API's own, before or without a registry call.
Error Refused(Status status);
// A failed call on object: the status and the object's PROP_LAST_WIN_ERROR.
Error ErrorOf(const RegistryObject& object, Status status);
// The same for a value call on a key the caller holds: ERR_KEY_NOT_FOUND is the value's.
Error ValueErrorOf(const RegistryObject& object, Status status);

}  // namespace tessel::reg
