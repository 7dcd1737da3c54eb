// The process's time zone and the zone list over the system's IANA database, read
// through the date library (date/tz.h, built to read /usr/share/zoneinfo).
//
// The C library is the authority for the process's local time: it understands every
// form of TZ and continues a zone's rule beyond the last change its file lists. The
// database only makes that fast: it says in which period of a zone an instant lies, so
// the period's offset is cached and served without a call into the C library until an
// instant falls outside it. A period is cached only when the C library agrees with it
// and the database knows where it ends (the database's dates stop in 2037; beyond, each
// call asks the C library).

#include "platform/time_zone_database.h"

#include "platform/text.h"
#include "platform/windows_time_zones.h"

#include <date/tz.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace platform {
namespace {

constexpr std::string_view zone_folder = "/usr/share/zoneinfo/";
// The database marks the first and the last period of a zone with begin and end dates
// tens of thousands of years away; dates beyond these are taken as "open".
constexpr int64_t open_begin_before = -62'135'596'800; // 0001-01-01
constexpr int64_t open_end_after = 253'402'300'800;    // 10000-01-01
constexpr int last_listed_year = 2037;
constexpr size_t zone_name_limit = 31;

// The zone of /etc/localtime, looked up once: like the C library, which reads the file
// when it first needs it, the process keeps the system's zone it started with.
const date::time_zone* system_zone() {
    static const date::time_zone* const zone = []() -> const date::time_zone* {
        try {
            return date::current_zone();
        } catch (...) {
            return nullptr;
        }
    }();
    return zone;
}

// The database zone that TZ (or, without TZ, /etc/localtime) names; null when there is
// none, and the C library alone knows the zone.
const date::time_zone* zone_named_by_tz(const char* tz) {
    try {
        if (tz == nullptr)
            return system_zone();
        std::string_view name = tz;
        if (!name.empty() && name.front() == ':')
            name.remove_prefix(1);
        if (name.empty())
            return date::locate_zone("Etc/UTC");
        if (name.front() == '/') {
            if (name.substr(0, zone_folder.size()) != zone_folder)
                return nullptr;
            name.remove_prefix(zone_folder.size());
        }
        return date::locate_zone(name);
    } catch (...) {
        return nullptr;
    }
}

// The C library's offset at an instant.
bool library_offset(int64_t utc_seconds, ZoneOffset& offset) {
    const time_t instant = static_cast<time_t>(utc_seconds);
    tm local{};
    if (localtime_r(&instant, &local) == nullptr)
        return false;
    offset = ZoneOffset{static_cast<int32_t>(local.tm_gmtoff), local.tm_isdst > 0};
    return true;
}

// The per-thread cache of the process zone's current period. `tz_value` and `tz_set`
// hold the TZ it was made for; the period is [begin, end), empty when begin >= end.
struct ZoneCache {
    bool primed = false;
    bool tz_set = false;
    std::string tz_value;
    const date::time_zone* zone = nullptr;
    int64_t begin = 0;
    int64_t end = 0;
    ZoneOffset offset;
};

ZoneCache& thread_zone_cache() {
    thread_local ZoneCache cache;
    return cache;
}

// Makes the cache follow TZ: a changed TZ is given to the C library (tzset) and its
// zone looked up anew.
void follow_tz(ZoneCache& cache) {
    const char* tz = std::getenv("TZ");
    if (cache.primed && cache.tz_set == (tz != nullptr) && (tz == nullptr || cache.tz_value == tz))
        return;
    tzset();
    cache.primed = true;
    cache.tz_set = tz != nullptr;
    cache.tz_value = tz != nullptr ? tz : "";
    cache.zone = zone_named_by_tz(tz);
    cache.begin = cache.end = 0;
}

// Looks the instant's period up in the database and keeps it when the C library gives
// the same offset and the period's end is known.
void cache_period(ZoneCache& cache, int64_t utc_seconds, const ZoneOffset& offset) {
    if (cache.zone == nullptr)
        return;
    try {
        const date::sys_info info =
            cache.zone->get_info(date::sys_seconds{std::chrono::seconds{utc_seconds}});
        const ZoneOffset listed{static_cast<int32_t>(info.offset.count()),
                                info.save != std::chrono::minutes{0}};
        const int64_t begin = info.begin.time_since_epoch().count();
        int64_t end = info.end.time_since_epoch().count();
        if (listed != offset || utc_seconds < begin || utc_seconds >= end)
            return;
        if (end >= open_end_after) {
            // An open last period is certain only for a zone that never changed.
            if (begin > open_begin_before)
                return;
            end = std::numeric_limits<int64_t>::max();
        }
        cache.begin = begin <= open_begin_before ? std::numeric_limits<int64_t>::min() : begin;
        cache.end = end;
        cache.offset = offset;
    } catch (...) {
    }
}

// The table's Windows zones by the canonical file of their IANA zone, so that a zone
// named by a link ("Asia/Calcutta", "UTC") finds its Windows name.
std::string canonical_zone_name(std::string_view name) {
    std::error_code error;
    const std::filesystem::path root = std::filesystem::canonical(zone_folder, error);
    if (error)
        return std::string(name);
    const std::filesystem::path file = std::filesystem::canonical(root / name, error);
    if (error)
        return std::string(name);
    const std::filesystem::path relative = file.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return std::string(name);
    return relative.generic_string();
}

const char16_t* windows_zone_of_canonical(const std::string& canonical) {
    static const std::unordered_map<std::string, const char16_t*> by_canonical = [] {
        std::unordered_map<std::string, const char16_t*> map;
        for (const WindowsTimeZone& zone : windows_time_zones())
            map.emplace(canonical_zone_name(zone.iana_name), zone.windows_name);
        return map;
    }();
    const auto found = by_canonical.find(canonical);
    return found != by_canonical.end() ? found->second : nullptr;
}

std::u16string cut_name(std::u16string name) {
    if (name.size() > zone_name_limit)
        name.resize(zone_name_limit);
    return name;
}

int current_utc_year() {
    const time_t now = std::time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    return utc.tm_year + 1900;
}

// A change of a zone's clocks: when it happens and the offsets before and after.
struct ZoneChange {
    int64_t at = 0;
    date::sys_info before;
    date::sys_info after;
};

// The rule form of a change's local time (`wall` seconds of the local calendar): its
// month, weekday and week in the month, the last week when it falls in the month's
// last seven days.
SystemTime rule_of_change(int64_t wall) {
    const int64_t days = wall >= 0 ? wall / 86'400 : (wall - 86'399) / 86'400;
    const int64_t of_day = wall - days * 86'400;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    civil_from_days(days, year, month, day);
    SystemTime rule;
    rule.month = static_cast<uint16_t>(month);
    rule.day_of_week = static_cast<uint16_t>(((days + 4) % 7 + 7) % 7);
    const bool last_week = day + 7 > days_in_month(year, month);
    rule.day = static_cast<uint16_t>(last_week ? 5 : (day - 1) / 7 + 1);
    rule.hour = static_cast<uint16_t>(of_day / 3600);
    rule.minute = static_cast<uint16_t>(of_day / 60 % 60);
    rule.second = static_cast<uint16_t>(of_day % 60);
    return rule;
}

