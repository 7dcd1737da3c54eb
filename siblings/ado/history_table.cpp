// The open tables of our database library over the engine layer.
#include "siblings/ado/history_table.h"

#include "platform/file_system.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "siblings/ado/local_time_criteria.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// The high half is widened before the shift; shifting it as 32 bits would lose it. High 1 and low
// 5 give 4294967301.
int64_t filetime_count(FILETIME time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

// The reverse of filetime_count: the narrowing cast keeps the low 32 bits, so 4294967301 gives low
// 5 and high 1 again.
FILETIME filetime_of(int64_t count) {
    const auto bits = static_cast<uint64_t>(count);
    return FILETIME{static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}

// Decides both the type a column is created with and the form its cells are read in. Time stamps
// travel as 64-bit counts whatever the database stores, because read_sql and write_sql convert
// around them; an unknown type is treated as text.
CDatabaseColumnType engine_type(int32_t type) {
    switch (type) {
    case hvado_boolean:
    case hvado_integer:
        return CDatabaseColumnType::integer;
    case hvado_double:
        return CDatabaseColumnType::real;
    case hvado_time_stamp:
        return CDatabaseColumnType::big_integer;
    default:
        return CDatabaseColumnType::text;
    }
}

// A real as an integer, defined for every double.
int64_t integer_of(double real) {
    if (std::isnan(real))
        return 0;
    // The bounds sit a little inside the int64 range, since INT64_MAX has no exact double and
    // casting a real beyond the range is undefined. A real such as 9.21e18 therefore already
    // becomes INT64_MAX.
    if (real >= 9.2e18)
        return INT64_MAX;
    if (real <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(real);
}

// Used for reals put into text columns and for row keys. In a key, two reals that agree to fifteen
// digits count as the same.
std::string real_text(double real) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", real);
    return buffer;
}

// The SQL of a comparison code; null for a code that is not one.
const char* comparison_sql(int32_t code) {
    switch (code) {
    case hvado_equal:
        return " = ";
    case hvado_less:
        return " < ";
    case hvado_less_or_equal:
        return " <= ";
    case hvado_greater:
        return " > ";
    case hvado_greater_or_equal:
        return " >= ";
    default:
        return nullptr;
    }
}

// The text of a PostgreSQL database setting: a bare name is a service of the service
// file, anything else (holding "=" or a URI) a connection text.
std::string postgresql_connection_text(std::u16string_view database) {
    std::string text = platform::utf16_to_utf8(database);
    if (text.find('=') == std::string::npos && text.find("://") == std::string::npos)
        text = "service=" + text;
    return text;
}

// The native path of an SQLite file named in a configuration: relative to the folder.
std::string sqlite_path(std::u16string_view database, const std::u16string& folder) {
    std::u16string path(platform::without_drive(database));
    // A path that still starts with a separator once without_drive has run is taken as absolute.
    // Anything else, an empty path included, is put under the folder: "history.db" with
    // "/app/config" gives "/app/config/history.db".
    if (path.empty() || !platform::is_path_separator(path[0]))
        path = folder + u"/" + path;
    return platform::resolve_path(path);
}

} // namespace

// Builds the table from the request and opens the sides its configuration names. One connected
// side is enough, so a table can start while the other database is down. The key numbers must
// already be valid column numbers, as they index the columns here.
std::unique_ptr<CHistoryTable> CHistoryTable::Open(const CTableOpenRequest& request,
                                                   std::string& error) {
    std::unique_ptr<CHistoryTable> table(new CHistoryTable());
    table->columns_ = request.columns;
    for (const CTableColumn& column : table->columns_)
        table->all_types_.push_back(engine_type(column.type));
    table->sync_keys_ = request.keys;
    table->period_column_ = request.period_column;
    table->local_time_criteria_ = request.local_time_criteria;
    table->labels_ = request.labels;
    // Without a period column of its own, the request gets its first time-stamp key. That column
    // bounds a synchronisation and is indexed when the library creates the table; if there is
    // none, a synchronisation compares whole tables.
    if (table->period_column_ < 0) {
        for (int key : request.keys) {
            if (request.columns[key].type == hvado_time_stamp) {
                table->period_column_ = key;
                break;
            }
        }
    }
    const HvADOConfig& primary = request.config.primary;
    const HvADOConfig& secondary = request.config.secondary;
    if (primary.connection1.empty() && secondary.connection1.empty()) {
        error = "the configuration names no database";
        return nullptr;
    }
    // The names are kept from the configuration before anything is opened, so they can be asked
    // for even when that side did not connect.
    if (!primary.connection1.empty())
        table->primary_table_name_ = primary.table_name.view();
    if (!secondary.connection1.empty())
        table->secondary_table_name_ = secondary.table_name.view();
    std::string primary_error, secondary_error;
    if (!primary.connection1.empty())
        table->open_side(primary, request.folder, table->primary_, primary_error);
    // Set from the configuration, not from the outcome of the open: a second database that is down
    // still counts as one to be synchronised, and SyncStatus reports it.
    table->has_secondary_ = !secondary.connection1.empty();
    if (table->has_secondary_)
        table->open_side(secondary, request.folder, table->secondary_, secondary_error);
    // The error of a side is passed on when neither connected, the primary's first. If one side
    // did connect, the table opens and the other side's error is dropped.
    if (table->primary_.connection == nullptr && table->secondary_.connection == nullptr) {
        error = !primary_error.empty() ? primary_error : secondary_error;
        return nullptr;
    }
    return table;
}

// Connects one side, creates its table if allowed, and then prepares what the later statements
// need: the storage of time stamps, the insert text and the way a row is identified. The steps
// build on each other in that order.
bool CHistoryTable::open_side(const HvADOConfig& half, const std::u16string& folder,
                              CDatabaseSide& side, std::string& error) {
    if (half.table_name.empty()) {
        error = "the configuration names no table";
        return false;
    }
    const std::string table_name = platform::utf16_to_utf8(half.table_name.view());
    std::unique_ptr<CDatabaseConnection> connection;
    if (half.connection1.view() == u"postgresql") {
        connection = open_postgresql_connection(postgresql_connection_text(half.connection2.view()),
                                                half.connect_timeout, error);
    } else if (half.connection1.view() == u"sqlite") {
        connection = open_sqlite_connection(sqlite_path(half.connection2.view(), folder),
                                            half.connect_timeout, error);
    } else {
        error = "unknown engine " + platform::utf16_to_utf8(half.connection1.view());
    }
    if (connection == nullptr)
        return false;
    side.table = quote_identifier(table_name);
    // False with an empty error means the table is missing; false with an error means the question
    // itself failed, and then nothing may be created.
    if (!connection->table_exists(table_name, error)) {
        if (!error.empty())
            return false;
        if (half.create_missing_table == 0 || columns_.empty()) {
            error = "the table " + table_name + " does not exist";
            return false;
        }
        // Names are quoted because they come from the caller and cannot be bound as parameters.
        // Time stamps get BIGINT here, so in a table made by the library they are stored as plain
        // counts.
        std::string sql = "CREATE TABLE IF NOT EXISTS " + side.table + " (";
        for (size_t i = 0; i < columns_.size(); ++i) {
            sql += (i > 0 ? ", " : "") + quote_identifier(columns_[i].name) + " " +
                   column_type_name(all_types_[i]);
        }
        // Two openers may make the table at once. PostgreSQL then refuses the later
        // creation (its catalogue's unique names) although the table now exists: that is
        // the outcome asked for. The refusal comes only once the other has committed, so
        // the table is there when it is looked for again.
        if (!connection->execute(sql + ")", {}, nullptr, error)) {
            std::string again;
            if (!connection->table_exists(table_name, again))
                return false;
            error.clear();
        }
        if (period_column_ >= 0) {
            // The index is named after table and column, so the same table opened again asks for
            // the same index and IF NOT EXISTS finds it.
            const std::string index =
                quote_identifier(table_name + "_" + columns_[period_column_].name);
            const std::string create_index = "CREATE INDEX IF NOT EXISTS " + index + " ON " +
                                             side.table + " (" +
                                             quote_identifier(columns_[period_column_].name) + ")";
            // A refusal for the same reason leaves the index made by the other opener, and
            // the same statement then finds it.
            if (!connection->execute(create_index, {}, nullptr, error)) {
                error.clear();
                if (!connection->execute(create_index, {}, nullptr, error))
                    return false;
            }
        }
    }
    const bool postgresql = half.connection1.view() == u"postgresql";
    side.connection = std::move(connection);
    // Runs after the connection has been moved into the side, which it queries through, and before
    // the insert text is built, because write_sql picks its conversion by the storage found here.
    if (!find_time_storage(side, table_name, postgresql, error))
        return false;
    std::string values;
    for (size_t i = 0; i < columns_.size(); ++i)
        values +=
            (i > 0 ? ", " : "") + write_sql(side, static_cast<int>(i),
                                            side.connection->placeholder(static_cast<int>(i + 1)));
    std::vector<int> every_column(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i)
        every_column[i] = static_cast<int>(i);
    // Built once and reused by Add and copy_missing_rows. Placeholder 1 belongs to column 0 and so
    // on, so both must pass the cells in column order and without gaps.
    side.insert_sql = "INSERT INTO " + side.table + " (" + column_list(every_column) +
                      ") VALUES (" + values + ")";
    if (postgresql)
        return find_row_identity(side, table_name, error);
    // A view has no rowid: its rows are read, never updated by identity.
    auto kind = side.connection->query(
        "SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE",
        {CDatabaseCell::from_text(table_name)}, {CDatabaseColumnType::text}, error);
    std::vector<CDatabaseCell> row;
    if (kind == nullptr)
        return false;
    if (kind->next(row) && row[0].text == "table") {
        // The two lists run in parallel: what a query selects in addition, and the comparison that
        // finds the row again. For a view they stay empty, and UpdateCurrent then refuses.
        side.identity_select = {"rowid"};
        side.identity_match = {"rowid = "};
    }
    return true;
}

// A PostgreSQL row is named by its primary key when the table has one (its columns read
// as text, which the server reads back exactly), else by its ctid, which an update moves
// (the update hands the new one back).
bool CHistoryTable::find_row_identity(CDatabaseSide& side, const std::string& table_name,
                                      std::string& error) {
    auto keys = side.connection->query(
        "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND "
        "a.attnum = ANY(i.indkey) WHERE i.indrelid = to_regclass($1) AND i.indisprimary "
        "ORDER BY array_position(i.indkey::int2[], a.attnum)",
        {CDatabaseCell::from_text(quote_identifier(table_name))}, {CDatabaseColumnType::text},
        error);
    if (keys == nullptr)
        return false;
    std::vector<CDatabaseCell> row;
    // A key of two columns gives two entries in each list, in the order of the key. Any type can
    // be carried this way, since the value is fetched as text and handed back as a parameter.
    while (keys->next(row)) {
        side.identity_select.push_back(quote_identifier(row[0].text) + "::text");
        side.identity_match.push_back(quote_identifier(row[0].text) + " = ");
    }
    keys.reset();
    // Only a table's rows have a ctid; a view's rows are read, never updated by identity.
    auto kind =
        side.connection->query("SELECT relkind::text FROM pg_class WHERE oid = to_regclass($1)",
                               {CDatabaseCell::from_text(quote_identifier(table_name))},
                               {CDatabaseColumnType::text}, error);
    if (kind == nullptr)
        return false;
    const bool is_table = kind->next(row) && (row[0].text == "r" || row[0].text == "p");
    // The ctid is taken just for a table without a primary key. It needs its cast on the parameter
    // side, because it is fetched as text.
    if (side.identity_select.empty() && is_table) {
        side.identity_select = {"ctid::text"};
        side.identity_match = {"ctid = "};
        side.identity_cast = "::tid";
    }
    // Tells UpdateCurrent to fetch the identity back with RETURNING, and Query to read identity
    // cells as texts instead of integers.
    side.identity_returned = true;
    return true;
}

// Gives the bare names, for the column list of an insert. Reading goes through read_list instead,
// which may wrap a name in a conversion.
std::string CHistoryTable::column_list(const std::vector<int>& columns) const {
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i)
        list += (i > 0 ? ", " : "") + quote_identifier(columns_[columns[i]].name);
    return list;
}

