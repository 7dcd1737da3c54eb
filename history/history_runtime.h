// CHistoryRuntime: the history subsystem's part of the runtime state: the trend groups,
// the bindings of the product's database library and SQL client library, and the table
// of open SQL cursors. The application object
// owns one (CRoomOwner); code of history/ reaches it through HistoryRuntime().
//
//   CDatabaseLibraryBinding& ado = HistoryRuntime().m_databaseLibrary;
#pragma once

#include "history/database_library_binding.h"
#include "history/history_seams.h"
#include "history/sql_cursor_table.h"
#include "history/trend_database.h"
#include "history/trend_groups.h"
#include "history/sql_client_binding.h"
#include "history/trend_file_readers.h"

class CHistoryRuntime {
public:
    CTrendGroups m_trendGroups;
    CTrendBatchColumns m_batchColumns;
    CDatabaseLibraryBinding m_databaseLibrary;
    CSqlClientBinding m_sqlClient;
    // The trend file readers keep nothing else between calls: each read has its buffers.
    CTrendFileReaderFlags m_trendFileFlags;
    // The cursors the SQL functions keep open between calls (history/sql_functions.h).
    CCursorTable m_sqlCursors;
};

// The history subsystem's object of the application object.
CHistoryRuntime& HistoryRuntime();

// The binding the database library's wrappers use: the live room's, or, once the room is
// gone (a thread's context freed at unload), one of its own bound afresh for the rest
// of the process.
CDatabaseLibraryBinding& CurrentDatabaseLibraryBinding();

// The binding the SQL client's wrappers use, as CurrentDatabaseLibraryBinding.
CSqlClientBinding& CurrentSqlClientBinding();
