// CMathValue, the value record of the expression engine, is defined in exports/types.h
// because hosts and the script libraries read and fill it; this checks its layout.
//
//   CMathValue* value = VXMallocMathValue();
//   value->type = 2; value->payload.real = 1.5; value->quality = 192;
#pragma once

#include "exports/types.h"

#include <type_traits>

static_assert(sizeof(CMathValue) == 2088, "CMathValue is 2088 bytes");
static_assert(std::is_trivial_v<CMathValue>, "CMathValue is a plain record");
