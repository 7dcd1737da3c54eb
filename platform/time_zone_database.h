// The process's time zone and the system list of time zones, answered from the
// system's IANA zone database. Local time follows the process's zone as the C library
// sees it (TZ, else /etc/localtime); zones are named by their Windows names
// (platform/windows_time_zones.h), and a zone's record of biases and daylight rule is
// computed from its IANA zone.
//
//   platform::TimeZoneInformation berlin;
//   platform::windows_zone_information(u"W. Europe Standard Time", berlin);   // bias -60
#pragma once

#include "platform/system_time.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The offset of the process's zone at a UTC instant (seconds since 1970); false when
// the instant cannot be broken down. Repeated calls are served from a per-thread cache
// of the period in which the offset holds, renewed when TZ changes.
bool local_zone_offset(int64_t utc_seconds, ZoneOffset& offset);

// UTC to the local time of the process's zone and back; false (out unchanged, errno
// EINVAL or EOVERFLOW) when the time or the result lies outside the counts below 2^63.
// Repeated and skipped local times resolve as in system_time.h: the earlier instant,
// and a skipped time moves forward by the size of the change.
bool local_zone_utc_to_local(FILETIME utc, FILETIME& local);
bool local_zone_local_to_utc(FILETIME local, FILETIME& utc);

// The IANA name of the process's zone ("Europe/Berlin"), empty when TZ holds a rule
// text of its own ("CET-1CEST,M3.5.0,M10.5.0/3") or names no zone of the database.
std::string local_zone_iana_name();
// The standard name of the process's zone: the Windows name of its IANA zone when the
// table has one, else the C library's name of its standard time ("CET"); at most 31
// characters.
std::u16string local_zone_standard_name();
// The record of the process's zone: its standard name, and the biases and rule of its
// IANA zone for the current year (the bias alone, no rule, for a zone outside the
// database).
TimeZoneInformation local_zone_information();

// The Windows names of the zones whose IANA zone the database holds, in the system's
// listing order (by name, ignoring case); false when the database cannot be read.
bool time_zone_names(std::vector<std::u16string>& names);

// The record of a Windows zone (name compared ignoring case) with the rule in force in
// `year` (0: the current year; the database's dates end in 2037, so later years take
// the rule of 2037): the bias of its standard time, the daylight bias and the two
// change dates in rule form when the zone changes to daylight time and back in that
// year, the Windows name as standard name and its "Daylight" form as daylight name.
// False when the name is not a Windows zone or the database lacks its zone.
bool windows_zone_information(std::u16string_view windows_name, TimeZoneInformation& out,
                              int year = 0);

} // namespace platform
