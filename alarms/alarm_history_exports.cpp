// The history settings, change ticks and column exports of the alarm history database.
#include "exports/al.h"

#include "alarms/alarms_runtime.h"
#include "exports/ap.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"

#include <string>

namespace {

// The column exports go through here, so whichever is called first builds the set. The reference
// is to the one set in the alarm room, not to a copy.
CAlarmColumnSet& built_columns() {
    CAlarmColumnSet& columns = AlarmsRuntime().m_alarmColumns;
    columns.EnsureBuilt();
    return columns;
}

void write_alarm_setting(const char16_t* key, int value) {
    // to_string yields ASCII digits and perhaps a minus sign, so widening it character by
    // character is exact.
    const std::string digits = std::to_string(value);
    APSetStr(u"Alarm", key, std::u16string(digits.begin(), digits.end()).c_str());
}

} // namespace

VX_EXPORT int ALEVGetFormat(void) {
    return run_guarded(u"ALEVGetFormat", 0, [] { return AlarmsRuntime().m_alarmFormat.load(); });
}

VX_EXPORT void ALEVSetFormat(int format) {
    run_guarded_void(u"ALEVSetFormat", [format] {
        // Takes effect in memory before it is written to the application file. The connection
        // functions load this value at each call, so the next query or save already follows it.
        AlarmsRuntime().m_alarmFormat.store(format);
        write_alarm_setting(u"Format", format);
    });
}

VX_EXPORT int ALEVGetLifeTime(void) {
    return run_guarded(u"ALEVGetLifeTime", 0,
                       [] { return AlarmsRuntime().m_alarmFileLifeTime.load(); });
}

// ALDBDeleteOld reads this value at each run and deletes nothing for 0 or less.
VX_EXPORT void ALEVSetLifeTime(int days) {
    run_guarded_void(u"ALEVSetLifeTime", [days] {
        AlarmsRuntime().m_alarmFileLifeTime.store(days);
        write_alarm_setting(u"FileLifeTime", days);
    });
}

// The tick is moved by ALEVUpdateDeleteTick and also by ALDBDeleteMessage when it has marked a
// row, so a reader can compare it with an earlier value to notice deletions.
VX_EXPORT uint32_t ALEVGetDeleteTick(void) {
    return run_guarded(u"ALEVGetDeleteTick", uint32_t{0},
                       [] { return AlarmsRuntime().m_historyDeleteTick.load(); });
}

VX_EXPORT void ALEVUpdateDeleteTick(void) {
    run_guarded_void(u"ALEVUpdateDeleteTick",
                     [] { AlarmsRuntime().m_historyDeleteTick.store(platform::tick_count()); });
}

// Besides ALEVDBUpdateTick, ALDBSaveItem moves this tick after its attempt to add a row.
VX_EXPORT uint32_t ALEVDBGetTick(void) {
    return run_guarded(u"ALEVDBGetTick", uint32_t{0},
                       [] { return AlarmsRuntime().m_historyDatabaseTick.load(); });
}

VX_EXPORT void ALEVDBUpdateTick(void) {
    run_guarded_void(u"ALEVDBUpdateTick",
                     [] { AlarmsRuntime().m_historyDatabaseTick.store(platform::tick_count()); });
}

// The array stays the property of the column set: callers do not free it, and ALDBGetNumberColumns
// tells its length.
VX_EXPORT const char16_t* const* ALDBGetColumns(void) {
    return run_guarded(u"ALDBGetColumns", static_cast<const char16_t* const*>(nullptr),
                       [] { return built_columns().Names(); });
}

VX_EXPORT const int32_t* ALDBGetColumnTypes(void) {
    return run_guarded(u"ALDBGetColumnTypes", static_cast<const int32_t*>(nullptr),
                       [] { return built_columns().Types(); });
}

// Holds 0, 1, 2 and so on up to the column count, in the form ALDBQuery uses to ask for the whole
// row.
VX_EXPORT const int32_t* ALDBGetColumnsArray(void) {
    return run_guarded(u"ALDBGetColumnsArray", static_cast<const int32_t*>(nullptr),
                       [] { return built_columns().Ordinals(); });
}

VX_EXPORT int ALDBGetNumberColumns(void) {
    return run_guarded(u"ALDBGetNumberColumns", 0, [] { return built_columns().Count(); });
}

VX_EXPORT const char16_t* ALDBGetColumn(int index) {
    return run_guarded(u"ALDBGetColumn", u"", [index] { return built_columns().Name(index); });
}

// The keys are AlarmColumn numbers, which here equal positions in the built set: the five keys lie
// below 19, and 19 itself is a key only when that column is present.
VX_EXPORT const int32_t* ALDBGetKeysArray(void) {
    return run_guarded(u"ALDBGetKeysArray", static_cast<const int32_t*>(nullptr),
                       [] { return built_columns().Keys(); });
}

VX_EXPORT int ALDBGetNumberKeys(void) {
    return run_guarded(u"ALDBGetNumberKeys", 0, [] { return built_columns().KeyCount(); });
}

// The setting as it was read, not a count of the columns taken, which ends at 10.
VX_EXPORT int ALGetCustomFieldCount(void) {
    return run_guarded(u"ALGetCustomFieldCount", 0,
                       [] { return built_columns().CustomFieldCount(); });
}
