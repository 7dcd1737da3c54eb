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

struct CVoxMessage {
    int16_t destination;   // task number 0..63 of the receiving task
    uint16_t sender;       // low 8 bits of the sender word; 255 for none or after a merge
    int32_t id;            // message id, 1024..2025
    uint16_t parameter;    // chosen by the maker of the message
    uint16_t reserved1;    // zero in made messages
    void* data;            // chosen by the maker; the value payload of id 1434
    int16_t insertion;     // where a new message goes in the queue (1, 2, 999, other)
    uint16_t reserved2;    // zero in made messages
    void* window;          // window of the receiving program, or null
    int32_t changed_field; // 0 for a value change, else the code of the changed field
    int32_t group_id;      // subscription group of the receiving task, 0 none
};

static_assert(std::is_trivial_v<CVoxMessage>, "CVoxMessage is a plain record");
static_assert(std::is_standard_layout_v<CVoxMessage>, "CVoxMessage is a plain record");
// The stride of CVoxMessage arrays at the exports on this platform.
static_assert(sizeof(CVoxMessage) == 48, "CVoxMessage has its natural 64-bit layout");
