// The settings getters: tag counts and database sizes, limits, the company identifier,
// the root folder, the mail client's settings, the previous screen and the fixed
// answers of this build. All but the fixed answers hold RuntimeLock for the whole call;
// none lets an exception out.
#include "builtins/builtin_seams.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/app_folders.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/tag_seams.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>

namespace {

CStartupOptions& options() {
    return GetVoxtaneApp().m_startupOptions;
}

// One count of the open database; 0 when none is open.
int database_count(const char16_t* export_name, int CTagDatabaseCounts::*count) noexcept {
    return run_locked(export_name, 0, [&] {
        CTagDatabaseCounts counts;
        return ReadTagDatabaseCounts(counts) ? counts.*count : 0;
    });
}

// One size or flag of the tag database, open or not.
int size_value(const char16_t* export_name, int CTagDatabaseCounts::*value) noexcept {
    return run_locked(export_name, 0, [&] {
        CTagDatabaseCounts counts;
        ReadTagDatabaseCounts(counts);
        return counts.*value;
    });
}

// Copies 8-bit text into the wide buffer one byte to one character (the character of
// the byte's number): at most size-1 characters and a terminator; nothing for a null
// buffer or a size of 0 or less.
void copy_bytes_to_wide(std::string_view bytes, char16_t* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t count = std::min(bytes.size(), static_cast<size_t>(size - 1));
    for (size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]));
    buffer[count] = u'\0';
}

void copy_smtp_text(const char16_t* export_name, std::string CSmtpClientSettings::*text,
                    char16_t* buffer, int size) noexcept {
    run_locked(export_name, 0, [&] {
        copy_bytes_to_wide(SmtpClientSettingsSnapshot().*text, buffer, size);
        return 0;
    });
}

} // namespace