// The periods of a zone that overlap `year`, as the changes between them.
std::vector<ZoneChange> changes_in_year(const date::time_zone& zone, int year,
                                        date::sys_info& first) {
    using date::sys_days;
    const auto year_begin = date::sys_seconds{sys_days{date::year{year} / 1 / 1}};
    const auto year_end = date::sys_seconds{sys_days{date::year{year + 1} / 1 / 1}};
    std::vector<ZoneChange> changes;
    first = zone.get_info(year_begin);
    date::sys_info period = first;
    // A zone changes a few times a year at most; the bound only guards the loop.
    while (period.end < year_end && changes.size() < 16) {
        const date::sys_info next = zone.get_info(period.end);
        changes.push_back(ZoneChange{period.end.time_since_epoch().count(), period, next});
        period = next;
    }
    return changes;
}

bool is_daylight(const date::sys_info& period) {
    return period.save != std::chrono::minutes{0};
}

// Fills the biases and rule of a record from the zone's periods in `year`.
void fill_zone_rule(const date::time_zone& zone, int year, TimeZoneInformation& out) {
    date::sys_info first;
    const std::vector<ZoneChange> changes = changes_in_year(zone, year, first);
    date::sys_info standard = first;
    const ZoneChange* to_daylight = nullptr;
    const ZoneChange* to_standard = nullptr;
    int daylight_changes = 0;
    for (const ZoneChange& change : changes) {
        if (!is_daylight(change.after))
            standard = change.after;
        if (!is_daylight(change.before) && is_daylight(change.after)) {
            to_daylight = &change;
            ++daylight_changes;
        } else if (is_daylight(change.before) && !is_daylight(change.after)) {
            to_standard = &change;
            ++daylight_changes;
        }
    }
    if (is_daylight(standard) && to_standard != nullptr)
        standard = to_standard->after;
    const int64_t standard_offset = standard.offset.count();
    out.bias = static_cast<int32_t>(-standard_offset / 60);
    out.standard_bias = 0;
    out.daylight_bias = 0;
    out.standard_date = SystemTime{};
    out.daylight_date = SystemTime{};
    if (to_daylight == nullptr || to_standard == nullptr || daylight_changes != 2)
        return;
    const int64_t daylight_offset = to_daylight->after.offset.count();
    out.daylight_bias = static_cast<int32_t>(-(daylight_offset - standard_offset) / 60);
    out.daylight_date = rule_of_change(to_daylight->at + to_daylight->before.offset.count());
    out.standard_date = rule_of_change(to_standard->at + to_standard->before.offset.count());
}

