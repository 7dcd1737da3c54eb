// The AL family: the alarm list, alarm groups and alarm records.
//
//   int count = ALGetListAlarmSize();
//   while (count > 0) ALRemoveAlarmItem(--count);
#ifndef VOXTANE_EXPORTS_AL_H
#define VOXTANE_EXPORTS_AL_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
struct CAlarmGroup;
#else
typedef struct CAlarmGroup CAlarmGroup;
#endif

// Gives the record the defaults of a new group; null does nothing.
VX_EXPORT void ALInitAlarmGroup(struct CAlarmGroup* group);
VX_EXPORT int ALGetListAlarmSize(void);
// Removes the item at the index; an index outside the list is traced and ignored.
VX_EXPORT void ALRemoveAlarmItem(int index);
VX_EXPORT void ALRemoveAllOPCAlarmEvent(void);
// The name of an alarm type bit (1 "HiHi" .. 64 "Deviation-"), empty for any other value;
// `size` counts the terminator. Returns the buffer.
VX_EXPORT char16_t* ALGetTypeName(int type, char16_t* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
