// The time-zone converter. The process's zone is converted by the C library's view of
// it (platform/time_zone_database.h); a zone of the system list by its record of bias
// and daylight rule, computed from the IANA zone that stands for its Windows name,
// with the record's rule applied to every year as the system does for such records.
// Local times that occur twice convert to the earlier instant; local times skipped by
// a change to daylight time move forward by the size of the change.

#include "foundation/time_zone_converter.h"

#include "foundation/date_format.h"
#include "platform/format.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"

#include <cerrno>

namespace {

constexpr size_t error_text_limit = 255;
constexpr int standard_name_buffer = 256;

bool is_utc_name(std::u16string_view name) {
    return platform::equal_ignoring_case(name, u"utc");
}

} // namespace

CTimeZoneConverter::CTimeZoneConverter(TimeZoneErrorSink error_sink)
    : m_errorSink(std::move(error_sink)) {
    SelectZone(u"");
}

bool CTimeZoneConverter::SelectZone(std::u16string_view name) {
    if (name.data() == m_zoneName.data() && name.size() == m_zoneName.size())
        return true;
    const std::u16string requested(name);
    m_zoneInformation = platform::local_zone_information();
    m_explicitZone = false;
    if (requested.empty() ||
        platform::equal_ignoring_case(requested, m_zoneInformation.standard_name)) {
        m_zoneName = m_zoneInformation.standard_name;
        return true;
    }
    platform::TimeZoneInformation zone;
    if (!is_utc_name(requested) && !platform::windows_zone_information(requested, zone)) {
        m_zoneName.clear();
        return false;
    }
    m_zoneInformation = zone;
    m_zoneName = requested;
    m_explicitZone = true;
    return true;
}

bool CTimeZoneConverter::SelectZoneByIndex(int index) {
    std::vector<std::u16string> names;
    if (!ListTimeZoneNames(names) || index < 0 || static_cast<size_t>(index) >= names.size())
        return false;
    return SelectZone(names[static_cast<size_t>(index)]);
}

void CTimeZoneConverter::LocalToUtc(FILETIME& out, const FILETIME& time) const {
    if (is_utc_name(m_zoneName)) {
        out = time;
        return;
    }
    const bool converted = m_explicitZone
                               ? platform::zone_record_local_to_utc(m_zoneInformation, time, out)
                               : platform::local_zone_local_to_utc(time, out);
    if (!converted)
        report_failure(u"TzSpecificLocalTimeToSystemTime");
}

void CTimeZoneConverter::UtcToLocal(FILETIME& out, const FILETIME& time) const {
    if (is_utc_name(m_zoneName)) {
        out = time;
        return;
    }
    const bool converted = m_explicitZone
                               ? platform::zone_record_utc_to_local(m_zoneInformation, time, out)
                               : platform::local_zone_utc_to_local(time, out);
    if (!converted)
        report_failure(u"SystemTimeToTzSpecificLocalTime");
}

void CTimeZoneConverter::LocalToUtcInPlace(FILETIME& time) const {
    const FILETIME local = time;
    LocalToUtc(time, local);
}

void CTimeZoneConverter::UtcToLocalInPlace(FILETIME& time) const {
    const FILETIME utc = time;
    UtcToLocal(time, utc);
}

// The conversions set errno to the reason (EINVAL for a time outside the range,
// EOVERFLOW for a result outside it), reported as the status code.
void CTimeZoneConverter::report_failure(const char16_t* operation) const {
    const int status = errno;
    if (!m_errorSink)
        return;
    std::u16string text = platform::Format(
        u"File time conversion error, %s failed, GetLastStatus: %d", operation, status);
    if (text.size() > error_text_limit)
        text.resize(error_text_limit);
    m_errorSink(text);
}

void GetCurrentZoneStandardName(char16_t* out) {
    copy_cut_text(platform::local_zone_standard_name(), out, standard_name_buffer);
}

bool ListTimeZoneNames(std::vector<std::u16string>& names) {
    std::vector<std::u16string> listed;
    if (!platform::time_zone_names(listed))
        return false;
    names.insert(names.end(), listed.begin(), listed.end());
    return true;
}