// The primary is preferred whenever it answers. The check runs at each query, so reading moves to
// the secondary when the primary goes down and returns when it is back.
CHistoryTable::CDatabaseSide* CHistoryTable::reading_side() {
    if (primary_.connection != nullptr && primary_.connection->reachable())
        return &primary_;
    if (secondary_.connection != nullptr && secondary_.connection->reachable())
        return &secondary_;
    return nullptr;
}

CDatabaseCell CHistoryTable::cell_for_column(int column, const _CHvADOValue& value) const {
    CDatabaseCell cell;
    fill_cell(column, value, cell);
    return cell;
}

// The value as the column's type stores it: numbers convert among themselves, a text
// column takes numbers as their text, anything else is null.
void CHistoryTable::fill_cell(int column, const _CHvADOValue& value, CDatabaseCell& cell) const {
    using Kind = CDatabaseCell::Kind;
    const int32_t type = columns_[column].type;
    const bool integral = value.type == hvado_boolean || value.type == hvado_integer;
    // The kind is set anew for each value because Add reuses its cells. The other members may keep
    // an older value, which does no harm as long as readers go by the kind.
    cell.kind = Kind::null;
    switch (type) {
    case hvado_boolean:
    case hvado_integer:
    case hvado_time_stamp:
        cell.kind = Kind::integer;
        // A boolean column stores 0 or 1 for boolean and integer input, so 7 becomes 1; a time
        // stamp becomes its 64-bit count. A text is not parsed as a number and leaves the column
        // null.
        if (integral)
            cell.integer = type == hvado_boolean ? (value.integer != 0 ? 1 : 0) : value.integer;
        else if (value.type == hvado_double)
            cell.integer = integer_of(value.real);
        else if (value.type == hvado_time_stamp)
            cell.integer = filetime_count(value.time);
        else
            cell.kind = Kind::null;
        return;
    // Time stamps are not converted to reals: together with texts and empty values they store
    // null.
    case hvado_double:
        cell.kind = Kind::real;
        if (value.type == hvado_double)
            cell.real = value.real;
        else if (integral)
            cell.real = value.integer;
        else
            cell.kind = Kind::null;
        return;
    default:
        cell.kind = Kind::text;
        // A time stamp has no text form here and becomes null; to keep one, the column itself must
        // be of the time-stamp type.
        if (value.type == hvado_text)
            platform::utf16_to_utf8(value.text.view(), cell.text);
        else if (integral)
            cell.text = std::to_string(value.integer);
        else if (value.type == hvado_double)
            cell.text = real_text(value.real);
        else
            cell.kind = Kind::null;
        return;
    }
}

