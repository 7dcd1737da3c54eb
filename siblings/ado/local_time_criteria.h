// The trend tables' readers and their expiry give the times of their criteria as local
// times of the machine's zone, while the tables hold UTC. This turns such a criterion time
// into the UTC instant the comparison needs. A local time of the repeated hour of an
// autumn change names two instants: a lower bound (greater, greater or equal) takes the
// earlier and an upper bound (less, less or equal) the later, so that a range over local
// times keeps every row of both passes; an equality takes the earlier, as every other
// local time of the runtime does. A skipped local time takes the offset in force before
// the change.
//
//   FILETIME utc = local_criterion_time_to_utc(local, hvado_less_or_equal);
#pragma once

#include "platform/database_library_forms.h"

// The UTC instant of `local` for a comparison of `code`; a time that cannot be converted
// (beyond the range of FILETIME counts) is left as it is.
FILETIME local_criterion_time_to_utc(FILETIME local, int32_t code);
