// CVoxMessage: the message record that tasks and host programs exchange through the
// task queues. A plain record without constructor, copied by value; it holds pointers,
// so it takes its natural 64-bit layout and arrays of it have a stride of
// sizeof(CVoxMessage).
//
//   CVoxMessage* message = VXMallocMessage();   // raw pool memory: fill every field
//   *message = CVoxMessage{};                   // or start from zeros
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <type_traits>

// The record itself is in exports/types.h, where host programs see its layout.

static_assert(std::is_trivial_v<CVoxMessage>, "CVoxMessage is a plain record");
static_assert(std::is_standard_layout_v<CVoxMessage>, "CVoxMessage is a plain record");
// The stride of CVoxMessage arrays at the exports on this platform.
static_assert(sizeof(CVoxMessage) == 48, "CVoxMessage has its natural 64-bit layout");
