// The start-up sequence of VXInitialize and the shut-down of the library's unload.
// Start-up runs on the host's thread before any other thread uses the runtime, so it
// takes no lock of its own; the exports it calls take theirs.
#include "foundation/startup.h"

#include "alarms/alarm_seams.h"
#include "builtins/builtin_seams.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/core_library_binding.h"
#include "foundation/language_setup.h"
#include "foundation/runtime_message.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/window_table.h"
#include "history/history_seams.h"
#include "script/script_seams.h"
#include "tags/tag_seams.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr char16_t incomplete_application_text[] = u"Incomplete application files!";

// A value of an INI file through the cache, read into a buffer of `size` characters.
std::u16string read_profile_text(const std::u16string& path, const char16_t* section,
                                 const char16_t* key, const char16_t* default_text, int size) {
    std::vector<char16_t> buffer(static_cast<size_t>(size) + 1, u'\0');
    const int length =
        VXGetPrivateProfileString(section, key, default_text, buffer.data(), size, path.c_str());
    return std::u16string(buffer.data(), static_cast<size_t>(std::max(length, 0)));
}

int read_profile_int(const std::u16string& path, const char16_t* section, const char16_t* key,
                     int default_value) {
    return VXGetPrivateProfileInt(section, key, default_value, path.c_str());
}

// Position just behind the last separator of a path; 0 when it has none.
size_t after_last_separator(std::u16string_view path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (is_path_separator(path[i - 1]))
            return i;
    }
    return 0;
}

// The folder that holds the host's own folder, with its final separator: for a host
// /opt/product/bin/vxhost that is /opt/product/. Empty when the path has no such folder.
std::u16string parent_of_host_folder(std::u16string_view host_path) {
    const size_t file_start = after_last_separator(host_path);
    if (file_start == 0)
        return u"";
    const size_t folder_start = after_last_separator(host_path.substr(0, file_start - 1));
    return std::u16string(host_path.substr(0, folder_start));
}

// Where the Windows build kept its fixed locations ("\Windows" of the application
// defaults): under the product folder.
std::u16string windows_folder(const CVoxtaneApp& app) {
    return app.m_folders.product_folder + u"Windows";
}

void read_target_list(CVoxtaneApp& app, const std::u16string& program_ini) {
    CApplicationFolders& folders = app.m_folders;
    const int count = read_profile_int(program_ini, u"Target", u"Count", 0);
    folders.target_count = std::clamp(count, 0, CApplicationFolders::max_target_count);
    for (int i = 1; i <= folders.target_count; ++i) {
        const std::u16string section = platform::Format(u"Target%d", i);
        std::u16string name = read_profile_text(program_ini, section.c_str(), u"Name", u"", 260);
        if (name.empty())
            continue;
        CTargetEntry& row = folders.targets[static_cast<size_t>(i - 1)];
        row.Name = name.substr(0, 255);
        row.ForCE = platform::equal_ignoring_case(
            read_profile_text(program_ini, section.c_str(), u"ForCE", u"FALSE", 260), u"TRUE");
        row.CompanyID =
            static_cast<uint16_t>(read_profile_int(program_ini, section.c_str(), u"CompanyID", 0));
        row.ProductID =
            static_cast<uint16_t>(read_profile_int(program_ini, section.c_str(), u"ProductID", 0));
    }
}

bool application_file_is_complete(const std::u16string& application_file) {
    return read_profile_int(application_file, u"Info", u"ProductID", -1) != -1 &&
           read_profile_int(application_file, u"Info", u"CompanyID", -1) != -1;
}

// The path of the database folder's "tagl.bin"; empty when it cannot be composed.
std::u16string tag_list_image_path() {
    char16_t buffer[260] = {};
    return APAppDatabasePath(u"tagl.bin", buffer) != nullptr ? std::u16string(buffer) : u"";
}

// Copies the file and "tagl.bin" to their "_BKP" backups, or back, ignoring failures.
void copy_application_backups(const std::u16string& application_file, bool restore) {
    const std::u16string tag_image = tag_list_image_path();
    const std::u16string backup = application_file + u"_BKP";
    if (restore)
        platform::copy_file(backup, application_file, false);
    else
        platform::copy_file(application_file, backup, false);
    if (tag_image.empty())
        return;
    if (restore)
        platform::copy_file(tag_image + u"_BKP", tag_image, false);
    else
        platform::copy_file(tag_image, tag_image + u"_BKP", false);
}

