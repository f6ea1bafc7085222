// The client API of the registry module: Registry objects, their keys, typed values, names.
#pragma once

#include "tessel/reg/codes.h"
#include "tessel/reg/error.h"
#include "tessel/reg/hives.h"
#include "tessel/reg/key.h"
#include "tessel/reg/names.h"
#include "tessel/reg/opened_key.h"
#include "tessel/reg/options.h"
#include "tessel/reg/registry.h"
#include "tessel/reg/result.h"
#include "tessel/reg/value.h"
