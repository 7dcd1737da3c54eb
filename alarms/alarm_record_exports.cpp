// The AL exports over one caller's alarm record: its state and the time of its latest
// event. They take no lock.
#include "alarms/alarm_item.h"

#include "exports/al.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"

namespace {

// A time of 0 stands for an event that has not happened.
bool is_set(FILETIME time) {
    return platform::filetime_to_u64(time) != 0;
}

} // namespace

// 0 for a null record or one that needs no acknowledgement. Otherwise 2 is unacknowledged and 1
// acknowledged while NormTime is unset; once it is set, 3 is unacknowledged and 4 acknowledged.
extern "C" VX_EXPORT int ALGetAlarmState(const CAlarmItem* item) {
    return run_guarded(u"ALGetAlarmState", 0, [item] {
        if (item == nullptr || item->Flags.AckRequired == 0)
            return 0;
        const bool acknowledged = item->Flags.Acknowledged != 0;
        if (!is_set(item->NormTime))
            return acknowledged ? 1 : 2;
        return acknowledged ? 4 : 3;
    });
}

// The result points into the caller's record and lives only as long as it does. `kind` gets 0 for
// the start, 1 for the acknowledgement, 2 for the return to normal.
extern "C" VX_EXPORT FILETIME* ALGetEventTimeFromItem(CAlarmItem* item, int* kind) {
    return run_guarded(
        u"ALGetEventTimeFromItem", static_cast<FILETIME*>(nullptr), [item, kind]() -> FILETIME* {
            if (item == nullptr)
                return nullptr;
            int found = 0;
            FILETIME* time = &item->StartTime;
            const bool acknowledged = is_set(item->AckTime);
            const bool normal = is_set(item->NormTime);
            // A tie goes to the acknowledgement: with both times at 500 the kind is 1, with
            // NormTime at 600 it is 2.
            if (acknowledged && (!normal || platform::filetime_to_u64(item->NormTime) <=
                                                platform::filetime_to_u64(item->AckTime))) {
                found = 1;
                time = &item->AckTime;
            } else if (normal) {
                found = 2;
                time = &item->NormTime;
            }
            if (kind != nullptr)
                *kind = found;
            return time;
        });
}
