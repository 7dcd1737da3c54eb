// Opening and closing of the tag database (see database_open.h). A load reads the class
// lists, then the tag lists in the order internal, soft-PLC, base project, application,
// snapshotting the value-cell count after each, and then brings up what depends on the
// tags. A failed load shows its message once until an open succeeds again.
#include "tags/database_open.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/runtime_message.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/database_open_seams.h"
#include "tags/tag_list_reader.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <new>

namespace {

// Brings the tag database up and down behind a reference count kept in CTagsRuntime.
// OpenTagDatabase only counts up when the database is already loaded; otherwise it creates the
// CVoxDatabase, builds the paths and runs load_tag_lists, whose failure exits go through fail_open
// and leave no database behind. CloseTagDatabase undoes this once the count no longer holds it
// back, saving what depends on the tags before the database is destroyed. An open that returned 0
// has not raised the count, so it must not be paired with a close.
std::u16string program_file(const char16_t* name) {
    char16_t buffer[1024] = {};
    return APVoxTaneBinPath(name, buffer) != nullptr ? std::u16string(buffer) : std::u16string();
}

std::u16string database_file(const char16_t* name) {
    char16_t buffer[1024] = {};
    return APAppDatabasePath(name, buffer) != nullptr ? std::u16string(buffer) : std::u16string();
}

std::u16string incompatible_format_message(std::u16string_view path) {
    return u"Incompatible database format('" + std::u16string(path) + u"').";
}

// The application file's name and folder split at its last separator ("\" as written
// on Windows, or "/").
std::u16string project_missing_message(std::u16string_view application_file) {
    // For "C:\Apps\Mill.app" the separator is at 7, which gives the name "Mill.app" and the folder
    // "C:\Apps".
    const size_t separator = application_file.find_last_of(u"\\/");
    if (separator == std::u16string_view::npos)
        return platform::Format(u"The project '%s' was not found in the:\n\n'%s'.",
                                application_file, application_file);
    return platform::Format(u"The project '%s' was not found in the:\n\n'%s'.",
                            application_file.substr(separator + 1),
                            application_file.substr(0, separator));
}

// Returns 0 so that load_tag_lists can pass it straight on. The database is destroyed here, so the
// reference load_tag_lists holds to it is dead afterwards.
int fail_open(CTagsRuntime& tags, const std::u16string& message) {
    tags.m_database->SaveAndClear();
    tags.m_database.reset();
    if (!tags.m_databaseErrorShown) {
        ShowRuntimeMessage(MB_OK, message);
        tags.m_databaseErrorShown = true;
    }
    return 0;
}

// An existing application file means the project is there and its tag list is at fault; otherwise
// the project itself is reported missing.
std::u16string application_list_message(const std::u16string& list_path) {
    const char16_t* application_file = APGetAppIniPath();
    if (application_file != nullptr && IsExistingFile(application_file))
        return incompatible_format_message(list_path);
    return project_missing_message(application_file != nullptr ? application_file : u"");
}

// The tag lists in their order, each one's cells snapshot; 0 through the failure exit.
int load_tag_lists(CTagsRuntime& tags, const CTagDatabaseFiles& files) {
    CVoxDatabase& database = *tags.m_database;
    CTagDatabaseCounts& counts = tags.m_counts;
    // The counts live in CTagsRuntime and outlast a closed database, so a new load has to clear
    // the figures of the one before.
    counts.application_cells = counts.internal_cells = counts.soft_plc_cells = counts.base_cells =
        0;
    counts.internal = counts.soft_plc = counts.base_project = counts.application = 0;
    counts.tag_list_records = counts.tag_list_ignored_lines = 0;
    CVoxDatabase::NoteHeadersChanged();
    if (!LoadInternalTagList(database, files.internal_list))
        return fail_open(tags, incompatible_format_message(files.internal_list));
    // application_cells is the running count during every list: it is copied to the list's own
    // field and cleared for the next. If the internal list brings it to 40, internal_cells becomes
    // 40 and the next list starts from 0. After the last list it is left alone and holds the
    // application's own cells.
    counts.internal_cells = counts.application_cells;
    counts.application_cells = 0;
    // A disabled list leaves its cell count at 0. Unlike the internal and application lists, this
    // one and the base list cannot fail the open: their results are not looked at.
    if (counts.soft_plc_enabled)
        LoadSoftPlcTagList(database, files.soft_plc_list);
    counts.soft_plc_cells = counts.application_cells;
    counts.application_cells = 0;
    if (counts.base_tags_enabled)
        LoadBaseTagList(database, files.base_list);
    counts.base_cells = counts.application_cells;
    counts.application_cells = 0;
    if (!LoadApplicationTagList(database, files.application_list))
        return fail_open(tags, application_list_message(files.application_list));
    return 1;
}

} // namespace

