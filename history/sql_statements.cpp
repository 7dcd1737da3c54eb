// Building and running the statements of the SQL statement functions.
#include "history/sql_statements.h"

#include "history/sql_arguments.h"
#include "history/sql_client.h"

namespace {

// ExecuteStatement forces the last of these to zero, so at most 1024 characters of the library's
// message reach the caller.
constexpr int error_buffer_size = 1025;

// A connection may report fewer than four delimiters; an index past the end reads as empty. The
// view points into the vector and must not outlive it.
std::u16string_view delimiter(const std::vector<std::u16string>& delimiters, size_t index) {
    return index < delimiters.size() ? std::u16string_view(delimiters[index])
                                     : std::u16string_view();
}

// A condition that is empty after trimming adds no WHERE clause, so the UPDATE or DELETE then
// applies to every row of the table.
void append_condition(std::u16string& statement, std::u16string_view condition) {
    condition = trimmed(condition);
    if (!condition.empty())
        statement.append(u" WHERE ").append(condition);
}

} // namespace

std::u16string DelimitedName(std::u16string_view name, std::u16string_view prefix,
                             std::u16string_view suffix) {
    std::u16string text(prefix);
    // An empty suffix would be found at every position without moving `from` forward, so the loop
    // below would never end.
    if (suffix.empty()) {
        text.append(name);
        return text;
    }
    size_t from = 0;
    // With the name "a]b]" in [ ], the first pass appends "a]]" and the second "b]]"; the closing
    // suffix then makes "[a]]b]]]".
    for (size_t at = name.find(suffix); at != std::u16string_view::npos;
         at = name.find(suffix, from)) {
        text.append(name.substr(from, at - from)).append(suffix).append(suffix);
        from = at + suffix.size();
    }
    text.append(name.substr(from)).append(suffix);
    return text;
}

bool BuildStatement(const SqlRequest& request, const std::vector<std::u16string>& delimiters,
                    std::u16string& statement) {
    const auto table = [&] {
        return DelimitedName(request.table, delimiter(delimiters, 0), delimiter(delimiters, 1));
    };
    const auto column = [&](size_t i) {
        return DelimitedName(request.column_names[i], delimiter(delimiters, 2),
                             delimiter(delimiters, 3));
    };
    switch (request.kind) {
    case 1:
        statement = request.sql;
        return true;
    case 3:
        statement = u"INSERT INTO " + table();
        // Without column names the list is left out, and the values must follow the table's own
        // column order.
        if (!request.column_names.empty()) {
            statement += u"(";
            for (size_t i = 0; i < request.column_names.size(); ++i)
                statement.append(i == 0 ? u"" : u",").append(column(i));
            statement += u")";
        }
        statement += u" VALUES(";
        for (size_t i = 0; i < request.values.size(); ++i)
            statement.append(i == 0 ? u"" : u",").append(request.values[i]);
        statement += u") ";
        return true;
    case 4: {
        statement = u"UPDATE " + table() + u" SET ";
        // Names and values pair up by position and the surplus of the longer list is dropped:
        // three names with two values set two columns.
        const size_t pairs = std::min(request.column_names.size(), request.values.size());
        for (size_t i = 0; i < pairs; ++i)
            statement.append(i == 0 ? u"" : u",")
                .append(column(i))
                .append(u"=")
                .append(request.values[i]);
        append_condition(statement, request.condition);
        return true;
    }
    case 5:
        statement = u"DELETE FROM " + table();
        append_condition(statement, request.condition);
        return true;
    default:
        return false;
    }
}

int ExecuteStatement(const SqlRequest& request, std::u16string& error) {
    CHvDBConnection connection;
    std::vector<std::u16string> delimiters;
    CPelString<64> open_error;
    if (OpenNamedConnection(connection, &delimiters, request.connection.c_str(), &open_error) ==
        0) {
        error = open_error.GetString();
        return sql_no_connection;
    }
    std::u16string statement;
    // Stays the result when BuildStatement knows no such kind. The connection is opened before
    // that, so a failed open is reported first.
    int result = sql_unknown_request;
    if (BuildStatement(request, delimiters, statement)) {
        result = connection.Execute(statement.c_str());
        if (result < 0) {
            char16_t last_error[error_buffer_size] = {};
            // Read before Close, from the connection that refused the statement.
            connection.GetLastError(last_error);
            last_error[error_buffer_size - 1] = 0;
            error = last_error;
            result = sql_refused;
        }
    }
    connection.Close();
    return result;
}
