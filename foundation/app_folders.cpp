// The folders of the product and of the application: how start-up sets them, how the
// [Directory] section of the application file overrides them and how a file name is
// composed with one of them.
#include "foundation/app_folders.h"

#include "exports/vx.h"
#include "foundation/existing_path.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

bool ends_with_separator(std::u16string_view text) {
    return !text.empty() && is_path_separator(text.back());
}

// The text with "/" appended when it is not empty and has no final separator.
std::u16string with_final_separator(std::u16string_view text) {
    std::u16string folder(text);
    if (!folder.empty() && !ends_with_separator(folder))
        folder += u'/';
    return folder;
}

// "\x" and "/x" are absolute, and so is a name with a drive letter ("D:x").
bool begins_with_separator(std::u16string_view text) {
    return !text.empty() && is_path_separator(text.front());
}

bool has_drive(std::u16string_view text) {
    return text.size() > 1 && text[1] == u':';
}

// [Directory] <key> of the application file with the folder's current text as its
// default; a value read is interpreted and gets its final separator, an empty value
// empties the folder, and the default coming back leaves the folder as it is.
void read_folder_override(const std::u16string& application_file, const char16_t* key,
                          std::u16string_view product_folder, std::u16string& folder) {
    char16_t value[260] = {};
    VXGetPrivateProfileString(u"Directory", key, folder.c_str(), value, 260,
                              application_file.c_str());
    if (folder != value)
        folder = with_final_separator(interpreted_path_text(value, product_folder));
}

} // namespace

std::u16string native_path_text(std::u16string_view text) {
    std::u16string native(platform::without_drive(text));
    std::replace(native.begin(), native.end(), u'\\', u'/');
    return native;
}

std::u16string interpreted_path_text(std::u16string_view text, std::u16string_view product_folder) {
    const std::u16string_view path = platform::without_drive(text);
    if (path.empty() || begins_with_separator(path))
        return native_path_text(path);
    return native_path_text(with_final_separator(product_folder) + std::u16string(path));
}

std::optional<std::u16string> composed_folder_path(std::u16string_view folder,
                                                   std::u16string_view name) {
    if (name.empty() || folder.empty())
        return std::nullopt;
    if (begins_with_separator(name) || has_drive(name))
        return native_path_text(name);
    std::u16string result(folder);
    if (!ends_with_separator(result))
        result += u'/';
    result += name;
    return native_path_text(result);
}

char16_t* copy_path_to_buffer(std::u16string_view text, char16_t* output) {
    if (output == nullptr || text.size() > max_composed_path_length)
        return nullptr;
    text.copy(output, text.size());
    output[text.size()] = u'\0';
    return output;
}

char16_t* ComposeFolderPath(std::u16string_view folder, const char16_t* name, char16_t* output) {
    if (output == nullptr || name == nullptr)
        return nullptr;
    const std::optional<std::u16string> path = composed_folder_path(folder, name);
    if (!path)
        return nullptr;
    return copy_path_to_buffer(*path, output);
}

void CApplicationFolders::InitVoxTanePath(std::u16string_view folder,
                                          std::u16string_view host_path) {
    product_folder = with_final_separator(native_path_text(folder));
    const std::u16string host = native_path_text(host_path);
    const size_t last_separator = host.rfind(u'/');
    bin_folder = last_separator == std::u16string::npos ? std::u16string()
                                                        : host.substr(0, last_separator + 1);
    driver_folder = product_folder + u"Drv";
    if (IsExistingFolder(driver_folder.c_str()))
        driver_folder += u'/';
    else
        driver_folder = bin_folder;
}

void CApplicationFolders::InitAppPath(std::u16string_view folder) {
    application_folder = with_final_separator(interpreted_path_text(folder, product_folder));
    screen_folder = application_folder + u"screen/";
    database_folder = application_folder + u"database/";
    config_folder = application_folder + u"config/";
    security_folder = application_folder + u"database/";
    history_folder = application_folder + u"hst/";
    alarm_folder = application_folder + u"alarm/";
    symbol_folder = application_folder + u"symbol/";
    web_folder = application_folder + u"web/";

    read_folder_override(application_file, u"Screen", product_folder, screen_folder);
    read_folder_override(application_file, u"Database", product_folder, database_folder);
    read_folder_override(application_file, u"Config", product_folder, config_folder);
    read_folder_override(application_file, u"Security", product_folder, security_folder);
    read_folder_override(application_file, u"Hst", product_folder, history_folder);
    read_folder_override(application_file, u"Alarm", product_folder, alarm_folder);
    read_folder_override(application_file, u"Symbol", product_folder, symbol_folder);

    DefaultDumpFolder() = web_folder + u"Dump/";
    std::u16string_view dump_folder = DefaultDumpFolder();
    dump_folder.remove_suffix(1);
    platform::create_folder(dump_folder);
}

bool CApplicationFolders::SelectTargetByProductID(int product_id) {
    const int rows = target_count < max_target_count ? target_count : max_target_count;
    for (int row = 0; row < rows; ++row) {
        if (targets[row].ProductID == product_id) {
            selected_target = row;
            return true;
        }
    }
    return false;
}

std::u16string& DefaultDumpFolder() {
    static std::u16string folder = platform::temporary_folder() + u"Dump/";
    return folder;
}

char16_t* GetModuleFolder(char16_t* buffer, void* module) {
    if (buffer == nullptr)
        return nullptr;
    buffer[0] = 0;
    try {
        std::u16string path;
        Dl_info info{};
        if (module == nullptr)
            path = platform::host_executable_path();
        else if (dladdr(reinterpret_cast<void*>(&GetModuleFolder), &info) != 0 &&
                 info.dli_fname != nullptr)
            path = platform::native_to_path(info.dli_fname);
        const size_t separator = path.find_last_of(u"/\\");
        const std::u16string folder =
            path.substr(0, separator == std::u16string::npos ? 0 : separator + 1);
        if (folder.size() < 260)
            std::copy(folder.c_str(), folder.c_str() + folder.size() + 1, buffer);
    } catch (...) {
        buffer[0] = 0;
    }
    return buffer;
}
