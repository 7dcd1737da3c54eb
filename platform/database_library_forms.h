// The records and entry-point forms of the database library "HalvetADO.dll", as the
// runtime's wrappers (history/database_library.h) bind them through the module table and
// as our own library (siblings/ado/) registers them.
//
//   _CHvADOValue value;                       // type 6, empty
//   auto* set_int = platform::from_entry_point<HvADOSetIntForm>(entry);  set_int(&value, 5);
//
// Layout. Both sides are our own code in one process, so the records take their natural
// 64-bit layout in the field order of the library's interface: a text is one owned
// pointer (HvADOText, 8 bytes), pointers and handles are 8 bytes. Each size is checked
// below. Handles are opaque pointers, 0 meaning none; texts are UTF-16; a FILETIME is UTC
// or local as the caller says.
#pragma once

#include "exports/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A text field of the records: an owned, NUL-terminated UTF-16 buffer on the heap, null
// for the empty text. Both sides of the library allocate and free it with new[]/delete[]
// through these members, so a text the library writes is freed by the runtime.
class HvADOText {
public:
    HvADOText() = default;
    HvADOText(std::u16string_view text) { assign(text); }
    HvADOText(const HvADOText& other) { assign(other.view()); }
    HvADOText& operator=(const HvADOText& other) {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    ~HvADOText() { delete[] characters_; }

    void assign(std::u16string_view text) {
        text = text.substr(0, text.find(u'\0'));
        // A text no longer than the one held fits its buffer (at least that long + 1).
        if (characters_ != nullptr && !text.empty() &&
            text.size() <= std::char_traits<char16_t>::length(characters_)) {
            std::char_traits<char16_t>::move(characters_, text.data(), text.size());
            characters_[text.size()] = 0;
            return;
        }
        char16_t* fresh = nullptr;
        if (!text.empty()) {
            fresh = new char16_t[text.size() + 1];
            text.copy(fresh, text.size());
            fresh[text.size()] = 0;
        }
        delete[] characters_;
        characters_ = fresh;
    }
    void clear() { assign({}); }
    std::u16string_view view() const {
        return characters_ != nullptr ? std::u16string_view(characters_) : std::u16string_view();
    }
    // Never null: the empty text is u"".
    const char16_t* c_str() const { return characters_ != nullptr ? characters_ : u""; }
    bool empty() const { return characters_ == nullptr; }

private:
    char16_t* characters_ = nullptr;
};
static_assert(sizeof(HvADOText) == 8);

// Type codes of a value and of a table column.
enum HvADOValueType : uint8_t {
    hvado_boolean = 0,
    hvado_integer = 1,
    hvado_double = 2,
    hvado_text = 3,
    hvado_time_stamp = 5,
    hvado_empty = 6,
};

// One typed value of a row or of a criterion. A copy takes the type and only the member
// that belongs to it (types 0 and 1 the integer, 2 the double, 3 the text, 5 the time
// stamp); the other members of the target keep what they held.
struct _CHvADOValue {
    uint8_t type = hvado_empty;
    int32_t integer = 0; // also the boolean
    double real = 0.0;
    HvADOText text;
    FILETIME time{0, 0};

    _CHvADOValue() = default;
    _CHvADOValue(const _CHvADOValue& other) { *this = other; }
    _CHvADOValue& operator=(const _CHvADOValue& other) {
        if (this == &other)
            return *this;
        type = other.type;
        switch (other.type) {
        case hvado_boolean:
        case hvado_integer:
            integer = other.integer;
            break;
        case hvado_double:
            real = other.real;
            break;
        case hvado_text:
            text = other.text;
            break;
        case hvado_time_stamp:
            time = other.time;
            break;
        default:
            break;
        }
        return *this;
    }
};
static_assert(offsetof(_CHvADOValue, integer) == 4 && offsetof(_CHvADOValue, real) == 8 &&
              offsetof(_CHvADOValue, text) == 16 && offsetof(_CHvADOValue, time) == 24 &&
              sizeof(_CHvADOValue) == 32);

// Operator codes of a comparison and connector codes of a criterion.
enum HvADOCriteriaCode : int32_t {
    hvado_not_filled = -1,
    hvado_equal = 0,
    hvado_less = 4,
    hvado_less_or_equal = 5,
    hvado_greater = 6,
    hvado_greater_or_equal = 7,
    hvado_or = 11,
    hvado_and = 12,
    hvado_open_bracket = 13,
    hvado_close_bracket = 14,
};

// One entry of a query condition: a comparison (column, operator, operand) or a
// connector (code only). Created unfilled: column 0, code -1, operand empty.
struct _CHvADOCriteria {
    int32_t column = 0; // 0-based in the table's column list
    int32_t code = hvado_not_filled;
    _CHvADOValue operand;
};
static_assert(offsetof(_CHvADOCriteria, code) == 4 && offsetof(_CHvADOCriteria, operand) == 8 &&
              sizeof(_CHvADOCriteria) == 40);

// One connection half of a database configuration. Our library reads: connection text 1
// the engine ("sqlite" or "postgresql"), connection text 2 the database (an SQLite file,
// relative to the configuration folder, or a PostgreSQL service or connection text), the
// setting `connect_timeout` (seconds a busy database is waited for), the table name, and
// `create_missing_table` (nonzero: a missing table is made).
struct HvADOConfig {
    int32_t use_defaults = 0; // nonzero: the merge fills this half from the defaults
    HvADOText connection1;
    HvADOText connection2;
    HvADOText connection3;
    int32_t connect_timeout = 120;
    HvADOText text4;
    HvADOText text5;
    int32_t setting708 = 0;
    HvADOText connection6;
    int32_t settings852[4] = {0, 0, 0, 0};
    HvADOText table_name;
    int32_t create_missing_table = 1;
    int32_t setting1012 = 0;
    unsigned char kept_by_library[80] = {}; // not touched by the runtime

