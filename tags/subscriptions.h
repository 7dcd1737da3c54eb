// Tag-change subscriptions: VXPrepareEvent places a task's message template on every
// cell a reference depends on, retarget templates (1367) on pointer and index tags move
// it when they change, and FanOutTagChange (tag_write_seams.h) queues a copy of each
// template of a changed cell. Callers hold RuntimeLock.
//
//   PrepareEvent(1, var, message_template, 0);   // watch the element's value
#pragma once

#include "exports/types.h"
#include "tags/vox_message.h"

#include <cstdint>

// Subscribes (add 1) or unsubscribes (add 0) the template; always 1.
int PrepareEvent(int add, const CVar& var, const CVoxMessage& message_template, int type);
// The 1367 message of a watched pointer or index tag: moves the subscription of the
// record to the element the reference now denotes; always 1.
int RetargetSubscription(void* record, int destination, uint16_t parameter);