void CHistoryTable::read_value(int column, const CDatabaseCell& cell, _CHvADOValue& value) {
    // Just the type is set, so a caller has to look at it before using another member, which may
    // still hold the previous row's value.
    if (cell.kind == CDatabaseCell::Kind::null) {
        value.type = hvado_empty;
        return;
    }
    const int32_t type = columns_[column].type;
    value.type = static_cast<uint8_t>(type);
    switch (type) {
    case hvado_boolean:
    case hvado_integer:
        value.integer = static_cast<int32_t>(cell.integer);
        break;
    case hvado_double:
        value.real = cell.real;
        break;
    case hvado_time_stamp:
        value.time = filetime_of(cell.integer);
        break;
    default:
        // Set again because an unknown column type ends up here as well and must reach the caller
        // as text. The conversion goes through a member buffer that is reused from row to row.
        value.type = hvado_text;
        platform::utf8_to_utf16(cell.text, text_buffer_);
        value.text.assign(text_buffer_);
        break;
    }
}

// Walks the entries in written order: an operand (a comparison or "(") is awaited after
// a connector or at the start, a connector (OR, AND, ")") after an operand; two operands
// in a row are joined with AND. Anything else, an unknown code or column, or unbalanced
// brackets is refused.
std::string CHistoryTable::where_clause(const CDatabaseSide& side,
                                        const std::vector<_CHvADOCriteria>& criteria,
                                        std::vector<CDatabaseCell>& parameters,
                                        std::string& error) const {
    // No criteria means no WHERE, so the statement applies to the whole table. A refusal returns
    // an empty text too, which is why callers must look at `error` before using the result.
    if (criteria.empty())
        return {};
    std::string sql = " WHERE ";
    bool awaiting_operand = true;
    int depth = 0;
    for (const _CHvADOCriteria& entry : criteria) {
        // A negative code marks an entry the library could not fill (a condition that
        // did not parse): refused, never read as "no condition".
        if (entry.code < 0) {
            error = "a criterion the library did not fill";
            return {};
        }
        const bool is_operand = entry.code == hvado_open_bracket || comparison_sql(entry.code);
        if (is_operand && !awaiting_operand)
            sql += " AND ";
        if (!is_operand && awaiting_operand) {
            error = "a connector where a comparison belongs";
            return {};
        }
        if (entry.code == hvado_open_bracket) {
            sql += "(";
            ++depth;
            continue;
        }
        if (entry.code == hvado_close_bracket) {
            // Checked at each closing bracket and not just at the end: ")" before "(" would
            // balance in the total but is still wrong SQL.
            if (--depth < 0) {
                error = "a closing bracket without its opening one";
                return {};
            }
            sql += ")";
            continue;
        }
        if (entry.code == hvado_or || entry.code == hvado_and) {
            sql += entry.code == hvado_or ? " OR " : " AND ";
            // After a connector the next entry must be an operand, so "a AND OR b" and a trailing
            // AND are refused.
            awaiting_operand = true;
            continue;
        }
        const char* comparison = comparison_sql(entry.code);
        if (comparison == nullptr) {
            error = "unknown criterion code " + std::to_string(entry.code);
            return {};
        }
        if (entry.column < 0 || entry.column >= static_cast<int>(columns_.size())) {
            error = "criterion column " + std::to_string(entry.column) + " out of range";
            return {};
        }
        // The column is read as a count whatever its storage, so a time stamp kept as ISO text
        // still compares by number with the bound operand.
        const std::string column = read_sql(side, entry.column);
        CDatabaseCell operand = cell_for_column(entry.column, criterion_operand(entry));
        if (operand.kind == CDatabaseCell::Kind::null) {
            // In SQL a comparison with NULL is never true, so equality is written as IS NULL and
            // the other comparisons, which would silently match nothing, are refused. A value that
            // does not convert to the column's type arrives here as null too.
            if (entry.code != hvado_equal) {
                error = "an empty value can only be compared for equality";
                return {};
            }
            sql += column + " IS NULL";
        } else {
            // The placeholder number is the size of the list after the push. Parameters a caller
            // put in earlier keep their numbers: with two already there, the first operand becomes
            // number 3.
            parameters.push_back(std::move(operand));
            sql += column + comparison +
                   side.connection->placeholder(static_cast<int>(parameters.size()));
        }
        awaiting_operand = false;
    }
    // Catches a connector at the end and a bracket left open, which the tests inside the loop
    // cannot see.
    if (awaiting_operand || depth != 0) {
        error = "the criteria end unfinished";
        return {};
    }
    return sql;
}

