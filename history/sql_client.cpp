// The wrappers of "HVDB.dll" and the opening of a named connection.
#include "history/sql_client.h"

#include "exports/ap.h"
#include "foundation/trace.h"
#include "history/history_runtime.h"
#include "platform/file_system.h"

#include <string_view>

namespace {

// Looks the entry up again in the current binding for each call, so the wrappers below keep no
// function pointer. The result is null when the library or the entry is missing, and each wrapper
// tests for that before it calls. Nothing ties Form to the entry, so a pair that does not match
// still compiles and calls with the wrong signature.
template <class Form> Form* bound(SqlClientEntry entry) {
    return CurrentSqlClientBinding().Bound<Form>(entry);
}

// Nine characters and the terminator. GetPropertyString passes this size to the library, so a
// buffer given to it must have at least as many places.
constexpr int property_buffer_size = 10;
constexpr int error_buffer_size = 1025;
constexpr size_t path_buffer_size = 260;
// A path of 254 characters grows to 258 with the extension, which leaves room for the terminator
// in the 260 places of the path buffer.
constexpr size_t longest_path_given_an_extension = 254;

bool is_separator(char16_t character) {
    return character == u'\\' || character == u'/';
}

// Why a connection name may not be used, or empty when it may: a name is a file of the
// configuration folder or of a folder below it, never a path of its own choosing.
std::u16string refusal_of(std::u16string_view name, std::u16string_view path) {
    // The refusal texts are sentence ends: OpenNamedConnection puts them after the quoted
    // connection name.
    if (!name.empty() && is_separator(name[0]))
        return u"is absolute";
    // A drive letter is refused even with no separator after it, so "C:Demo" fails as "C:\Demo"
    // does.
    const bool drive_letter =
        name.size() >= 2 && name[1] == u':' &&
        ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z'));
    if (drive_letter)
        return u"holds a drive";
    const char16_t* folder = APGetAppConfigPath();
    std::string inside = platform::canonical_path(folder != nullptr ? folder : u"");
    if (inside.empty())
        return u"has no configuration folder";
    // The closing slash makes the prefix test end at a folder boundary. Without it a folder
    // "c:/app/config" would also accept "c:/app/config2/demo.xdc".
    if (inside.back() != '/')
        inside += '/';
    // Both sides go through canonical_path because the comparison is exact, character by
    // character; a raw path on one side could differ in spelling alone.
    const std::string resolved = platform::canonical_path(path);
    if (resolved.compare(0, inside.size(), inside) != 0)
        return u"leads out of the configuration folder";
    return {};
}

// One property text, or nullopt-like false when the library does not give it.
bool read_property(const CHvDBConnection& connection, const char16_t* name, std::u16string& text) {
    char16_t buffer[property_buffer_size] = {};
    if (connection.GetPropertyString(name, buffer) == 0)
        return false;
    // Ends the text inside the array even when the library filled all ten places, since the
    // assignment below reads up to the first zero.
    buffer[property_buffer_size - 1] = 0;
    text = buffer;
    return true;
}

// A prefix and suffix pair; both empty when either cannot be read.
void read_pair(const CHvDBConnection& connection, const char16_t* prefix_name,
               const char16_t* suffix_name, std::u16string& prefix, std::u16string& suffix) {
    // The prefix may already be filled when the suffix fails, so both are cleared; a caller never
    // gets an opening delimiter without its closing one.
    if (!read_property(connection, prefix_name, prefix) ||
        !read_property(connection, suffix_name, suffix)) {
        prefix.clear();
        suffix.clear();
    }
}

} // namespace

int CHvDBConnection::Open(const ConnectionConfig& config) {
    // Must come before the create call, which writes its new handle over handle_.
    if (handle_ != 0)
        Close();
    auto* create = bound<HvDBConnectionCreateForm>(SqlClientEntry::connection_create);
    auto* open = bound<HvDBConnectionOpenForm>(SqlClientEntry::connection_open);
    // Both entries are looked up before anything is created, so a missing open entry leaves no
    // half-made connection behind.
    if (create == nullptr || open == nullptr)
        return 0;
    if (create(&config, &handle_) == 0)
        return 0;
    // A failed open keeps the created handle: GetLastError needs it for the error text, and a
    // later Close or the destructor deletes it.
    return open(handle_);
}

