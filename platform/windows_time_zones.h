// The Windows time-zone names and the IANA zone that stands for each: the system list
// of time zones that applications know by their Windows names, answered from the
// system's IANA zone database.
//
//   const platform::WindowsTimeZone* zone =
//       platform::find_windows_time_zone(u"w. europe standard time");   // "Europe/Berlin"
#pragma once

#include <span>
#include <string_view>

namespace platform {

struct WindowsTimeZone {
    const char16_t* windows_name; // the name of the zone's key in the Windows zone list
    const char* iana_name;        // the zone of the IANA database for it
};

// Every Windows zone name with its IANA zone (the usual world-wide correspondence), in
// the order of the zones' offsets from UTC.
std::span<const WindowsTimeZone> windows_time_zones();

// The table's entry of a Windows zone name (compared ignoring case); null when the name
// is not a Windows zone.
const WindowsTimeZone* find_windows_time_zone(std::u16string_view windows_name);

// The Windows zone whose IANA zone is `iana_name` (exactly); the first of the table when
// several share it (a replaced zone comes after its replacement); null when none does.
const char16_t* windows_zone_of_iana_zone(std::string_view iana_name);

} // namespace platform
