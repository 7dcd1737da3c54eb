// The product's and the application's folders, the two INI paths and the target list,
// held by the application object, and the composition of file names from a folder.
// Every folder is stored native: a text read from an INI file or given by a caller is
// interpreted once (absolute, or relative to the product folder; a drive dropped) when
// it is stored, and kept with "/" only, so that every path handed out opens with the
// system's own calls.
//
//   CApplicationFolders& folders = GetVoxtaneApp().m_folders;
//   ComposeFolderPath(folders.database_folder, u"tagl.txt", buffer);
#pragma once

#include "platform/path_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Longest text the composing exports write: their buffers hold 260 characters with the
// terminator.
inline constexpr size_t max_composed_path_length = 259;

// One row of the target list of the program INI (sections "Target%d").
struct CTargetEntry {
    std::u16string Name; // at most 255 characters
    int ForCE = 0;       // 1 when [TargetN] ForCE is "TRUE"
    uint16_t CompanyID = 0;
    uint16_t ProductID = 0;
};

class CApplicationFolders {
public:
    static constexpr int max_target_count = 32;

    // Product folder, its bin folder (the host's folder) and the driver folder.
    std::u16string product_folder;
    std::u16string bin_folder;
    std::u16string driver_folder;
    std::u16string program_ini_path;
    std::u16string application_folder;
    std::u16string application_file;
    std::u16string screen_folder;
    std::u16string symbol_folder;
    std::u16string web_folder;
    std::u16string database_folder;
    std::u16string config_folder;
    std::u16string history_folder;
    std::u16string alarm_folder;
    std::u16string security_folder;

    // Rows filled by start-up; `target_count` is the number of rows read (at most 32).
    std::array<CTargetEntry, max_target_count> targets;
    int target_count = 0;
    // The row the event logger reports; APVoxTaneSetStr of [Info] ProductID changes it.
    int selected_target = 0;

    // Sets the product folder (a separator appended when missing, not to the empty
    // text), the bin folder (the host's path cut after its last separator) and the
    // driver folder ("<product>Drv/" when that folder exists, else the bin folder), all
    // in their native form.
    void InitVoxTanePath(std::u16string_view folder, std::u16string_view host_path);

    // Sets the application folder and the folders under it, then takes the [Directory]
    // overrides of the application file (`application_file`, set before this call) and
    // points DefaultDumpFolder at "<web>Dump/", creating that folder. The folder and the
    // overrides are interpreted against the product folder (see
    // interpreted_path_text), so the product folder is set first.
    void InitAppPath(std::u16string_view folder);

    // Selects the first of the rows read whose ProductID equals `product_id`; false
    // (the selection unchanged) when none does.
    bool SelectTargetByProductID(int product_id);
};

// The native form of a path text written on Windows: a drive prefix ("C:") dropped and
// every "\" written as "/", as the file layer reads it (C:\App\a.txt gives /App/a.txt).
std::u16string native_path_text(std::u16string_view text);

// The stored form of a folder or file path read from an INI file or given by a caller;
// one rule for every folder key ([Application] Directory and Configuration, the
// [Directory] overrides) and for the folder setters: a drive prefix ("C:") is dropped;
// a text that then begins with "\" or "/" is absolute; any other text is relative to
// the product folder, joined to it with one separator (relative to the working folder
// only while the product folder is empty). The result is native; no final separator
// is added, and the empty text stays empty.
//   "C:\Apps\Big" -> "/Apps/Big"    "..\screens" -> "<product>/../screens"
std::u16string interpreted_path_text(std::u16string_view text, std::u16string_view product_folder);

// The native text of `name` composed with the stored `folder`, or nothing when the name
// or the folder is empty. Names beginning with "\" or "/" or with a drive ("X:") are
// absolute and come back alone (native); others follow the folder and a separator.
std::optional<std::u16string> composed_folder_path(std::u16string_view folder,
                                                   std::u16string_view name);

// Writes the composition of `name` with `folder` (see composed_folder_path) into the
// 260-character `output` and returns it. Returns null and leaves the output untouched
// when the output or the name is null, nothing is composed, or the result is longer
// than 259 characters.
char16_t* ComposeFolderPath(std::u16string_view folder, const char16_t* name, char16_t* output);

// Copies `text` with its terminator into the 260-character `output`; null (the output
// untouched) when the output is null or the text is longer than 259 characters.
char16_t* copy_path_to_buffer(std::u16string_view text, char16_t* output);

using platform::is_path_separator;

// The folder of crash and diagnostic dumps, process-wide: "Dump/" in the system's
// temporary folder at load (where the product has its fixed dump folder), the web
// folder's "Dump/" once InitAppPath ran. Changed only at start-up; read by the crash
// filter without a lock.
std::u16string& DefaultDumpFolder();

// The folder of the module's file with its final "/", in the 260-character buffer: the
// host executable's folder for a null module, else this library's. The empty text
// when the path cannot be taken; null for a null buffer.
char16_t* GetModuleFolder(char16_t* buffer, void* module);