int CHvDBConnection::Close() {
    if (handle_ != 0) {
        // The result of the close is ignored and the delete is tried regardless. If the delete
        // fails or has no entry, the handle stays, so the next Close tries again.
        if (auto* close = bound<HvDBConnectionCloseForm>(SqlClientEntry::connection_close))
            close(handle_);
        if (auto* remove = bound<HvDBConnectionDeleteForm>(SqlClientEntry::connection_delete)) {
            if (remove(handle_) != 0)
                handle_ = 0;
        }
    }
    return handle_ == 0 ? 1 : 0;
}

int CHvDBConnection::IsOpen() const {
    auto* is_open = bound<HvDBConnectionIsOpenForm>(SqlClientEntry::connection_is_open);
    return is_open != nullptr && is_open(handle_) != 0 ? 1 : 0;
}

int CHvDBConnection::GetPropertyString(const char16_t* name, char16_t* buffer) const {
    auto* get =
        bound<HvDBConnectionGetPropertyStringForm>(SqlClientEntry::connection_get_property_string);
    return get != nullptr && get(handle_, name, buffer, property_buffer_size) != 0 ? 1 : 0;
}

int CHvDBConnection::Execute(const char16_t* text) const {
    auto* execute = bound<HvDBConnectionExecuteForm>(SqlClientEntry::connection_execute);
    // Zero is a valid answer, a statement that touched no rows; only -1 tells a failure.
    int32_t count = 0;
    if (execute == nullptr || execute(handle_, text, 0, 0, &count) == 0)
        return -1;
    return count;
}

