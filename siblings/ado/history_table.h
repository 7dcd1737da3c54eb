// CHistoryTable: one open table of our database library, the object behind a handle of
// "HalvetADO.dll". It joins a primary and an optional secondary database (each an engine
// connection of siblings/ado/database_engine.h) holding a table of the same columns:
// rows are added to the primary, or to the secondary when the primary cannot be reached;
// reads go to the primary while it answers; updates and deletes go to both; a
// synchronisation copies the rows missing on either side. Time stamps are stored as
// 64-bit FILETIME counts, so an exact match finds the row that was written. Criteria
// become a WHERE clause of bound parameters; table and column names are quoted.
//
//   auto table = CHistoryTable::Open(request, error);
//   int rows = table->Query({}, criteria, {{0, 0}}, 10);   // newest ten first
#pragma once

#include "platform/database_library_forms.h"
#include "siblings/ado/database_engine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct CTableColumn {
    std::string name; // UTF-8, as given
    int32_t type = hvado_text;
};

// What an open asks for: the configuration, the columns, their keys and the column
// whose time bounds a synchronisation (-1: the first time-stamp key column).
struct CTableOpenRequest {
    HvADODBConfig config;
    std::u16string folder; // where SQLite files named relatively are
    std::vector<CTableColumn> columns;
    std::vector<int> keys;
    int period_column = -1;
    // The criteria's times are local times of the machine's zone (the trend tables),
    // converted by siblings/ado/local_time_criteria.h; else they are UTC.
    bool local_time_criteria = false;
    // Texts the caller keeps with the table (the historian's tag column names).
    std::vector<std::u16string> labels;
};

struct CTableOrder {
    int column = 0;
    bool ascending = true;
};

class CHistoryTable {
public:
    // Opens the table in every database the configuration names, making a missing table
    // when the half's create setting is nonzero. Null, with `error`, when no database
    // could be opened with its table.
    static std::unique_ptr<CHistoryTable> Open(const CTableOpenRequest& request,
                                               std::string& error);

    // Starts a query (ending one under way); the row count, -1 on an error. A table
    // opened without columns only counts its rows.
    int Query(const std::vector<int>& selected, const std::vector<_CHvADOCriteria>& criteria,
              const std::vector<CTableOrder>& order, int row_limit, std::string& error);
    // Fills the next row's values and then its bias (0: times are UTC); false at the end.
    bool Next(_CHvADOValue* values);
    void EndQuery();

    // 1 when the row was stored in the primary or, failing that, the secondary database.
    int Add(const _CHvADOValue* values, std::string& error);
    // The rows changed, -1 on an error.
    int Update(const std::vector<int>& columns, const _CHvADOValue* values,
               const std::vector<_CHvADOCriteria>& criteria, std::string& error);
    int Delete(const std::vector<_CHvADOCriteria>& criteria, std::string& error);
    // Sets the columns of the row the last Next fetched, found by its identity (SQLite's
    // rowid; PostgreSQL's primary key, else its ctid) on the database it was read from;
    // an empty value leaves its column as it is. 1 when the row was updated. The query's
    // remaining rows are read before the first change, so a changed row is never fetched
    // again, whatever column its condition or order uses.
    int UpdateCurrent(const std::vector<int>& columns, const _CHvADOValue* values,
                      std::string& error);

    // Copies the rows of the period missing on either side; 1 done, 0 failed.
    int Sync(FILETIME start, FILETIME end, std::string& error);
    // 1 with no secondary database or after a successful synchronisation.
    int SyncStatus() const;
    void SetSyncKeys(const std::vector<int>& keys);

