// The correspondence of the Windows time-zone names and the IANA zones, as the Unicode
// consortium's world-wide table gives it (the zone of territory "001" for each Windows
// zone), with the canonical IANA names of the current zone database. The table is kept
// in the order of the zones' offsets, a replaced ("old") Windows zone after the zone
// that replaced it, so that a reverse look-up finds the current name first.

#include "platform/windows_time_zones.h"

#include "platform/text.h"

namespace platform {
namespace {

// Each row pairs one Windows name with one IANA zone. The functions below share this constant
// array: one hands it out whole, the other two scan it from the top, by the first column or by the
// second. Windows names differ from row to row, but IANA zones may repeat: Etc/GMT+2 stands beside
// both UTC-02 and Mid-Atlantic Standard Time, so the place of a new row that shares a zone decides
// what the reverse look-up gives. The Etc zones count their sign the other way round, hence UTC-11
// beside Etc/GMT+11 and UTC+12 beside Etc/GMT-12.
constexpr WindowsTimeZone zone_table[] = {
    {u"Dateline Standard Time", "Etc/GMT+12"},
    {u"UTC-11", "Etc/GMT+11"},
    {u"Aleutian Standard Time", "America/Adak"},
    {u"Hawaiian Standard Time", "Pacific/Honolulu"},
    {u"Marquesas Standard Time", "Pacific/Marquesas"},
    {u"Alaskan Standard Time", "America/Anchorage"},
    {u"UTC-09", "Etc/GMT+9"},
    {u"Pacific Standard Time (Mexico)", "America/Tijuana"},
    {u"UTC-08", "Etc/GMT+8"},
    {u"Pacific Standard Time", "America/Los_Angeles"},
    {u"US Mountain Standard Time", "America/Phoenix"},
    {u"Mountain Standard Time (Mexico)", "America/Mazatlan"},
    {u"Mountain Standard Time", "America/Denver"},
    {u"Yukon Standard Time", "America/Whitehorse"},
    {u"Central America Standard Time", "America/Guatemala"},
    {u"Central Standard Time", "America/Chicago"},
    {u"Easter Island Standard Time", "Pacific/Easter"},
    {u"Central Standard Time (Mexico)", "America/Mexico_City"},
    {u"Canada Central Standard Time", "America/Regina"},
    {u"SA Pacific Standard Time", "America/Bogota"},
    {u"Eastern Standard Time (Mexico)", "America/Cancun"},
    {u"Eastern Standard Time", "America/New_York"},
    {u"Haiti Standard Time", "America/Port-au-Prince"},
    {u"Cuba Standard Time", "America/Havana"},
    {u"US Eastern Standard Time", "America/Indiana/Indianapolis"},
    {u"Turks And Caicos Standard Time", "America/Grand_Turk"},
    {u"Paraguay Standard Time", "America/Asuncion"},
    {u"Atlantic Standard Time", "America/Halifax"},
    {u"Venezuela Standard Time", "America/Caracas"},
    {u"Central Brazilian Standard Time", "America/Cuiaba"},
    {u"SA Western Standard Time", "America/La_Paz"},
    {u"Pacific SA Standard Time", "America/Santiago"},
    {u"Newfoundland Standard Time", "America/St_Johns"},
    {u"Tocantins Standard Time", "America/Araguaina"},
    {u"E. South America Standard Time", "America/Sao_Paulo"},
    {u"SA Eastern Standard Time", "America/Cayenne"},
    {u"Argentina Standard Time", "America/Argentina/Buenos_Aires"},
    {u"Greenland Standard Time", "America/Nuuk"},
    {u"Montevideo Standard Time", "America/Montevideo"},
    {u"Magallanes Standard Time", "America/Punta_Arenas"},
    {u"Saint Pierre Standard Time", "America/Miquelon"},
    {u"Bahia Standard Time", "America/Bahia"},
    {u"UTC-02", "Etc/GMT+2"},
    {u"Mid-Atlantic Standard Time", "Etc/GMT+2"},
    {u"Azores Standard Time", "Atlantic/Azores"},
    {u"Cape Verde Standard Time", "Atlantic/Cape_Verde"},
    {u"UTC", "Etc/UTC"},
    {u"GMT Standard Time", "Europe/London"},
    {u"Greenwich Standard Time", "Atlantic/Reykjavik"},
    {u"Sao Tome Standard Time", "Africa/Sao_Tome"},
    {u"Morocco Standard Time", "Africa/Casablanca"},
    {u"W. Europe Standard Time", "Europe/Berlin"},
    {u"Central Europe Standard Time", "Europe/Budapest"},
    {u"Romance Standard Time", "Europe/Paris"},
    {u"Central European Standard Time", "Europe/Warsaw"},
    {u"W. Central Africa Standard Time", "Africa/Lagos"},
    {u"Jordan Standard Time", "Asia/Amman"},
    {u"GTB Standard Time", "Europe/Bucharest"},
    {u"Middle East Standard Time", "Asia/Beirut"},
    {u"Egypt Standard Time", "Africa/Cairo"},
    {u"E. Europe Standard Time", "Europe/Chisinau"},
    {u"Syria Standard Time", "Asia/Damascus"},
    {u"West Bank Standard Time", "Asia/Hebron"},
    {u"South Africa Standard Time", "Africa/Johannesburg"},
    {u"FLE Standard Time", "Europe/Kyiv"},
    {u"Israel Standard Time", "Asia/Jerusalem"},
    {u"South Sudan Standard Time", "Africa/Juba"},
    {u"Kaliningrad Standard Time", "Europe/Kaliningrad"},
    {u"Sudan Standard Time", "Africa/Khartoum"},
    {u"Libya Standard Time", "Africa/Tripoli"},
    {u"Namibia Standard Time", "Africa/Windhoek"},
    {u"Arabic Standard Time", "Asia/Baghdad"},
    {u"Turkey Standard Time", "Europe/Istanbul"},
    {u"Arab Standard Time", "Asia/Riyadh"},
    {u"Belarus Standard Time", "Europe/Minsk"},
    {u"Russian Standard Time", "Europe/Moscow"},
    {u"E. Africa Standard Time", "Africa/Nairobi"},
    {u"Volgograd Standard Time", "Europe/Volgograd"},
    {u"Iran Standard Time", "Asia/Tehran"},
    {u"Arabian Standard Time", "Asia/Dubai"},
    {u"Astrakhan Standard Time", "Europe/Astrakhan"},
    {u"Azerbaijan Standard Time", "Asia/Baku"},
    {u"Russia Time Zone 3", "Europe/Samara"},
    {u"Mauritius Standard Time", "Indian/Mauritius"},
    {u"Saratov Standard Time", "Europe/Saratov"},
    {u"Georgian Standard Time", "Asia/Tbilisi"},
    {u"Caucasus Standard Time", "Asia/Yerevan"},
    {u"Afghanistan Standard Time", "Asia/Kabul"},
    {u"West Asia Standard Time", "Asia/Tashkent"},
    {u"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {u"Pakistan Standard Time", "Asia/Karachi"},
    {u"Qyzylorda Standard Time", "Asia/Qyzylorda"},
    {u"India Standard Time", "Asia/Kolkata"},
    {u"Sri Lanka Standard Time", "Asia/Colombo"},
    {u"Nepal Standard Time", "Asia/Kathmandu"},
    {u"Central Asia Standard Time", "Asia/Bishkek"},
    {u"Bangladesh Standard Time", "Asia/Dhaka"},
    {u"Omsk Standard Time", "Asia/Omsk"},
    {u"Myanmar Standard Time", "Asia/Yangon"},
    {u"SE Asia Standard Time", "Asia/Bangkok"},
    {u"Altai Standard Time", "Asia/Barnaul"},
    {u"W. Mongolia Standard Time", "Asia/Hovd"},
    {u"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {u"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {u"Tomsk Standard Time", "Asia/Tomsk"},
    {u"China Standard Time", "Asia/Shanghai"},
    {u"North Asia East Standard Time", "Asia/Irkutsk"},
    {u"Singapore Standard Time", "Asia/Singapore"},
    {u"W. Australia Standard Time", "Australia/Perth"},
    {u"Taipei Standard Time", "Asia/Taipei"},
    {u"Ulaanbaatar Standard Time", "Asia/Ulaanbaatar"},
    {u"Aus Central W. Standard Time", "Australia/Eucla"},
    {u"Transbaikal Standard Time", "Asia/Chita"},
    {u"Tokyo Standard Time", "Asia/Tokyo"},
    {u"North Korea Standard Time", "Asia/Pyongyang"},
    {u"Korea Standard Time", "Asia/Seoul"},
    {u"Yakutsk Standard Time", "Asia/Yakutsk"},
    {u"Cen. Australia Standard Time", "Australia/Adelaide"},
    {u"AUS Central Standard Time", "Australia/Darwin"},
    {u"E. Australia Standard Time", "Australia/Brisbane"},
    {u"AUS Eastern Standard Time", "Australia/Sydney"},
    {u"West Pacific Standard Time", "Pacific/Port_Moresby"},
    {u"Tasmania Standard Time", "Australia/Hobart"},
    {u"Vladivostok Standard Time", "Asia/Vladivostok"},
    {u"Lord Howe Standard Time", "Australia/Lord_Howe"},
    {u"Bougainville Standard Time", "Pacific/Bougainville"},
    {u"Russia Time Zone 10", "Asia/Srednekolymsk"},
    {u"Magadan Standard Time", "Asia/Magadan"},
    {u"Norfolk Standard Time", "Pacific/Norfolk"},
    {u"Sakhalin Standard Time", "Asia/Sakhalin"},
    {u"Central Pacific Standard Time", "Pacific/Guadalcanal"},
    {u"Russia Time Zone 11", "Asia/Kamchatka"},
    {u"Kamchatka Standard Time", "Asia/Kamchatka"},
    {u"New Zealand Standard Time", "Pacific/Auckland"},
    {u"UTC+12", "Etc/GMT-12"},
    {u"Fiji Standard Time", "Pacific/Fiji"},
    {u"Chatham Islands Standard Time", "Pacific/Chatham"},
    {u"UTC+13", "Etc/GMT-13"},
    {u"Tonga Standard Time", "Pacific/Tongatapu"},
    {u"Samoa Standard Time", "Pacific/Apia"},
    {u"Line Islands Standard Time", "Pacific/Kiritimati"},
};

} // namespace

// The span views the table itself and takes its length from the array, so a row added above
// appears here without another edit. The table is constant and lives as long as the process:
// callers may keep the span, and reading it from several threads needs no lock.
std::span<const WindowsTimeZone> windows_time_zones() {
    return zone_table;
}

// Gives a pointer into the table, not a copy, so the caller frees nothing and may keep it. The row
// carries the name in the table's own spelling: a look-up of "tokyo standard time" yields "Tokyo
// Standard Time" beside Asia/Tokyo.
const WindowsTimeZone* find_windows_time_zone(std::u16string_view windows_name) {
    // Bound by reference because the address of the row is returned; a copy made by the loop would
    // be gone by then. The rows are not sorted by name, so a binary search would miss entries.
    for (const WindowsTimeZone& zone : zone_table) {
        // The whole name has to match, not just its beginning. "Pacific Standard Time (Mexico)"
        // stands above "Pacific Standard Time", so a test of the beginning alone would answer a
        // look-up of the latter with America/Tijuana instead of America/Los_Angeles.
        if (equal_ignoring_case(zone.windows_name, windows_name))
            return &zone;
    }
    // An IANA name passed here by mistake, such as "Europe/Berlin", ends here too, since only the
    // Windows column is compared. Callers test for null before they read iana_name.
    return nullptr;
}

// Not a strict inverse of find_windows_time_zone. "Kamchatka Standard Time" leads to
// Asia/Kamchatka, but Asia/Kamchatka leads back to "Russia Time Zone 11". The text returned is the
// table's own zero-terminated literal, valid for the life of the process.
const char16_t* windows_zone_of_iana_zone(std::string_view iana_name) {
    // The first hit ends the scan, so among rows that share a zone the order of the table alone
    // picks the answer: Etc/GMT+2 gives "UTC-02", and the Mid-Atlantic row is not reached.
    for (const WindowsTimeZone& zone : zone_table) {
        // The left side is a string view, so this compares characters and length, not addresses,
        // and the caller's text needs no terminator. Case counts here, unlike in the look-up by
        // Windows name: "europe/berlin" matches no row.
        if (iana_name == zone.iana_name)
            return zone.windows_name;
    }
    // A valid IANA zone may end here as well, because the table holds one zone for each Windows
    // name and resolves no aliases. Europe/Vienna has no row, and plain "UTC" finds nothing
    // although "Etc/UTC" does.
    return nullptr;
}

} // namespace platform