CTagDatabaseFiles TagDatabaseFiles(const CTagsRuntime& tags) {
    CTagDatabaseFiles files;
    files.internal_list = program_file(u"tagi.bin");
    files.soft_plc_list = database_file(u"tagl.plc");
    files.base_list = database_file(u"basetagl.txt");
    files.application_list = database_file(u"tagl.txt");
    files.version_file = database_file(u"dbversio.bin");
    files.class_lists.push_back({database_file(u"class.lst"), CClassListFile::Origin::application});
    files.class_lists.push_back({program_file(u"classi.lst"), CClassListFile::Origin::internal});
    if (tags.m_counts.base_tags_enabled)
        files.class_lists.push_back({database_file(u"basclass.lst"), CClassListFile::Origin::base});
    return files;
}

int OpenTagDatabase(CTagsRuntime& tags) {
    if (tags.m_databaseReferences > 0 && tags.m_database) {
        ++tags.m_databaseReferences;
        return 1;
    }
    if (!tags.m_database) {
        tags.m_database.reset(new (std::nothrow) CVoxDatabase(tags.m_counts));
        if (!tags.m_database)
            return 0;
    }
    const CTagDatabaseFiles files = TagDatabaseFiles(tags);
    // A failure here returns without the message that fail_open shows.
    if (!tags.m_database->Initialize(files)) {
        tags.m_database.reset();
        return 0;
    }
    if (!load_tag_lists(tags, files))
        return 0;
    tags.m_database->IndexNames();
    tags.m_units.RestoreTagUnits(*tags.m_database);
    tags.m_database->ApplyStartupValues();
    // Comes after the startup values, so that a retentive element given both ends up with its
    // saved value.
    LoadRetentiveValues(*tags.m_database);
    // Raised only once the load has succeeded. From here on, an open made from within the steps
    // below takes the early return instead of loading again.
    ++tags.m_databaseReferences;
    LoadEventSettings();
    tags.m_databaseErrorShown = false;
    OpenSecurityContext();
    if (tags.m_ktrEnabled)
        CreateKTRTables();
    VXReloadGlobalProcedures();
    ClearEventScriptsTable();
    return 1;
}

void CloseTagDatabase(CTagsRuntime& tags, int flag) {
    --tags.m_databaseReferences;
    // With flag 1 a count of 2 drops to 1 and the database stays; a count of 1 drops to 0 and it
    // closes. With flag 0 a count of 3 closes too, and the references left are wiped at the end.
    if (flag != 0 && tags.m_databaseReferences > 0)
        return;
    if (!tags.m_database) {
        // A close without an open would leave -1 and make the next successful open count to 0
        // instead of 1.
        if (tags.m_databaseReferences < 0)
            tags.m_databaseReferences = 0;
        return;
    }
    SaveEventSettingsWhenModified();
    CloseSecurityContext();
    if (tags.m_ktrEnabled)
        SaveAndDestroyKTRTables();
    ClearEventScriptsTable();
    // Needs the tags still loaded, so it precedes SaveAndClear; RestoreTagUnits takes the units up
    // at the next load.
    tags.m_units.RememberTagUnits(*tags.m_database);
    tags.m_database->SaveAndClear();
    tags.m_database.reset();
    tags.m_databaseReferences = 0;
}
