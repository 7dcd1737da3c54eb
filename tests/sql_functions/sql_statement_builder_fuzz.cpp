// Fuzz target: a table name and column names from the input (lines of text) given to the
// statement builder. With the engine's own delimiters, SQLite prepares each text it builds
// (CREATE TABLE, INSERT, UPDATE, DELETE) as exactly one statement, and the authorizer sees
// the update reach exactly that table and those columns: no name ends its quoting.
#include "history/sql_statements.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out.push_back(static_cast<char>(c));
    return out;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

struct Seen {
    std::set<std::string> tables;
    std::set<std::string> columns;
};

int authorise(void* context, int action, const char* first, const char* second, const char*,
              const char*) {
    auto* seen = static_cast<Seen*>(context);
    if (action == SQLITE_UPDATE || action == SQLITE_INSERT || action == SQLITE_DELETE)
        seen->tables.insert(first != nullptr ? first : "");
    if (action == SQLITE_UPDATE && second != nullptr)
        seen->columns.insert(second);
    return SQLITE_OK;
}

// Prepares the text as one statement (nothing but blanks after it) and runs it.
bool run_one(sqlite3* database, const std::u16string& text) {
    const std::string sql = utf8(text);
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(database, sql.c_str(), static_cast<int>(sql.size()), &statement,
                           &tail) != SQLITE_OK ||
        statement == nullptr)
        return false;
    const bool one = std::string(tail).find_first_not_of(" \t\r\n") == std::string::npos;
    const int stepped = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return one && stepped == SQLITE_DONE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Printable ASCII names, one a line: the table first, then the columns.
    std::vector<std::u16string> names(1);
    for (size_t i = 0; i < size && names.size() <= 8; ++i) {
        const uint8_t byte = data[i];
        if (byte == '\n')
            names.emplace_back();
        else if (byte >= 0x20 && byte < 0x7F && names.back().size() < 40)
            names.back().push_back(static_cast<char16_t>(byte));
    }
    SqlRequest request;
    request.table = names[0];
    std::set<std::string> wanted_columns;
    for (size_t i = 1; i < names.size(); ++i) {
        // SQLite compares names without regard to ASCII case: keep one of each.
        if (!names[i].empty() && wanted_columns.insert(lower(utf8(names[i]))).second)
            request.column_names.push_back(names[i]);
    }
    if (request.table.empty() || request.column_names.empty() ||
        lower(utf8(request.table)).rfind("sqlite_", 0) == 0)
        return 0;
    const std::vector<std::u16string> delimiters = {u"\"", u"\"", u"\"", u"\""};
    std::u16string create = u"CREATE TABLE " + DelimitedName(request.table, u"\"", u"\"") + u" (";
    for (size_t i = 0; i < request.column_names.size(); ++i)
        create += (i == 0 ? u"" : u", ") + DelimitedName(request.column_names[i], u"\"", u"\"");
    create += u")";

    sqlite3* database = nullptr;
    if (sqlite3_open(":memory:", &database) != SQLITE_OK)
        std::abort();
    if (!run_one(database, create))
        std::abort();
    for (size_t i = 0; i < request.column_names.size(); ++i)
        request.values.push_back(std::u16string(1, static_cast<char16_t>(u'1' + i % 9)));
    Seen seen;
    sqlite3_set_authorizer(database, authorise, &seen);
    for (const int kind : {3, 4, 5}) {
        request.kind = kind;
        std::u16string statement;
        if (!BuildStatement(request, delimiters, statement) || !run_one(database, statement))
            std::abort();
    }
    std::set<std::string> wanted_lower;
    for (const std::string& table : seen.tables)
        wanted_lower.insert(lower(table));
    if (wanted_lower != std::set<std::string>{lower(utf8(request.table))})
        std::abort();
    std::set<std::string> columns_lower;
    for (const std::string& column : seen.columns)
        columns_lower.insert(lower(column));
    if (columns_lower != wanted_columns)
        std::abort();
    sqlite3_close(database);
    return 0;
}