_CHvADOValue CHistoryTable::criterion_operand(const _CHvADOCriteria& entry) const {
    _CHvADOValue operand = entry.operand;
    // Just a time stamp compared with a time-stamp column is converted. The comparison code goes
    // along because the conversion takes it into account. The entry is copied first, so the
    // caller's criterion keeps its local time.
    if (local_time_criteria_ && operand.type == hvado_time_stamp &&
        columns_[entry.column].type == hvado_time_stamp)
        operand.time = local_criterion_time_to_utc(operand.time, entry.code);
    return operand;
}

// Null stands for a half that names no database or no table. The pointer belongs to this object
// and is valid no longer than the object is.
const char16_t* CHistoryTable::PrimaryTableName() const {
    return primary_table_name_.empty() ? nullptr : primary_table_name_.c_str();
}

const char16_t* CHistoryTable::SecondaryTableName() const {
    return secondary_table_name_.empty() ? nullptr : secondary_table_name_.c_str();
}

// Serves a table opened without columns. No row set is opened, so Next has nothing to give
// afterwards.
int CHistoryTable::count_rows(CDatabaseSide& side, std::string& error) {
    auto counted = side.connection->query("SELECT COUNT(*) FROM " + side.table, {},
                                          {CDatabaseColumnType::big_integer}, error);
    std::vector<CDatabaseCell> row;
    if (counted == nullptr || !counted->next(row))
        return -1;
    return static_cast<int>(std::min<int64_t>(row[0].integer, INT32_MAX));
}