    // The table names of the primary and secondary database as configured; null for a
    // half that is not configured. They live as long as the table.
    const char16_t* PrimaryTableName() const;
    const char16_t* SecondaryTableName() const;
    const std::vector<std::u16string>& Labels() const { return labels_; }

private:
    // A time-stamp column of a table the library made holds FILETIME counts; one of an
    // existing table keeps its own type: ISO text in UTC on SQLite, timestamp (holding
    // UTC) or timestamptz on PostgreSQL. Cells carry FILETIME counts either way; the SQL
    // converts.
    enum class CTimeStorage { counts, sqlite_text, postgresql_timestamp, postgresql_timestamptz };

    struct CDatabaseSide {
        std::unique_ptr<CDatabaseConnection> connection;
        std::string table; // quoted
        std::string insert_sql;
        // The row identity: what a query selects after the columns, and how an update
        // names the row by those cells.
        std::vector<std::string> identity_select;
        std::vector<std::string> identity_match;
        std::string identity_cast;      // after each identity parameter
        bool identity_returned = false; // an update hands the row's new identity back
        // How each column keeps its time stamps on this database.
        std::vector<CTimeStorage> time_storage;
    };

    CHistoryTable() = default;
    bool open_side(const HvADOConfig& half, const std::u16string& folder, CDatabaseSide& side,
                   std::string& error);
    CDatabaseSide* reading_side();
    bool find_row_identity(CDatabaseSide& side, const std::string& table_name, std::string& error);
    // The rows of a table opened without columns.
    int count_rows(CDatabaseSide& side, std::string& error);
    bool find_time_storage(CDatabaseSide& side, const std::string& table_name, bool postgresql,
                           std::string& error);
    // The SQL that reads the column as a cell, and that stores the parameter into it.
    std::string read_sql(const CDatabaseSide& side, int column) const;
    std::string write_sql(const CDatabaseSide& side, int column,
                          const std::string& placeholder) const;
    std::string read_list(const CDatabaseSide& side, const std::vector<int>& columns) const;
    std::string where_clause(const CDatabaseSide& side,
                             const std::vector<_CHvADOCriteria>& criteria,
                             std::vector<CDatabaseCell>& parameters, std::string& error) const;
    std::string column_list(const std::vector<int>& columns) const;
    // A criterion's operand with a local time turned into UTC when the table asks for it.
    _CHvADOValue criterion_operand(const _CHvADOCriteria& entry) const;
    CDatabaseCell cell_for_column(int column, const _CHvADOValue& value) const;
    void fill_cell(int column, const _CHvADOValue& value, CDatabaseCell& cell) const;
    void read_value(int column, const CDatabaseCell& cell, _CHvADOValue& value);
    // Gives a statement's text up to its WHERE clause for one side, binding its values.
    using CStatementHead = std::function<std::string(const CDatabaseSide& side,
                                                     std::vector<CDatabaseCell>& parameters)>;
    // Runs the statement and the criteria on every side that answers; the rows changed on
    // the first that ran, -1 when none did.
    int change_rows(const CStatementHead& head, const std::vector<_CHvADOCriteria>& criteria,
                    std::string& error);
    bool copy_missing_rows(CDatabaseSide& from, CDatabaseSide& to, int64_t start, int64_t end,
                           std::string& error);

    CDatabaseSide primary_;
    CDatabaseSide secondary_;
    bool has_secondary_ = false;
    std::vector<CTableColumn> columns_;
    std::vector<CDatabaseColumnType> all_types_;
    std::vector<int> sync_keys_;
    int period_column_ = -1;
    bool synchronised_ = false;
    bool local_time_criteria_ = false;
    std::u16string primary_table_name_;
    std::u16string secondary_table_name_;
    std::vector<std::u16string> labels_;

    std::unique_ptr<CDatabaseRows> rows_;
    CDatabaseSide* rows_side_ = nullptr;
    bool rows_buffered_ = false;
    std::vector<CDatabaseCell> current_identity_;
    std::vector<int> row_columns_;
    std::vector<CDatabaseCell> row_;
    // Kept between rows so that adding and reading reuse their room.
    std::vector<CDatabaseCell> insert_cells_;
    std::u16string text_buffer_;
};
