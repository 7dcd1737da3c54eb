// The SQL database functions of the script language: cursors on tables and queries
// (DBCursorOpen to DBCursorColumnInfo) and statements (DBExecute, DBSelect, DBInsert,
// DBUpdate, DBDelete). Each handler makes a CXDBFunctions (history/sql_functions.h) and
// hands it the call unchanged: the checks, codes and results are its.
#pragma once

struct CMathValue;

void BuiltinDBCursorOpen(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorOpenSQL(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorClose(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorNext(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorPrevious(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorMoveTo(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorCurrentRow(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorRowCount(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorGetValue(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBExecute(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBSelect(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBInsert(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBUpdate(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBDelete(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorColumnCount(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinDBCursorColumnInfo(CMathValue* result, int argument_count, CMathValue** arguments);