int CHistoryTable::Query(const std::vector<int>& selected,
                         const std::vector<_CHvADOCriteria>& criteria,
                         const std::vector<CTableOrder>& order, int row_limit, std::string& error) {
    // Any earlier query ends first: there is one row set and one current row per table, and a
    // failed query must not leave the old ones in place.
    EndQuery();
    CDatabaseSide* side = reading_side();
    if (side == nullptr) {
        error = "no database can be reached";
        return -1;
    }
    row_columns_ = selected;
    if (row_columns_.empty() && columns_.empty())
        return count_rows(*side, error);
    // An empty selection stands for the whole set of columns in the order of the open, and Next
    // fills its values in that order.
    if (row_columns_.empty()) {
        for (size_t i = 0; i < columns_.size(); ++i)
            row_columns_.push_back(static_cast<int>(i));
    }
    std::vector<CDatabaseColumnType> types;
    for (int column : row_columns_) {
        if (column < 0 || column >= static_cast<int>(columns_.size())) {
            error = "selected column " + std::to_string(column) + " out of range";
            return -1;
        }
        types.push_back(all_types_[column]);
    }
    std::vector<CDatabaseCell> parameters;
    // The condition is built once and used in both the count and the row query. That works because
    // its placeholders start at 1 and the selected list holds none.
    std::string where = where_clause(*side, criteria, parameters, error);
    if (!error.empty())
        return -1;
    // The row identity follows the columns, for UpdateCurrent.
    std::string identity;
    for (const std::string& part : side->identity_select)
        identity += ", " + part;
    std::string sql =
        "SELECT " + read_list(*side, row_columns_) + identity + " FROM " + side->table + where;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i].column < 0 || order[i].column >= static_cast<int>(columns_.size())) {
            error = "order column out of range";
            return -1;
        }
        sql += (i == 0 ? " ORDER BY " : ", ") + read_sql(*side, order[i].column) +
               (order[i].ascending ? " ASC" : " DESC");
    }
    // The count comes first, over the same condition, so the caller knows what follows;
    // with a row limit it counts no further than the limit, so a look at one row of a
    // large table costs what it does on a small one.
    std::string count_sql = "SELECT COUNT(*) FROM " + side->table + where;
    if (row_limit > 0) {
        // The limit is bound last, after the operands of the condition: with two operands it is
        // number 3 in both statements. Zero or a negative limit means no limit.
        parameters.push_back(CDatabaseCell::from_integer(row_limit));
        const std::string limit =
            " LIMIT " + side->connection->placeholder(static_cast<int>(parameters.size()));
        count_sql =
            "SELECT COUNT(*) FROM (SELECT 1 FROM " + side->table + where + limit + ") AS limited";
        sql += limit;
    }
    auto counted =
        side->connection->query(count_sql, parameters, {CDatabaseColumnType::big_integer}, error);
    std::vector<CDatabaseCell> count_row;
    if (counted == nullptr || !counted->next(count_row))
        return -1;
    // The count's result is released before the row query starts on the same connection.
    counted.reset();
    const int64_t count = count_row[0].integer;
    // The result types have to match the selected list one for one, so the identity parts are
    // added after the columns: integers for an SQLite rowid, texts for PostgreSQL.
    for (size_t i = 0; i < side->identity_select.size(); ++i)
        types.push_back(side->identity_returned ? CDatabaseColumnType::text
                                                : CDatabaseColumnType::big_integer);
    rows_ = side->connection->query(sql, parameters, types, error);
    if (rows_ == nullptr)
        return -1;
    // Remembered because an identity is valid just in the database it came from; UpdateCurrent
    // must go to this side even if another one would be preferred by then.
    rows_side_ = side;
    return static_cast<int>(std::min<int64_t>(count, INT32_MAX));
}

bool CHistoryTable::Next(_CHvADOValue* values) {
    // Cleared before fetching, so that after the last row UpdateCurrent finds no current row and
    // cannot change the previous one again.
    current_identity_.clear();
    if (rows_ == nullptr || !rows_->next(row_)) {
        rows_.reset();
        return false;
    }
    // The cells beyond the selected columns are the row's identity. With three columns and a
    // rowid, cells 0 to 2 go to the caller and cell 3 is kept here.
    current_identity_.assign(row_.begin() + static_cast<std::ptrdiff_t>(row_columns_.size()),
                             row_.end());
    for (size_t i = 0; i < row_columns_.size(); ++i)
        read_value(row_columns_[i], row_[i], values[i]);
    // One integer 0 follows the columns, so the caller's array must have one place more than the
    // selection.
    _CHvADOValue& bias = values[row_columns_.size()];
    bias.type = hvado_integer;
    bias.integer = 0;
    return true;
}

// Clears the side, the buffering flag and the identity along with the rows, so that the next query
// starts with nothing of the old one.
void CHistoryTable::EndQuery() {
    rows_.reset();
    rows_side_ = nullptr;
    rows_buffered_ = false;
    current_identity_.clear();
}

int CHistoryTable::Add(const _CHvADOValue* values, std::string& error) {
    // A member is reused so that repeated adds need not allocate the cells each time. `values`
    // must hold one entry for each column of the table.
    std::vector<CDatabaseCell>& cells = insert_cells_;
    cells.resize(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i)
        fill_cell(static_cast<int>(i), values[i], cells[i]);
    // The row goes into one database: the primary, or the secondary when the primary cannot be
    // reached. The copy in the other is left to Sync.
    for (CDatabaseSide* side : {&primary_, &secondary_}) {
        if (side->connection == nullptr || !side->connection->reachable())
            continue;
        if (side->connection->execute(side->insert_sql, cells, nullptr, error)) {
            synchronised_ = false; // the other side lacks the row now
            return 1;
        }
        // A database that still answers refused the row itself: the other one would not
        // be asked to hold what this one refused.
        if (side->connection->reachable())
            return 0;
    }
    if (error.empty())
        error = "no database can be reached";
    return 0;
}

int CHistoryTable::change_rows(const CStatementHead& head,
                               const std::vector<_CHvADOCriteria>& criteria, std::string& error) {
    int result = -1;
    // Unlike Add, a change is applied to each side that can be reached. Otherwise rows deleted on
    // one side would be copied back from the other by the next synchronisation.
    for (CDatabaseSide* side : {&primary_, &secondary_}) {
        if (side->connection == nullptr || !side->connection->reachable())
            continue;
        std::vector<CDatabaseCell> parameters;
        // The head runs before the condition so that its parameters are numbered first: an update
        // of two columns takes 1 and 2, and the first criterion gets 3. The text is made per side,
        // since placeholders and time storage can differ.
        const std::string sql = head(*side, parameters);
        std::string refusal;
        const std::string where = where_clause(*side, criteria, parameters, refusal);
        // Whether criteria are valid does not depend on the side, so a refusal comes up at the
        // first one, before any statement has run.
        if (!refusal.empty()) {
            error = refusal;
            return -1;
        }
        int64_t changed = 0;
        if (!side->connection->execute(sql + where, parameters, &changed, error))
            continue; // the other side may still take it
        // The count of the first side that took the change is the one returned; a later side does
        // not replace or add to it.
        if (result < 0)
            result = static_cast<int>(std::min<int64_t>(changed, INT32_MAX));
    }
    return result;
}

