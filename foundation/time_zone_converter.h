// CTimeZoneConverter converts FILETIME values between UTC and the local time of one
// time zone: the process's own zone (its default), UTC, or a zone of the system list
// named by its Windows name. Users make one on the stack for one call.
//
//   CTimeZoneConverter converter([](std::u16string_view error) { RuntimeTrace(error); });
//   if (converter.SelectZone(u"W. Europe Standard Time"))
//       converter.UtcToLocal(local, utc);
#pragma once

#include "exports/types.h"
#include "platform/system_time.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where a converter sends the text of a failed conversion (the runtime's tracer); an
// empty sink drops it.
using TimeZoneErrorSink = std::function<void(std::u16string_view)>;

class CTimeZoneConverter {
public:
    // Follows the process's zone (SelectZone of "").
    explicit CTimeZoneConverter(TimeZoneErrorSink error_sink = {});

    // Selects the zone of conversions: an empty name, or the current zone's standard
    // name (ignoring case), follows the process's zone; "utc" (any case) is UTC; any
    // other name is a zone of the system list (ignoring case), converted by its record.
    // False for a name the list lacks: the converter then follows the process's zone
    // with an empty zone name. Selecting the converter's own ZoneName() changes nothing.
    bool SelectZone(std::u16string_view name);
    // SelectZone of the index-th name of ListTimeZoneNames (from 0); false when the
    // list cannot be read or the index lies outside it.
    bool SelectZoneByIndex(int index);

    // Local time of the selected zone to UTC, and back. A zone named "UTC" (any case)
    // copies the time. On failure (a time or result outside the FILETIME range) `out`
    // is unchanged and the error sink receives the reason.
    void LocalToUtc(FILETIME& out, const FILETIME& time) const;
    void UtcToLocal(FILETIME& out, const FILETIME& time) const;
    void LocalToUtcInPlace(FILETIME& time) const;
    void UtcToLocalInPlace(FILETIME& time) const;

    // The selected zone's name: the current zone's standard name while the converter
    // follows the process's zone, else the name given to SelectZone.
    const std::u16string& ZoneName() const { return m_zoneName; }

private:
    void report_failure(const char16_t* operation) const;

    TimeZoneErrorSink m_errorSink;
    std::u16string m_zoneName;
    platform::TimeZoneInformation m_zoneInformation;
    bool m_explicitZone = false;
};

// Copies the standard name of the process's current zone, terminated, into `out` of
// 256 characters (the name has at most 31).
void GetCurrentZoneStandardName(char16_t* out);

// Appends the names of the system list of time zones in its order; false (nothing
// appended) when the zone database cannot be read.
bool ListTimeZoneNames(std::vector<std::u16string>& names);
