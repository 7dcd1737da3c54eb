// The INI and registry functions. The INI files go through the cached INI engine as the
// script names them; the registry is the runtime's store in the product folder.

#include "builtins/configuration_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"
#include "foundation/existing_path.h"
#include "platform/text.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

// Answers the script's INI and registry calls by checking and converting the arguments, then
// passing the work to the VX profile exports or to the runtime's registry store. Both registry
// readers share ReadRegistryValue, which turns a main key, key and name into one record holding
// either a failure code or a typed value, and each shapes its own result from that record. The
// writer makes its own checks but answers with the same range of negative codes. The ActiveX test
// walks the class keys of the store and stops at the first control that matches.
constexpr int profile_text_size = 255;
// Counts bytes, not characters: 1025 characters and the terminator take exactly 2052 and pass,
// while 1026 take 2054 and are refused.
constexpr int registry_buffer_bytes = 2052;
constexpr size_t class_name_max = 260;
constexpr size_t server_file_max = 260;
constexpr size_t program_id_max = 79;
constexpr std::u16string_view class_ids_key = u"CLSID";
constexpr int classes_root = 1;

bool holds_line_break(std::u16string_view text) {
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // end before it and a NUL in the text would go unnoticed.
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// A text default value of a sub-key, when it is one of at most `limit` characters.
std::optional<std::u16string> default_text(const CRegistryStore& store, std::u16string_view key,
                                           size_t limit) {
    const std::optional<CRegistryValue> value = store.read_value(classes_root, key, u"");
    if (!value || value->type != CRegistryValueType::text || value->text.size() > limit)
        return std::nullopt;
    return value->text;
}

} // namespace

// Number 5 passes here although the store has no such key, so a caller must test for
// performance_data_root before it goes to the store.
std::optional<int> RegistryRootFromIndex(int32_t index) {
    if (index < 0 || index > performance_data_root)
        return std::nullopt;
    return index;
}

CRegistryReading ReadRegistryValue(const CMathValue& main_key, const CMathValue& key,
                                   const CMathValue& name) {
    CRegistryReading reading;
    const std::optional<int> root = RegistryRootFromIndex(argument_integer(main_key));
    if (!root) {
        reading.code = -1;
        return reading;
    }
    // Set ahead of the lookups, so each plain return below reports -3. A text too long for the
    // buffer also ends with this code, because its case leaves the record as it is.
    reading.code = -3;
    if (*root == performance_data_root)
        return reading;
    const CRegistryStore store = CRegistryStore::Runtime();
    const std::u16string key_text = argument_string(key);
    if (!store.key_exists(*root, key_text))
        return reading;
    const std::optional<CRegistryValue> value =
        store.read_value(*root, key_text, argument_string(name));
    if (!value)
        return reading;
    switch (value->type) {
    case CRegistryValueType::number:
        // Replaces the whole record, which also turns the preset -3 into code 0.
        reading = {0, 0, value->number, {}};
        break;
    case CRegistryValueType::text:
        // A text and its terminator must fit the reading buffer.
        if ((value->text.size() + 1) * 2 <= registry_buffer_bytes)
            reading = {0, 1, 0, value->text};
        break;
    default:
        reading.code = -2;
        break;
    }
    return reading;
}

bool IsActiveXControlKey(const CRegistryStore& store, std::u16string_view class_key) {
    // The key comes without a trailing backslash and relative to the classes root, so CLSID\X is
    // tested as CLSID\X\InprocServer32 and so on.
    const std::u16string prefix = std::u16string(class_key) + u'\\';
    return store.key_exists(classes_root, prefix + u"InprocServer32") &&
           store.key_exists(classes_root, prefix + u"ProgID") &&
           (store.key_exists(classes_root, prefix + u"Control") ||
            store.key_exists(classes_root, prefix + u"ToolboxBitmap32"));
}

void BuiltinGetPrivateProfileString(CMathValue* result, int argument_count,
                                    CMathValue** arguments) {
    // Set first, so every early return below answers an empty text.
    set_text_result(result, u"");
    if (!has_arguments(argument_count, arguments, 4))
        return;
    for (int i = 0; i < 4; ++i)
        if (!is_text(*arguments[i]))
            return;
    const std::u16string section(text_argument(*arguments[0]));
    const std::u16string key(text_argument(*arguments[1]));
    const std::u16string fallback(text_argument(*arguments[2]));
    const std::u16string file(text_argument(*arguments[3]));
    // Zeroed, so it reads as an empty text if nothing is written to it; the size passed along
    // counts characters, not bytes.
    char16_t value[profile_text_size] = {};
    VXGetPrivateProfileString(section.c_str(), key.c_str(), fallback.c_str(), value,
                              profile_text_size, file.c_str());
    set_text_result(result, value);
}