int CHvDBConnection::GetLastError(char16_t* buffer) const {
    auto* get = bound<HvDBConnectionGetLastErrorForm>(SqlClientEntry::connection_get_last_error);
    // Callers may read the buffer without looking at the result, as OpenNamedConnection does, so
    // it must hold a terminated text here too.
    if (get == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    return get(handle_, buffer, error_buffer_size);
}

int CHvDBConnection::ConfigLoad(ConnectionConfig& config, const char16_t* path, char16_t* error) {
    auto* load = bound<HvDBConnectionConfigLoadForm>(SqlClientEntry::connection_config_load);
    if (load == nullptr) {
        error[0] = 0;
        return 0;
    }
    return load(&config, path, error, error_buffer_size);
}

int CHvDBCursor::OpenTable(const CHvDBConnection* connection, const char16_t* table,
                           const char16_t* condition, const char16_t* order,
                           const char16_t* const* columns, int column_count, int max_rows) {
    // Runs on the old pair of handles, so it has to come before they are replaced below.
    Close();
    connection_ = connection != nullptr ? connection->Handle() : 0;
    cursor_ = 0;
    auto* open = bound<HvDBCursorOpenTableForm>(SqlClientEntry::cursor_open_table);
    // A count of zero or less drops the column list as well, so the library never gets a pointer
    // with a count that does not fit it.
    if (column_count <= 0) {
        columns = nullptr;
        column_count = 0;
    }
    // The null test comes first, so a missing entry is never called. A call that reports success
    // but leaves the cursor handle at 0 counts as a failure too.
    if (open == nullptr ||
        open(connection_, table, condition, order, columns, column_count, 0, 0, max_rows, 0,
             &cursor_) == 0 ||
        cursor_ == 0) {
        connection_ = 0;
        cursor_ = 0;
        return 0;
    }
    return 1;
}

int CHvDBCursor::OpenSQL(const CHvDBConnection* connection, const char16_t* text, int max_rows,
                         bool read_only) {
    Close();
    connection_ = connection != nullptr ? connection->Handle() : 0;
    cursor_ = 0;
    auto* open = bound<HvDBCursorOpenSQLForm>(SqlClientEntry::cursor_open_sql);
    if (open == nullptr ||
        open(connection_, text, read_only ? 1 : 0, 0, max_rows, 0, &cursor_) == 0 || cursor_ == 0) {
        connection_ = 0;
        cursor_ = 0;
        return 0;
    }
    return 1;
}

int CHvDBCursor::Close() {
    // The handles are kept, so a second Close, the destructor's included, calls the library again
    // with the same pair unless SetHandles has changed it.
    auto* close = bound<HvDBCursorPairForm>(SqlClientEntry::cursor_close);
    return close != nullptr && close(connection_, cursor_) != 0 ? 1 : 0;
}

int CHvDBCursor::IsOpen() const {
    auto* is_open = bound<HvDBCursorPairForm>(SqlClientEntry::cursor_is_open);
    return is_open != nullptr && is_open(connection_, cursor_) != 0 ? 1 : 0;
}

int CHvDBCursor::GetRowCount() const {
    auto* get = bound<HvDBCursorCountForm>(SqlClientEntry::cursor_get_row_count);
    // A failed call also gives 0, so the result alone does not tell an empty cursor from a
    // failure.
    int32_t count = 0;
    return get != nullptr && get(connection_, cursor_, &count) != 0 ? count : 0;
}

int CHvDBCursor::GetColumnCount() const {
    auto* get = bound<HvDBCursorCountForm>(SqlClientEntry::cursor_get_column_count);
    int32_t count = 0;
    return get != nullptr && get(connection_, cursor_, &count) != 0 ? count : 0;
}

int CHvDBCursor::MoveFirst() const {
    auto* move = bound<HvDBCursorPairForm>(SqlClientEntry::cursor_move_first);
    return move != nullptr && move(connection_, cursor_) != 0 ? 1 : 0;
}

int CHvDBCursor::MoveNext() const {
    auto* move = bound<HvDBCursorPairForm>(SqlClientEntry::cursor_move_next);
    return move != nullptr && move(connection_, cursor_) != 0 ? 1 : 0;
}

int CHvDBCursor::MoveTo(int row) const {
    auto* move = bound<HvDBCursorMoveToForm>(SqlClientEntry::cursor_move_to);
    return move != nullptr && move(connection_, cursor_, row) != 0 ? 1 : 0;
}

int CHvDBCursor::GetRow(CHvValue* values, int count) const {
    auto* get = bound<HvDBCursorGetRowForm>(SqlClientEntry::cursor_get_row);
    return get != nullptr && get(connection_, cursor_, values, count) != 0 ? 1 : 0;
}

int CHvDBCursor::GetColumn(int index, HvDBColumnInfo& column) const {
    auto* get = bound<HvDBCursorGetColumnForm>(SqlClientEntry::cursor_get_column);
    return get != nullptr && get(connection_, cursor_, index, &column) != 0 ? 1 : 0;
}

int OpenNamedConnection(CHvDBConnection& connection, std::vector<std::u16string>* delimiters,
                        const char16_t* name, CPelString<64>* error) {
    // The common failure exit: it stores the text when the caller wants one and gives the 0 to
    // return.
    const auto fail = [error](std::u16string_view text) {
        if (error != nullptr)
            *error = text;
        return 0;
    };
    ConnectionConfig config;
    const std::u16string_view name_text = name != nullptr ? name : u"";
    char16_t path[path_buffer_size] = {};
    std::u16string refusal;
    if (APAppConfigPath(name_text.empty() ? u"" : name, path) == nullptr) {
        refusal = u"is not a file name";
    } else {
        const std::u16string_view joined(path);
        // The text is built in a temporary because joined views the same array that is written.
        // copy adds no terminator; the end of the text relies on the zeros path was filled with.
        if (joined.size() <= longest_path_given_an_extension)
            std::u16string(joined).append(u".xdc").copy(path, joined.size() + 4);
        // The name is tested as given, the path with its extension, exactly as it will be loaded.
        refusal = refusal_of(name_text, path);
    }
    if (!refusal.empty()) {
        std::u16string text = u"The connection name \"";
        text.append(name_text).append(u"\" ").append(refusal);
        RuntimeTrace(u"OpenNamedConnection: " + text);
        return fail(text);
    }
    char16_t load_error[error_buffer_size] = {};
    // The file is loaded before the connection is touched, so an unreadable file leaves an open
    // connection as it was.
    if (CHvDBConnection::ConfigLoad(config, path, load_error) == 0) {
        load_error[error_buffer_size - 1] = 0;
        return fail(load_error);
    }
    if (connection.IsOpen() != 0)
        connection.Close();
    if (connection.Open(config) == 0) {
        char16_t last_error[error_buffer_size] = {};
        connection.GetLastError(last_error);
        last_error[error_buffer_size - 1] = 0;
        return fail(last_error);
    }
    if (delimiters != nullptr) {
        // Makes the four places that are indexed below and drops earlier contents. A pair that
        // cannot be read stays empty and does not fail the open.
        delimiters->assign(4, std::u16string());
        read_pair(connection, u"TableDelimiterPrefix", u"TableDelimiterSuffix", (*delimiters)[0],
                  (*delimiters)[1]);
        read_pair(connection, u"ColumnDelimiterPrefix", u"ColumnDelimiterSuffix", (*delimiters)[2],
                  (*delimiters)[3]);
    }
    return 1;
}