int CHistoryTable::Update(const std::vector<int>& columns, const _CHvADOValue* values,
                          const std::vector<_CHvADOCriteria>& criteria, std::string& error) {
    if (columns.empty()) {
        error = "no column to set";
        return -1;
    }
    // The columns are checked before change_rows starts, because the head built below indexes with
    // them directly.
    for (int column : columns) {
        if (column < 0 || column >= static_cast<int>(columns_.size())) {
            error = "update column out of range";
            return -1;
        }
    }
    return change_rows(
        [&](const CDatabaseSide& side, std::vector<CDatabaseCell>& parameters) {
            std::string sql = "UPDATE " + side.table + " SET ";
            for (size_t i = 0; i < columns.size(); ++i) {
                // Unlike in UpdateCurrent, an empty value is not skipped here: it sets the column
                // to null.
                parameters.push_back(cell_for_column(columns[i], values[i]));
                sql += (i > 0 ? ", " : "") + quote_identifier(columns_[columns[i]].name) + " = " +
                       write_sql(side, columns[i],
                                 side.connection->placeholder(static_cast<int>(parameters.size())));
            }
            return sql;
        },
        criteria, error);
}

int CHistoryTable::Delete(const std::vector<_CHvADOCriteria>& criteria, std::string& error) {
    return change_rows([](const CDatabaseSide& side,
                          std::vector<CDatabaseCell>&) { return "DELETE FROM " + side.table; },
                       criteria, error);
}

// Without a second database there is nothing to bring level, so the answer is 1. With one it stays
// 0 until a Sync has succeeded and turns 0 again after an Add.
int CHistoryTable::SyncStatus() const {
    return !has_secondary_ || synchronised_ ? 1 : 0;
}

// Numbers out of range are dropped without an error, since row_key later indexes rows with them.
// If none is left, whole rows are compared.
void CHistoryTable::SetSyncKeys(const std::vector<int>& keys) {
    sync_keys_.clear();
    for (int key : keys) {
        if (key >= 0 && key < static_cast<int>(columns_.size()))
            sync_keys_.push_back(key);
    }
}

// The key of a row for matching: its key cells, each with its kind, joined.
static std::string row_key(const std::vector<CDatabaseCell>& row, const std::vector<int>& keys) {
    std::string key;
    // The keys index the row directly, so the row must have been read with the complete set of
    // columns in table order.
    for (int column : keys) {
        const CDatabaseCell& cell = row[column];
        switch (cell.kind) {
        case CDatabaseCell::Kind::null:
            key += "n;";
            break;
        case CDatabaseCell::Kind::integer:
            key += "i" + std::to_string(cell.integer) + ";";
            break;
        case CDatabaseCell::Kind::real:
            key += "r" + real_text(cell.real) + ";";
            break;
        case CDatabaseCell::Kind::text:
            // The length in front keeps texts from running into their neighbours: "a" and "bc"
            // give "t1:at2:bc", while "ab" and "c" give "t2:abt1:c".
            key += "t" + std::to_string(cell.text.size()) + ":" + cell.text;
            break;
        }
    }
    return key;
}

bool CHistoryTable::copy_missing_rows(CDatabaseSide& from, CDatabaseSide& to, int64_t start,
                                      int64_t end, std::string& error) {
    std::vector<int> every_column(columns_.size());
    for (size_t i = 0; i < columns_.size(); ++i)
        every_column[i] = static_cast<int>(i);
    std::vector<int> keys = sync_keys_;
    // Comparing whole rows means that a row changed on one side counts as a different one and is
    // copied beside the old one.
    if (keys.empty())
        keys = every_column;
    // Both sides are read with the same columns and bounds, both ends included, and time stamps
    // come as counts whatever each side stores. That makes the keys of two different engines
    // comparable.
    const auto period_rows = [&](CDatabaseSide& side) {
        std::string sql = "SELECT " + read_list(side, every_column) + " FROM " + side.table;
        std::vector<CDatabaseCell> parameters;
        if (period_column_ >= 0) {
            sql += " WHERE " + read_sql(side, period_column_) +
                   " >= " + side.connection->placeholder(1) + " AND " +
                   read_sql(side, period_column_) + " <= " + side.connection->placeholder(2);
            parameters = {CDatabaseCell::from_integer(start), CDatabaseCell::from_integer(end)};
        }
        return side.connection->query(sql, parameters, all_types_, error);
    };
    std::set<std::string> present;
    auto target_rows = period_rows(to);
    if (target_rows == nullptr)
        return false;
    std::vector<CDatabaseCell> row;
    while (target_rows->next(row))
        present.insert(row_key(row, keys));
    target_rows.reset();
    auto source_rows = period_rows(from);
    if (source_rows == nullptr)
        return false;
    std::vector<std::vector<CDatabaseCell>> missing;
    while (source_rows->next(row)) {
        // insert is false for a key already present, so rows the target has are passed over, and
        // so is a second source row with the same key.
        if (present.insert(row_key(row, keys)).second)
            missing.push_back(row);
    }
    source_rows.reset();
    if (missing.empty())
        return true;
    // The rows go in as one transaction, so a refused row takes back the ones before it and the
    // period can be synchronised again from the start.
    if (!to.connection->execute("BEGIN", {}, nullptr, error))
        return false;
    for (const auto& cells : missing) {
        // The cells were read as counts in column order, which is just what the target's insert
        // text expects; its own write_sql conversion is part of that text.
        if (!to.connection->execute(to.insert_sql, cells, nullptr, error)) {
            std::string ignored;
            to.connection->execute("ROLLBACK", {}, nullptr, ignored);
            return false;
        }
    }
    return to.connection->execute("COMMIT", {}, nullptr, error);
}