std::u16string daylight_name_of(std::u16string_view windows_name) {
    std::u16string name(windows_name);
    const size_t standard = name.find(u"Standard");
    if (standard != std::u16string::npos)
        name.replace(standard, 8, u"Daylight");
    return cut_name(std::move(name));
}

int rule_year(int year) {
    if (year == 0)
        year = current_utc_year();
    return std::min(year, last_listed_year);
}

// The standard name of the process's zone, whose IANA name is `iana` (empty for a zone
// the database does not hold).
std::u16string standard_name_of_zone(const std::string& iana) {
    if (!iana.empty()) {
        const char16_t* windows = windows_zone_of_iana_zone(iana);
        if (windows == nullptr)
            windows = windows_zone_of_canonical(canonical_zone_name(iana));
        if (windows != nullptr)
            return cut_name(windows);
    }
    tzset();
    return cut_name(ansi_to_utf16(tzname[0] != nullptr ? tzname[0] : "UTC"));
}

} // namespace

bool local_zone_offset(int64_t utc_seconds, ZoneOffset& offset) {
    ZoneCache& cache = thread_zone_cache();
    follow_tz(cache);
    if (utc_seconds >= cache.begin && utc_seconds < cache.end) {
        offset = cache.offset;
        return true;
    }
    if (!library_offset(utc_seconds, offset))
        return false;
    cache_period(cache, utc_seconds, offset);
    return true;
}

bool local_zone_utc_to_local(FILETIME utc, FILETIME& local) {
    int64_t seconds = 0;
    int64_t remainder = 0;
    if (!filetime_to_seconds(utc, seconds, remainder))
        return false;
    ZoneOffset offset;
    if (!local_zone_offset(seconds, offset)) {
        errno = EOVERFLOW;
        return false;
    }
    return seconds_to_filetime(seconds + offset.seconds_east, remainder, local);
}

bool local_zone_local_to_utc(FILETIME local, FILETIME& utc) {
    int64_t seconds = 0;
    int64_t remainder = 0;
    if (!filetime_to_seconds(local, seconds, remainder))
        return false;
    bool broken_down = true;
    const int64_t instant = resolve_local_seconds(seconds, [&broken_down](int64_t at) {
        ZoneOffset offset;
        broken_down = local_zone_offset(at, offset) && broken_down;
        return offset;
    });
    if (!broken_down) {
        errno = EOVERFLOW;
        return false;
    }
    return seconds_to_filetime(instant, remainder, utc);
}

std::string local_zone_iana_name() {
    const date::time_zone* zone = zone_named_by_tz(std::getenv("TZ"));
    return zone != nullptr ? zone->name() : std::string();
}

std::u16string local_zone_standard_name() {
    const std::string iana = local_zone_iana_name();
    return standard_name_of_zone(iana);
}

TimeZoneInformation local_zone_information() {
    const date::time_zone* zone = zone_named_by_tz(std::getenv("TZ"));
    TimeZoneInformation record;
    record.standard_name = standard_name_of_zone(zone != nullptr ? zone->name() : std::string());
    record.daylight_name = daylight_name_of(record.standard_name);
    try {
        if (zone != nullptr) {
            fill_zone_rule(*zone, rule_year(0), record);
            return record;
        }
    } catch (...) {
    }
    tzset();
    record.bias = static_cast<int32_t>(timezone / 60);
    return record;
}

bool time_zone_names(std::vector<std::u16string>& names) {
    try {
        date::get_tzdb();
    } catch (...) {
        return false;
    }
    std::vector<std::u16string> listed;
    for (const WindowsTimeZone& zone : windows_time_zones()) {
        try {
            date::locate_zone(zone.iana_name);
            listed.emplace_back(zone.windows_name);
        } catch (...) {
            // A database without this zone does not list it.
        }
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return compare_ignoring_case(a, b) < 0; });
    names = std::move(listed);
    return true;
}

bool windows_zone_information(std::u16string_view windows_name, TimeZoneInformation& out,
                              int year) {
    const WindowsTimeZone* known = find_windows_time_zone(windows_name);
    if (known == nullptr)
        return false;
    try {
        const date::time_zone* zone = date::locate_zone(known->iana_name);
        TimeZoneInformation record;
        fill_zone_rule(*zone, rule_year(year), record);
        record.standard_name = cut_name(known->windows_name);
        record.daylight_name = daylight_name_of(known->windows_name);
        out = std::move(record);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace platform