// Checks [Info] of the application file; restores the backups when it is incomplete
// and ends the process when even they do not give a complete file.
void check_application_file(CVoxtaneApp& app) {
    const std::u16string application_file = app.m_folders.application_file;
    if (application_file_is_complete(application_file)) {
        copy_application_backups(application_file, false);
        return;
    }
    if (platform::file_exists(application_file + u"_BKP")) {
        copy_application_backups(application_file, true);
        app.m_profileCache.DropAll();
        const std::u16string message =
            platform::Format(u"App Backup was recovered. Application file: %s", application_file);
        VXTraceDebugEx(message.c_str(), nullptr, 1);
    }
    if (application_file_is_complete(application_file))
        return;
    ReportIncompleteApplication();
    RecordStartFailure();
    platform::exit_process(0);
}

void bind_keyboard_entry_points(CVoxtaneApp& app) {
    CKeyboardState& keyboard = app.m_startupOptions.keyboard;
    const CLoadedLibrary& standard = app.m_libraries.standard_keyboard;
    keyboard.standard_get_default_item =
        platform::from_entry_point<int()>(standard.entry("GetKeyboardDefaultItem"));
    keyboard.standard_get_item_name =
        platform::from_entry_point<int(int, char16_t*, int)>(standard.entry("GetKeyboardItemName"));
    keyboard.standard_show_keyboard =
        platform::from_entry_point<void()>(standard.entry("ShowKeyboard"));
    keyboard.custom_show_keyboard =
        platform::from_entry_point<void()>(app.m_libraries.custom_keyboard.entry("ShowKeyboard"));
}

// The security callback, translator, tracer and tag access of the tag subsystem and
// the translation data; the first three go to the core library.
void create_interface_objects(CVoxtaneApp& app) {
    app.m_translationData = std::make_unique<CPelTranslationData>();
    CreateCoreLibraryAdapters();
}

// Steps from the application selection on: the application file and folders, the
// function catalogue, logs, queues, groups, libraries and settings.
void start_application(CVoxtaneApp& app, const std::u16string& program_ini) {
    CApplicationFolders& folders = app.m_folders;
    const std::u16string selection_file =
        app.m_startupOptions.root_folder +
        (app.m_startupOptions.company_id == 80 ? u"QRVAPP.INI" : u"VUVUZ.INI");
    const std::u16string default_folder = windows_folder(app);
    // The application file and its folder follow the one rule of folder keys
    // (interpreted_path_text), so the two keys read one path form alike.
    folders.application_file =
        interpreted_path_text(read_profile_text(selection_file, u"Application", u"Configuration",
                                                (default_folder + u"/Demo.app").c_str(), 260),
                              folders.product_folder);
    const std::u16string application_folder = read_profile_text(
        selection_file, u"Application", u"Directory", default_folder.c_str(), 260);
    APInitAppPath(application_folder.c_str());

    check_application_file(app);

    const std::u16string product_name =
        read_profile_text(program_ini, u"OEM", u"ProductName", u"", 260);
    if (!product_name.empty())
        app.m_appName = product_name;
    CrashMessageCaption() = product_name;
    PrepareCrashFilter();

    SetKTRDatabaseEnabled(read_profile_int(program_ini, u"KTRDatabase", u"Enabled", 0));
    BuildFunctionCatalogue();
    SetBlinkPeriods(read_profile_int(program_ini, u"Period", u"BlinkSlow", 500),
                    read_profile_int(program_ini, u"Period", u"BlinkFast", 200));

    app.m_runtimeLog.reset(new (std::nothrow) CLogDebug());
    app.m_developmentLog.reset(new (std::nothrow) CLogDebug());
    CreateTaskQueues();
    CreateFirstAlarmGroup();

    const std::u16string math_library =
        read_profile_text(program_ini, u"MathExtensibility", u"DLLName",
                          (folders.bin_folder + u"math.dll").c_str(), 260);
    app.m_libraries.LoadFunctionLibraries(math_library);

    app.m_dateOrder =
        platform::upper_copy(read_profile_text(program_ini, u"International", u"Order", u"DMY", 8));
    app.m_dateSeparator = read_profile_text(program_ini, u"International", u"Separator", u"/", 8);

    SetAlwaysUpdateMessage(APGetInt(u"Alarm", u"AlwaysUpdateMessage", 1));
    const std::u16string language =
        read_profile_text(program_ini, u"Install", u"Language", u"EN", 1025);
    APSetStr(u"Options", u"KeyboardLanguage", language.c_str());
    SetDriverAndOpcBufferSize(APGetInt(u"Options", u"DriverAndOpcBufferSize", 5));

    app.m_libraries.LoadKeyboardLibraries();
    bind_keyboard_entry_points(app);
    ReadStartupOptions();
    std::srand(platform::tick_count());
    create_interface_objects(app);
}

