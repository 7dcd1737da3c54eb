// The trend groups' entry points of our database library. The historian's table keeps a
// value as text (a real in its shortest form that reads back exactly), since one table
// holds the rows of text tags and number tags alike.
#include "siblings/ado/entry_point_guard.h"
#include "siblings/ado/trend_entry_points.h"

#include "platform/library_trace.h"
#include "platform/text.h"
#include "siblings/ado/database_configuration.h"
#include "siblings/ado/database_configuration_writer.h"
#include "siblings/ado/history_table.h"

#include <charconv>
#include <exception>

namespace trend_entry {
namespace {

using hvado_entry::trace_failure;
using hvado_entry::traced;

// The handle must be a CHistoryTable pointer that was turned into void*, as qx_open returns it;
// the cast checks nothing.
CHistoryTable* table_of(void* handle) {
    return static_cast<CHistoryTable*>(handle);
}

// The historian's columns.
enum HistorianColumn { historian_tag, historian_time, historian_value, historian_quality };
// The order must match HistorianColumn: qx_open uses those values as key positions and qx_add as
// indexes into its row.
const std::vector<CTableColumn>& historian_columns() {
    static const std::vector<CTableColumn> columns = {{"Column_Name", hvado_text},
                                                      {"Time_Stamp", hvado_time_stamp},
                                                      {"Value", hvado_text},
                                                      {"Quality", hvado_integer}};
    return columns;
}

// Gives the text stored in the historian's text column, whatever type the value has; a type not
// listed gives an empty text.
std::u16string value_text(const _CHvADOValue& value) {
    switch (value.type) {
    case hvado_text:
        return std::u16string(value.text.view());
    // A boolean takes the integer's path, so it is stored as a decimal number and not as a word.
    case hvado_boolean:
    case hvado_integer:
        return platform::utf8_to_utf16(std::to_string(value.integer));
    case hvado_double: {
        // The shortest form of a double takes at most 24 characters, so the buffer suffices and
        // the result's error code is not looked at.
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.real);
        // to_chars writes no terminating zero; the length comes from the end pointer it returns.
        return platform::utf8_to_utf16(std::string_view(buffer, result.ptr - buffer));
    }
    default:
        return {};
    }
}

} // namespace

void load_db_config_ex(HvADODBConfig* config, const char16_t* path) {
    if (config == nullptr || path == nullptr)
        return;
    traced("HvADOLoadDBConfigEx", 0, [&](std::string& error) {
        // Loads into a local record and copies it over only on success, so a failed load cannot
        // leave the caller's record half filled.
        HvADODBConfig loaded;
        if (load_database_configuration(path, loaded, error))
            *config = loaded;
        return 0;
    });
}

void save_db_config_ex(const HvADODBConfig* config, const char16_t* path) {
    if (config == nullptr || path == nullptr)
        return;
    traced("HvADOSaveDBConfigEx", 0, [&](std::string& error) {
        save_database_configuration(path, *config, error);
        return 0;
    });
}

const char16_t* get_primary_table(void* handle) {
    return handle != nullptr ? table_of(handle)->PrimaryTableName() : nullptr;
}

const char16_t* get_secondary_table(void* handle) {
    return handle != nullptr ? table_of(handle)->SecondaryTableName() : nullptr;
}

// Takes over only five fields of the primary half and leaves the rest of the caller's record as it
// was. A failed load changes nothing.
void load_qx_config(QXConnectionConfig* config, const char16_t* path) {
    if (config == nullptr || path == nullptr)
        return;
    traced("HvADOLoadQXConfig", 0, [&](std::string& error) {
        HvADODBConfig loaded;
        if (!load_database_configuration(path, loaded, error))
            return 0;
        const HvADOConfig& half = loaded.primary;
        // qx_open reads these same slots back into the same fields, so the two assignments must be
        // changed together.
        config->texts1[0] = half.connection1;
        config->texts1[1] = half.connection2;
        config->texts1[2] = half.table_name;
        config->setting0 = half.create_missing_table;
        config->setting564 = half.connect_timeout;
        return 0;
    });
}

// Rebuilds a table request from the flat record that load_qx_config fills. The group and the types
// are not used, since one column layout serves all tags.
void* qx_open(int32_t, const QXConnectionConfig* config, const char16_t* folder, int32_t count,
              const char16_t* const* names, const int32_t*) {
    if (config == nullptr || count <= 0 || names == nullptr)
        return nullptr;
    return traced("HvADOQXOpen", static_cast<void*>(nullptr), [&](std::string& error) -> void* {
        CTableOpenRequest request;
        HvADOConfig& half = request.config.primary;
        half.connection1 = config->texts1[0];
        half.connection2 = config->texts1[1];
        half.table_name = config->texts1[2];
        half.create_missing_table = config->setting0;
        half.connect_timeout = config->setting564;
        request.config.secondary.connection1.clear();
        // A null or empty folder means the current directory.
        request.folder = folder != nullptr && *folder != 0 ? folder : u".";
        request.columns = historian_columns();
        request.keys = {historian_tag, historian_time};
        // Adds one label per name in the given order, an empty one for a null name, so that a
        // tag's index stays its column in qx_add: with names A, null, C, column 2 is still C.
        for (int i = 0; i < count; ++i)
            request.labels.emplace_back(names[i] != nullptr ? names[i] : u"");
        // Releasing hands the table to the caller as a bare handle; the owning pointer would
        // otherwise destroy it on return. A failed open releases null.
        return CHistoryTable::Open(request, error).release();
    });
}

int32_t qx_add(void* handle, int32_t column, const _CHvADOValue* value,
               const _CHvADOValue* time_stamp, const _CHvADOValue* quality) {
    if (handle == nullptr || value == nullptr || time_stamp == nullptr || quality == nullptr)
        return 0;
    CHistoryTable* table = table_of(handle);
    // Labels are indexed without a check below, so the range is tested first: a table opened with
    // 3 names takes columns 0 to 2.
    if (column < 0 || column >= static_cast<int>(table->Labels().size()))
        return 0;
    return traced("HvADOQXAdd", 0, [&](std::string& error) {
        _CHvADOValue row[4];
        row[historian_tag].type = hvado_text;
        row[historian_tag].text.assign(table->Labels()[static_cast<size_t>(column)]);
        // The time stamp is passed on with the type it came with, unlike the other three columns,
        // whose types are set here.
        row[historian_time] = *time_stamp;
        row[historian_value].type = hvado_text;
        row[historian_value].text.assign(value_text(*value));
        row[historian_quality].type = hvado_integer;
        // A quality that is neither integer nor boolean is stored as 0; the row is still added.
        row[historian_quality].integer =
            quality->type == hvado_integer || quality->type == hvado_boolean ? quality->integer : 0;
        return table->Add(row, error);
    });
}

} // namespace trend_entry