    HvADOConfig() = default;
    // A copy copies every field but the library's own bytes.
    HvADOConfig(const HvADOConfig& other) { *this = other; }
    HvADOConfig& operator=(const HvADOConfig& other) {
        if (this == &other)
            return *this;
        use_defaults = other.use_defaults;
        connection1 = other.connection1;
        connection2 = other.connection2;
        connection3 = other.connection3;
        connect_timeout = other.connect_timeout;
        text4 = other.text4;
        text5 = other.text5;
        setting708 = other.setting708;
        connection6 = other.connection6;
        for (int i = 0; i < 4; ++i)
            settings852[i] = other.settings852[i];
        table_name = other.table_name;
        create_missing_table = other.create_missing_table;
        setting1012 = other.setting1012;
        return *this;
    }
};
static_assert(offsetof(HvADOConfig, connection1) == 8 && offsetof(HvADOConfig, connection3) == 24 &&
              offsetof(HvADOConfig, connect_timeout) == 32 && offsetof(HvADOConfig, text4) == 40 &&
              offsetof(HvADOConfig, setting708) == 56 && offsetof(HvADOConfig, connection6) == 64 &&
              offsetof(HvADOConfig, settings852) == 72 && offsetof(HvADOConfig, table_name) == 88 &&
              offsetof(HvADOConfig, create_missing_table) == 96 &&
              offsetof(HvADOConfig, kept_by_library) == 104 && sizeof(HvADOConfig) == 184);

// A database configuration: the primary and the secondary half and two settings, the
// first taken with the secondary half's defaults, the second with the primary's.
struct HvADODBConfig {
    HvADOConfig primary;
    HvADOConfig secondary;
    int32_t secondary_defaults_setting = 0;
    int32_t primary_defaults_setting = 1;
};
static_assert(offsetof(HvADODBConfig, secondary) == 184 &&
              offsetof(HvADODBConfig, secondary_defaults_setting) == 368 &&
              sizeof(HvADODBConfig) == 376);

// Copies the connection settings a half takes from the defaults: connection texts 1, 2,
// 3 and 6, the connect time-out and the settings at 708 and 852-864 (the library's
// offsets); the table name, texts 4 and 5 and the two table settings stay.
inline void copy_connection_settings(HvADOConfig& half, const HvADOConfig& defaults) {
    half.connection1 = defaults.connection1;
    half.connection2 = defaults.connection2;
    half.connection3 = defaults.connection3;
    half.connection6 = defaults.connection6;
    half.connect_timeout = defaults.connect_timeout;
    half.setting708 = defaults.setting708;
    for (int i = 0; i < 4; ++i)
        half.settings852[i] = defaults.settings852[i];
}

// Fills each half whose use-defaults flag is set from the same half of `defaults`; the
// secondary half brings the setting that goes with it, the primary half its own.
inline void merge_default_db_config(HvADODBConfig& config, const HvADODBConfig& defaults) {
    if (config.primary.use_defaults != 0) {
        copy_connection_settings(config.primary, defaults.primary);
        config.primary_defaults_setting = defaults.primary_defaults_setting;
    }
    if (config.secondary.use_defaults != 0) {
        copy_connection_settings(config.secondary, defaults.secondary);
        config.secondary_defaults_setting = defaults.secondary_defaults_setting;
    }
}

// The connection record of the QX historian; the runtime reads none of its fields.
struct QXConnectionConfig {
    int32_t setting0 = 0;
    HvADOText texts1[4];
    int32_t setting564 = 0;
    HvADOText texts2[4];
    int32_t setting1128 = 0;
};
static_assert(offsetof(QXConnectionConfig, texts1) == 8 &&
              offsetof(QXConnectionConfig, setting564) == 40 &&
              offsetof(QXConnectionConfig, texts2) == 48 &&
              offsetof(QXConnectionConfig, setting1128) == 80 && sizeof(QXConnectionConfig) == 88);

// The entry points, one form each, in the library's argument order. Column name arrays
// hold `count` texts, type arrays `count` type codes. A result "not used" is void.
using HvADOLoadDefaultDBConfigExForm = void(HvADODBConfig* config, const char16_t* folder);
using HvADOLoadDBConfigExForm = void(HvADODBConfig* config, const char16_t* path);
using HvADOSaveDBConfigExForm = void(const HvADODBConfig* config, const char16_t* path);
using HvADOOpenExForm = void*(HvADODBConfig* config, const char16_t* folder, int32_t count,
                              const char16_t* const* names, const int32_t* types, int32_t zero1,
                              int32_t zero2, int32_t zero3, int32_t zero4, int32_t zero5);
using HvADOOpenFromConfigForm = void*(const char16_t* path, const char16_t* folder, int32_t count,
                                      const char16_t* const* names, const int32_t* types,
                                      int32_t key_count, const int32_t* keys, int32_t flag,
                                      const int32_t* column_list, int32_t mode);
using HvADOCloseForm = void(void* handle);
// `order` holds `order_count` pairs (column, 1 ascending / 0 descending).
using HvADOQueryForm = int32_t(void* handle, int32_t selected_count, const int32_t* selected,
                               int32_t criteria_count, const _CHvADOCriteria* criteria,
                               int32_t order_count, const int32_t* order, int32_t row_limit,
                               int32_t zero);
using HvADOEndQueryForm = void(void* handle);
// Fills one value per selected column and then the row's time-zone bias (integer).
using HvADONextForm = int32_t(void* handle, _CHvADOValue* values);
using HvADOGetIntForm = int32_t(const _CHvADOValue* value);
using HvADOGetDoubleForm = double(const _CHvADOValue* value);
using HvADOGetStringForm = void(const _CHvADOValue* value, char16_t* buffer, int32_t size);
using HvADOGetTSForm = void(const _CHvADOValue* value, FILETIME* time);
using HvADOGetStringPropertyForm = void(const _CHvADOValue* value, HvADOText* text);
using HvADOSetIntForm = void(_CHvADOValue* value, int32_t integer);
using HvADOSetDoubleForm = void(_CHvADOValue* value, double real);
using HvADOSetStringForm = void(_CHvADOValue* value, const char16_t* text);
using HvADOSetTSForm = void(_CHvADOValue* value, const FILETIME* time);
using HvADOSetIntCriteriaForm = void(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                                     int32_t integer);
using HvADOSetDoubleCriteriaForm = void(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                                        double real);
using HvADOSetTSCriteriaForm = void(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                                    const FILETIME* time);
using HvADOSetStringCriteriaForm = void(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                                        const char16_t* text);
using HvADOSetCriteriaForm = void(_CHvADOCriteria* criterion, int32_t connector);
using HvADOGenerateCriteriasForm = void(const char16_t* condition, int32_t count,
                                        const char16_t* const* names, const int32_t* types,
                                        std::vector<_CHvADOCriteria>* criteria);
using HvADOAddForm = int32_t(void* handle, const _CHvADOValue* values);
using HvADOUpdateForm = int32_t(void* handle, int32_t count, const int32_t* columns,
                                const _CHvADOValue* values, int32_t criteria_count,
                                const _CHvADOCriteria* criteria);
using HvADOUpdateCurrentForm = int32_t(void* handle, int32_t count, const int32_t* columns,
                                       const _CHvADOValue* values);
using HvADODeleteForm = int32_t(void* handle, int32_t criteria_count,
                                const _CHvADOCriteria* criteria);
using HvADOSyncForm = int32_t(void* handle, FILETIME start, FILETIME end);
using HvADOSyncStatusForm = int32_t(void* handle);
using HvADOSetSyncKeysForm = void(void* handle, int32_t count, const int32_t* columns);
using HvADOGetUpdateTagsForm = void(void* handle, std::vector<CVar>* tags);
// The text lives as long as the handle; null for none.
using HvADOGetTableForm = const char16_t*(void* handle);
using HvADOLoadQXConfigForm = void(QXConnectionConfig* config, const char16_t* path);
using HvADOQXOpenForm = void*(int32_t group, const QXConnectionConfig* config,
                              const char16_t* folder, int32_t count, const char16_t* const* names,
                              const int32_t* types);
using HvADOQXAddForm = int32_t(void* handle, int32_t column, const _CHvADOValue* value,
                               const _CHvADOValue* time_stamp, const _CHvADOValue* quality);