int CHistoryTable::Sync(FILETIME start, FILETIME end, std::string& error) {
    if (!has_secondary_)
        return 1;
    // Both connections are checked before anything is copied, because a copy in one direction
    // alone would not make the sides equal.
    if (primary_.connection == nullptr || secondary_.connection == nullptr ||
        !primary_.connection->reachable() || !secondary_.connection->reachable()) {
        error = "both databases must be reached to synchronise";
        return 0;
    }
    // A query still open would be reading a table that is about to get new rows, so it is ended;
    // the caller has to query again afterwards.
    EndQuery();
    const int64_t from = filetime_count(start), to = filetime_count(end);
    // The second copy runs after the first has filled the secondary, so what it still finds
    // missing in the primary are the rows that just the secondary had.
    if (!copy_missing_rows(primary_, secondary_, from, to, error) ||
        !copy_missing_rows(secondary_, primary_, from, to, error))
        return 0;
    synchronised_ = true;
    return 1;
}

namespace {

// The remaining rows of a query, read whole before the table changes under it.
class CBufferedRows final : public CDatabaseRows {
public:
    // Reads the source to its end at once, so the memory needed grows with the rows left. The
    // source is not used after the constructor.
    explicit CBufferedRows(CDatabaseRows& source) {
        std::vector<CDatabaseCell> row;
        while (source.next(row))
            rows_.push_back(row);
    }
    bool next(std::vector<CDatabaseCell>& row) override {
        if (next_ >= rows_.size())
            return false;
        // Each row is moved out and handed over once, which fits the forward-only reading of
        // CDatabaseRows.
        row = std::move(rows_[next_++]);
        return true;
    }

private:
    std::vector<std::vector<CDatabaseCell>> rows_;
    size_t next_ = 0;
};

} // namespace

int CHistoryTable::UpdateCurrent(const std::vector<int>& columns, const _CHvADOValue* values,
                                 std::string& error) {
    // The sizes are compared because the loop below pairs each identity part with its comparison.
    // A row of a view has no identity and is refused here as well.
    if (rows_side_ == nullptr || current_identity_.empty() ||
        current_identity_.size() != rows_side_->identity_match.size()) {
        error = "no row has been fetched";
        return 0;
    }
    for (int column : columns) {
        if (column < 0 || column >= static_cast<int>(columns_.size())) {
            error = "update column out of range";
            return 0;
        }
    }
    if (!rows_buffered_ && rows_ != nullptr) {
        // The old row set is read through the reference before the assignment destroys it. The
        // current row is not affected, as its identity was copied when it was fetched. The flag
        // keeps later updates of the same query from buffering again.
        rows_ = std::make_unique<CBufferedRows>(*rows_);
        rows_buffered_ = true;
    }
    CDatabaseSide& side = *rows_side_;
    std::vector<CDatabaseCell> parameters;
    std::string sql = "UPDATE " + side.table + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) {
        // An empty value leaves its column out of the statement. The comma below therefore goes by
        // the parameters bound so far and not by `i`, which may have skipped some.
        if (values[i].type == hvado_empty)
            continue;
        parameters.push_back(cell_for_column(columns[i], values[i]));
        sql += (parameters.size() > 1 ? ", " : "") + quote_identifier(columns_[columns[i]].name) +
               " = " +
               write_sql(side, columns[i],
                         side.connection->placeholder(static_cast<int>(parameters.size())));
    }
    if (parameters.empty())
        return 1; // every value empty: the row stays as it is
    // The identity parts come after the new values: with two columns set, a rowid is bound as
    // number 3. Each part is compared by itself and joined with AND for a key of several columns.
    for (size_t i = 0; i < current_identity_.size(); ++i) {
        parameters.push_back(current_identity_[i]);
        sql += (i == 0 ? " WHERE " : " AND ") + side.identity_match[i] +
               side.connection->placeholder(static_cast<int>(parameters.size())) +
               side.identity_cast;
    }
    if (!side.identity_returned) {
        int64_t changed = 0;
        if (!side.connection->execute(sql, parameters, &changed, error))
            return 0;
        // No change means that the row has gone since it was fetched, which is reported as a
        // failure.
        return changed == 1 ? 1 : 0;
    }
    std::string returning;
    for (const std::string& part : side.identity_select)
        returning += (returning.empty() ? " RETURNING " : ", ") + part;
    auto changed = side.connection->query(
        sql + returning, parameters,
        std::vector<CDatabaseColumnType>(side.identity_select.size(), CDatabaseColumnType::text),
        error);
    std::vector<CDatabaseCell> identity;
    if (changed == nullptr || !changed->next(identity))
        return 0;
    // The row may have a new identity now, by a new ctid or a changed key column, so the returned
    // one is kept. A second update of the same row would otherwise miss it.
    current_identity_ = std::move(identity);
    return 1;
}