extern "C" {

VX_EXPORT int VXGetTotalCount(void) {
    return database_count(u"VXGetTotalCount", &CTagDatabaseCounts::total);
}

VX_EXPORT int VXGetAppCount(void) {
    return database_count(u"VXGetAppCount", &CTagDatabaseCounts::application);
}

VX_EXPORT int VXGetInternalCount(void) {
    return database_count(u"VXGetInternalCount", &CTagDatabaseCounts::internal);
}

VX_EXPORT int VXGetSoftPLCCount(void) {
    return database_count(u"VXGetSoftPLCCount", &CTagDatabaseCounts::soft_plc);
}

VX_EXPORT int VXGetBaseAppCount(void) {
    return database_count(u"VXGetBaseAppCount", &CTagDatabaseCounts::base_project);
}

VX_EXPORT int VXGetVersion(void) {
    return database_count(u"VXGetVersion", &CTagDatabaseCounts::version);
}

VX_EXPORT int VXIsBaseTagsEnabled(void) {
    return size_value(u"VXIsBaseTagsEnabled", &CTagDatabaseCounts::base_tags_enabled);
}

VX_EXPORT int VXIsEnabledSoftPLC(void) {
    return size_value(u"VXIsEnabledSoftPLC", &CTagDatabaseCounts::soft_plc_enabled);
}

VX_EXPORT int VXGetInternalDatabaseSize(void) {
    return size_value(u"VXGetInternalDatabaseSize", &CTagDatabaseCounts::internal_cells);
}

VX_EXPORT int VXGetSoftPLCDatabaseSize(void) {
    return size_value(u"VXGetSoftPLCDatabaseSize", &CTagDatabaseCounts::soft_plc_cells);
}

VX_EXPORT int VXGetAppDatabaseSize(void) {
    return size_value(u"VXGetAppDatabaseSize", &CTagDatabaseCounts::application_cells);
}

VX_EXPORT int VXGetBaseDatabaseSize(void) {
    return size_value(u"VXGetBaseDatabaseSize", &CTagDatabaseCounts::base_cells);
}

// The application tags' cells, with the base project's when base tags are on and the
// soft-PLC's when [SoftPLC] DLLName of the application file is "userdb".
VX_EXPORT int VXGetRealDatabaseSize(void) {
    return run_locked(u"VXGetRealDatabaseSize", 0, [] {
        CTagDatabaseCounts sizes;
        ReadTagDatabaseCounts(sizes);
        int size = sizes.application_cells;
        if (sizes.base_tags_enabled)
            size += sizes.base_cells;
        char16_t library[256] = {};
        APGetStr(u"SoftPLC", u"DLLName", u"", library, 256);
        if (platform::equal_ignoring_case(library, u"userdb"))
            size += sizes.soft_plc_cells;
        return size;
    });
}

VX_EXPORT int VXGetNumAlarmInfo(void) {
    return size_value(u"VXGetNumAlarmInfo", &CTagDatabaseCounts::alarm_info_count);
}

VX_EXPORT int VXGetNumAlarmType(void) {
    return size_value(u"VXGetNumAlarmType", &CTagDatabaseCounts::alarm_type_count);
}

VX_EXPORT int VXGetMaxArray(void) {
    return size_value(u"VXGetMaxArray", &CTagDatabaseCounts::max_array);
}

VX_EXPORT int VXGetMaxNumClass(void) {
    return size_value(u"VXGetMaxNumClass", &CTagDatabaseCounts::max_class_count);
}

VX_EXPORT unsigned short VXGetCompanyID(void) {
    return run_locked<unsigned short>(u"VXGetCompanyID", 0, [] { return options().company_id; });
}

// The root folder with its final separator; null (the buffer untouched) for a null
// buffer or a folder longer than 259 characters.
VX_EXPORT char16_t* VXGetNoVolatileFolder(char16_t* buffer) {
    return run_locked<char16_t*>(u"VXGetNoVolatileFolder", nullptr, [&] {
        return copy_path_to_buffer(options().root_folder, buffer);
    });
}

// "<server>:<port>", cut to size-1 characters.
VX_EXPORT void VXGetSmtpServer(char16_t* buffer, int size) {
    run_locked(u"VXGetSmtpServer", 0, [&] {
        if (buffer == nullptr || size <= 0)
            return 0;
        const CSmtpClientSettings settings = SmtpClientSettingsSnapshot();
        const std::u16string text = platform::Format(u"%S:%d", settings.server, settings.port);
        const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
        text.copy(buffer, count);
        buffer[count] = u'\0';
        return 0;
    });
}

VX_EXPORT void VXGetMyAddressFromSmtpServer(char16_t* buffer, int size) {
    copy_smtp_text(u"VXGetMyAddressFromSmtpServer", &CSmtpClientSettings::sender, buffer, size);
}

VX_EXPORT int VXGetAuthTypeFromSmtpServer(void) {
    return run_locked(u"VXGetAuthTypeFromSmtpServer", 0,
                      [] { return SmtpClientSettingsSnapshot().auth_type; });
}

VX_EXPORT void VXGetSMTPUserFromSmtpServer(char16_t* buffer, int size) {
    copy_smtp_text(u"VXGetSMTPUserFromSmtpServer", &CSmtpClientSettings::user, buffer, size);
}

VX_EXPORT void VXGetSMTPPassFromSmtpServer(char16_t* buffer, int size) {
    copy_smtp_text(u"VXGetSMTPPassFromSmtpServer", &CSmtpClientSettings::password, buffer, size);
}

// Stores the screen name without its last "?" and what follows; null changes nothing.
VX_EXPORT void VXSetPreviousScreen(const char16_t* screen) {
    run_locked(u"VXSetPreviousScreen", 0, [&] {
        if (screen == nullptr)
            return 0;
        std::u16string_view name(screen);
        const size_t question_mark = name.rfind(u'?');
        if (question_mark != std::u16string_view::npos)
            name = name.substr(0, question_mark);
        SetPreviousScreen(name);
        return 0;
    });
}

VX_EXPORT int VXIsService(void) {
    return run_guarded(u"VXIsService", 0, [] { return 0; });
}

VX_EXPORT int VXIsServiceRunning(void) {
    return run_guarded(u"VXIsServiceRunning", 0, [] { return 0; });
}

VX_EXPORT int VXIsAppForCE(void) {
    return run_guarded(u"VXIsAppForCE", 1, [] { return 1; });
}

} // extern "C"
