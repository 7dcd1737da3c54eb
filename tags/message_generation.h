// Queuing a message for its destination task (VXGenerateMessage): the rules that drop a
// change on its way back to its writer, the retarget messages, merging into an equal
// queued message and placement by insertion kind. Callers hold RuntimeLock.
//
//   CVoxMessage message = made_template;
//   GenerateMessage(message, sender_word);   // 1 queued, merged or handled; 0 refused
#pragma once

#include "tags/vox_message.h"

#include <cstdint>

// The sender word: bits 0-7 the writing task (-1 for none), bits 8-14 the task that
// started the change plus 1, bits 16-31 a connection number of the TCP tasks.
int GenerateMessage(const CVoxMessage& message, int sender);

// The first queued message equal to the probe (payload switch on, changed-field switch
// off) leaves its destination's queue; for 1434 every equal one.
void RemoveQueuedMessage(const CVoxMessage& probe);

// VXIsValidMsg: a destination in use, an id of 1024..2025 (bit 31 ignored for the
// "TCPServer" task).
bool IsValidMessage(const CVoxMessage* message);
// The same for a message whose destination's roles (TaskRoles) are known.
bool IsValidMessage(const CVoxMessage& message, uint32_t roles);