// The storage of each time-stamp column as the database declares it; every other column
// and every column of a table the library made holds counts.
bool CHistoryTable::find_time_storage(CDatabaseSide& side, const std::string& table_name,
                                      bool postgresql, std::string& error) {
    // Counts are the starting point, so a time-stamp column that the declaration does not match is
    // read and written as a plain number.
    side.time_storage.assign(columns_.size(), CTimeStorage::counts);
    const bool any_time =
        std::any_of(columns_.begin(), columns_.end(),
                    [](const CTableColumn& column) { return column.type == hvado_time_stamp; });
    if (!any_time)
        return true;
    auto declared =
        postgresql
            ? side.connection->query(
                  "SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute WHERE "
                  "attrelid = to_regclass($1) AND attnum > 0 AND NOT attisdropped",
                  {CDatabaseCell::from_text(quote_identifier(table_name))},
                  {CDatabaseColumnType::text, CDatabaseColumnType::text}, error)
            : side.connection->query("SELECT name, type FROM pragma_table_info(?1)",
                                     {CDatabaseCell::from_text(table_name)},
                                     {CDatabaseColumnType::text, CDatabaseColumnType::text}, error);
    if (declared == nullptr)
        return false;
    std::vector<CDatabaseCell> row;
    while (declared->next(row)) {
        std::string type = row[1].text;
        // Declared types come in any letter case, so they are compared in capitals. The cast to
        // unsigned char is needed because toupper is undefined for negative values.
        std::transform(type.begin(), type.end(), type.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (columns_[i].type != hvado_time_stamp)
                continue;
            // PostgreSQL names are exact; SQLite takes letters in any case.
            const bool same =
                postgresql
                    ? row[0].text == columns_[i].name
                    : platform::equal_ignoring_case(platform::utf8_to_utf16(row[0].text),
                                                    platform::utf8_to_utf16(columns_[i].name));
            if (!same)
                continue;
            // On SQLite the declared name decides: DATETIME or VARCHAR(30) is taken as text, while
            // a name holding INT, such as BIGINT, stays a count even if it also holds one of the
            // other words.
            if (postgresql && type == "TIMESTAMP WITHOUT TIME ZONE")
                side.time_storage[i] = CTimeStorage::postgresql_timestamp;
            else if (postgresql && type == "TIMESTAMP WITH TIME ZONE")
                side.time_storage[i] = CTimeStorage::postgresql_timestamptz;
            else if (!postgresql && type.find("INT") == std::string::npos &&
                     (type.find("TEXT") != std::string::npos ||
                      type.find("CHAR") != std::string::npos ||
                      type.find("DATE") != std::string::npos ||
                      type.find("TIME") != std::string::npos))
                side.time_storage[i] = CTimeStorage::sqlite_text;
        }
    }
    return true;
}

// FILETIME counts from 1601 and seconds from 1970 differ by 116444736000000000 units of
// 100 ns.
std::string CHistoryTable::read_sql(const CDatabaseSide& side, int column) const {
    const std::string name = quote_identifier(columns_[column].name);
    switch (side.time_storage.empty() ? CTimeStorage::counts : side.time_storage[column]) {
    case CTimeStorage::sqlite_text:
        // Whole seconds and milliseconds are taken apart to stay in integers. For "1970-01-01
        // 00:00:01.234", '%s' gives 1 and '%f' gives "01.234", whose part from character 4 is 234:
        // 10000000 + 2340000 + 116444736000000000 is 116444736012340000.
        return "(CAST(strftime('%s', " + name +
               ") AS INTEGER) * 10000000 + CAST(substr(strftime('%f', " + name +
               "), 4) AS INTEGER) * 10000 + 116444736000000000)";
    case CTimeStorage::postgresql_timestamp:
    case CTimeStorage::postgresql_timestamptz:
        // The epoch seconds are scaled to 100 ns units before the cast, so the fraction survives:
        // 1.234 seconds become 12340000 units, to which the offset from 1601 is added.
        return "(CAST(EXTRACT(EPOCH FROM " + name + ") * 10000000 AS BIGINT) + 116444736000000000)";
    case CTimeStorage::counts:
        break;
    }
    return name;
}

// ISO text on SQLite keeps whole seconds without a fraction, else milliseconds.
std::string CHistoryTable::write_sql(const CDatabaseSide& side, int column,
                                     const std::string& placeholder) const {
    const std::string& p = placeholder;
    switch (side.time_storage.empty() ? CTimeStorage::counts : side.time_storage[column]) {
    case CTimeStorage::sqlite_text:
        // The placeholder appears three times but stands for one parameter, as it is numbered. For
        // 116444736012340000, the division gives 11644473601, less 11644473600 is second 1; the
        // remainder 2340000 over 10000 is 234, so the text is "1970-01-01 00:00:01.234". Anything
        // finer than a millisecond is dropped.
        return "(strftime('%Y-%m-%d %H:%M:%S', " + p +
               " / 10000000 - 11644473600, 'unixepoch') || CASE WHEN (" + p +
               " % 10000000) / 10000 = 0 THEN '' ELSE printf('.%03d', (" + p +
               " % 10000000) / 10000) END)";
    case CTimeStorage::postgresql_timestamptz:
        return "to_timestamp(((" + p + "::bigint - 116444736000000000) / 10000000.0)::float8)";
    case CTimeStorage::postgresql_timestamp:
        // to_timestamp gives a time with zone. A column without one would take it in the zone of
        // the session, so it is turned into UTC first, which is how read_sql takes it back.
        return "(to_timestamp(((" + p +
               "::bigint - 116444736000000000) / 10000000.0)::float8) AT TIME ZONE 'UTC')";
    case CTimeStorage::counts:
        break;
    }
    return p;
}

// The reading counterpart of column_list: each column is wrapped by read_sql where its storage
// asks for it, so rows from either engine arrive in the same form.
std::string CHistoryTable::read_list(const CDatabaseSide& side,
                                     const std::vector<int>& columns) const {
    std::string list;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            list += ", ";
        list += read_sql(side, columns[i]);
    }
    return list;
}