void BuiltinWritePrivateProfileString(CMathValue* result, int argument_count,
                                      CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 4))
        return fail_with_zero(result);
    for (int i = 0; i < 4; ++i)
        if (!is_text(*arguments[i]))
            return fail_with_zero(result);
    // All checks come before the call that writes, so a refused argument leaves the file as it
    // was.
    for (int i = 0; i < 3; ++i)
        if (holds_line_break(text_argument(*arguments[i])))
            return fail_with_zero(result);
    const std::u16string section(text_argument(*arguments[0]));
    const std::u16string key(text_argument(*arguments[1]));
    const std::u16string value(text_argument(*arguments[2]));
    const std::u16string file(text_argument(*arguments[3]));
    set_integer_result(result, VXWritePrivateProfileString(section.c_str(), key.c_str(),
                                                           value.c_str(), file.c_str()));
}

void BuiltinSetRegValue(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 5))
        return set_integer_result(result, -1);
    const std::optional<int> root = RegistryRootFromIndex(argument_integer(*arguments[0]));
    if (!root)
        return set_integer_result(result, -1);
    const std::u16string key = argument_string(*arguments[1]);
    const std::u16string name = argument_string(*arguments[2]);
    CRegistryValue value;
    switch (argument_integer(*arguments[3])) {
    case 0: {
        // The low 32 bits of the value truncated toward zero: -1 stores 0xFFFFFFFF.
        const double number = std::trunc(argument_real(*arguments[4]));
        // Converting NaN, an infinity or a number beyond the 64-bit range to an integer is
        // undefined, so these become 0; the limit lies just below 2 to the power 63.
        const int64_t whole =
            std::isfinite(number) && std::fabs(number) < 9.2e18 ? static_cast<int64_t>(number) : 0;
        // The cast keeps the remainder modulo 2 to the power 32: 4294967301.7 was cut to
        // 4294967301 and is stored as 5.
        value = CRegistryValue::of_number(static_cast<uint32_t>(whole));
        break;
    }
    case 1:
        value = CRegistryValue::of_text(argument_string(*arguments[4]));
        break;
    default:
        return set_integer_result(result, -2);
    }
    // Tested after the value type, so main key 5 with an unknown type answers -2, and with type 0
    // or 1 answers -3.
    if (*root == performance_data_root)
        return set_integer_result(result, -3);
    set_integer_result(result,
                       CRegistryStore::Runtime().write_value(*root, key, name, value) ? 0 : -3);
}

void BuiltinGetRegValue(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return set_integer_result(result, -1);
    const CRegistryReading reading = ReadRegistryValue(*arguments[0], *arguments[1], *arguments[2]);
    if (reading.code != 0)
        return set_integer_result(result, reading.code);
    // The number is unsigned and can reach 4294967295, more than a signed 32-bit integer holds,
    // while a double holds it exactly. It is never negative, so a negative number from this
    // function is a failure code.
    if (reading.kind == 0)
        return set_real_result(result, static_cast<double>(reading.number));
    set_text_result(result, reading.text);
}

void BuiltinGetRegValueType(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return set_integer_result(result, -1);
    const CRegistryReading reading = ReadRegistryValue(*arguments[0], *arguments[1], *arguments[2]);
    // Kinds are 0 and 1 and failure codes are negative, so one integer carries both without
    // overlap.
    set_integer_result(result, reading.code != 0 ? reading.code : reading.kind);
}

void BuiltinIsActiveXReg(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2))
        return;
    const int32_t type = argument_integer(*arguments[0]);
    std::u16string wanted = argument_string(*arguments[1]);
    wanted.push_back(u'\0');
    VXTrimString(wanted.data());
    // Trimming the buffer cannot change the string's own length, so it is measured again up to the
    // first NUL. Without this the NUL pushed above would stay part of the text compared below.
    wanted.resize(std::u16string_view(wanted.c_str()).size());
    const CRegistryStore store = CRegistryStore::Runtime();
    if (!store.key_exists(classes_root, class_ids_key))
        return;
    for (const std::u16string& class_id : store.sub_keys(classes_root, class_ids_key)) {
        if (class_id.size() > class_name_max)
            continue;
        const std::u16string class_key = std::u16string(class_ids_key) + u'\\' + class_id;
        if (!IsActiveXControlKey(store, class_key))
            continue;
        const std::optional<std::u16string> server =
            default_text(store, class_key + u"\\InprocServer32", server_file_max);
        const std::optional<std::u16string> program_id =
            default_text(store, class_key + u"\\ProgID", program_id_max);
        // Both texts are required whichever one is searched for: a class without a usable ProgID
        // text is passed over even in a search by server file.
        if (!server || !program_id)
            continue;
        // Type 0 compares the program id and any other type the server file. The file's existence
        // is tested last, so it is looked up only for a server name that already matched.
        const bool matches = type == 0 ? platform::equal_ignoring_case(*program_id, wanted)
                                       : platform::equal_ignoring_case(*server, wanted) &&
                                             IsExistingFile(server->c_str()) != 0;
        if (matches)
            return set_integer_result(result, 1);
    }
}