// The foundation's part of the shut-down: the target table, the INI cache, the sibling
// libraries and the translation data go, and every setting and folder that start-up
// fills is put back to its value at load, so that a later VXInitialize starts as in a
// fresh process.
void reset_foundation_state(CVoxtaneApp& app) {
    app.m_profileCache.DropAll();
    app.m_libraries.FreeAll();
    app.m_startupOptions.keyboard.chosen_show_keyboard = nullptr;
    app.m_translationData.reset();
    app.m_folders = CApplicationFolders{};
    app.m_startupOptions = CStartupOptions{};
    app.m_blindDevice = 0;
    app.m_appName = CVoxtaneApp::default_app_name;
    app.m_dateOrder.clear();
    app.m_dateSeparator.clear();
    app.m_localLogPath.clear();
    app.m_startupRan = false;
}

} // namespace

std::u16string ProgramIniPathOf(std::u16string_view host_path) {
    const size_t file_start = after_last_separator(host_path);
    const size_t dot = host_path.rfind(u'.');
    if (dot == std::u16string_view::npos || dot < file_start)
        return std::u16string(host_path) + u".ini";
    return std::u16string(host_path.substr(0, dot + 1)) + u"ini";
}

int RunStartup() {
    CVoxtaneApp& app = GetVoxtaneApp();
    SetUpLanguage(&app); // any non-null handle names this library's own module

    const std::u16string host_path =
        native_path_text(platform::host_executable_path().substr(0, 260));
    if (platform::find_window(u"WCE_CEOrvoClass", std::nullopt) != 0 ||
        platform::find_window(u"CEOrvoClass", std::nullopt) != 0)
        return 1;

    const std::u16string program_ini = ProgramIniPathOf(host_path);
    app.m_folders.program_ini_path = program_ini;
    if (read_profile_text(program_ini, u"Install", u"Version", u"", 254).empty())
        return 1;

    app.m_blindDevice = read_profile_int(program_ini, u"OEM", u"BlindDevice", 0);
    const std::u16string product_name =
        read_profile_text(program_ini, u"OEM", u"ProductName", u"", 254);
    if (!product_name.empty())
        app.m_appName = product_name;
    CreateExpansionScratchBuffer();

    if (!platform::start_sockets()) {
        ShowRuntimeMessage(MB_OK, u"Windows sockets initialization failed.");
        return 0;
    }

    const std::u16string product_folder = parent_of_host_folder(host_path);
    APInitVoxTanePath(product_folder.c_str());
    SetBaseTagsEnabled(read_profile_int(program_ini, u"BaseTags", u"Enable", 0));
    read_target_list(app, program_ini);

    // Without a host path the Windows build used "\Disk\"; here that is a folder of the
    // system's temporary folder.
    app.m_startupOptions.root_folder =
        host_path.empty() ? platform::temporary_folder() + u"Disk/" : product_folder;
    app.m_localLogPath = app.m_startupOptions.root_folder + u"CELog.TXT";
    platform::delete_file(app.m_localLogPath);
    app.m_startupOptions.company_id =
        static_cast<uint16_t>(read_profile_int(program_ini, u"OEM", u"CompanyID", 0));

    start_application(app, program_ini);
    return 1;
}

// The logs go first, so that nothing traced by the later steps is written to them;
// then each subsystem's object, in the order of the subsystems (task queues, tag
// database, KTR tables, screens and the core library's objects; the field buffer; the
// alarm list and groups; the history binding; the built-ins' state); the foundation's
// state last.
void ShutdownRuntime(CVoxtaneApp& app) {
    if (app.m_runtimeLog) {
        APSetStr(u"Options", u"LocalLog", app.m_startupOptions.local_log ? u"TRUE" : u"FALSE");
        app.m_runtimeLog.reset();
    }
    app.m_developmentLog.reset();
    EndAsyncProcedures();
    app.m_tags.Renew();
    app.m_script.Renew();
    app.m_alarms.Renew();
    app.m_history.Renew();
    app.m_builtins.Renew();
    reset_foundation_state(app);
}

void WriteAppInfo(std::u16string_view failure_text) {
    char16_t path[260] = {};
    if (APAppWebPath(u"Dump/appinfo.ini", path) == nullptr)
        return;
    auto write = [&path](const char16_t* key, const std::u16string& value) {
        VXWritePrivateProfileString(u"Info", key, value.c_str(), path);
    };
    auto application_info = [](const char16_t* key) {
        std::vector<char16_t> buffer(2049, u'\0');
        APGetStr(u"Info", key, u"", buffer.data(), 2048);
        return std::u16string(buffer.data());
    };
    write(u"ExecutionMode", u"");
    const char16_t* application_file = APGetAppIniPath();
    write(u"Application", application_file != nullptr ? application_file : u"");
    write(u"App-Author", application_info(u"Author"));
    write(u"App-Revision", application_info(u"Revision"));
    write(u"App-Notes", application_info(u"Notes"));
    write(u"Started", platform::Format(u"Fail: %s", failure_text));
}

void RecordStartFailure() {
    WriteAppInfo(incomplete_application_text);
}

int ReportIncompleteApplication() {
    return ShowRuntimeMessage(MB_ICONERROR, incomplete_application_text);
}
