// The SQL database functions: one CXDBFunctions per call, reading one row at a time.
#include "builtins/sql_database_functions.h"

#include "history/sql_functions.h"

namespace {

// Runs one operation on a CXDBFunctions of this call's own.
void run(void (CXDBFunctions::*operation)(CMathValue*, int, CMathValue**), CMathValue* result,
         int argument_count, CMathValue** arguments) {
    // Made anew for each call and destroyed on return, so nothing held in the object itself
    // carries over to the next call. What a cursor needs between opening, moving and reading has
    // to be kept outside it.
    CXDBFunctions functions;
    // Set before the operation runs, because the operation reads the object as it stands. The
    // value is the same for the cursor and the statement functions.
    functions.rowsPerFetch = 1;
    (functions.*operation)(result, argument_count, arguments);
}

} // namespace

// The arguments are not looked at here: a wrong count or a null array reaches CursorOpen exactly
// as the caller gave it, and what is written to the result comes from there.
void BuiltinDBCursorOpen(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorOpen, result, argument_count, arguments);
}

// The method is chosen by member pointer, so a new handler needs a CXDBFunctions method of exactly
// the type that run takes; any other signature does not compile.
void BuiltinDBCursorOpenSQL(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorOpenSQL, result, argument_count, arguments);
}

void BuiltinDBCursorClose(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorClose, result, argument_count, arguments);
}

// The object that opened the cursor is already gone at this point, so the row position has to be
// found from the arguments and from what is kept elsewhere.
void BuiltinDBCursorNext(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorNext, result, argument_count, arguments);
}

void BuiltinDBCursorPrevious(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorPrevious, result, argument_count, arguments);
}

void BuiltinDBCursorMoveTo(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorMoveTo, result, argument_count, arguments);
}

void BuiltinDBCursorCurrentRow(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorCurrentRow, result, argument_count, arguments);
}

void BuiltinDBCursorRowCount(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorRowCount, result, argument_count, arguments);
}

void BuiltinDBCursorGetValue(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorGetValue, result, argument_count, arguments);
}

// Statements take the same path as cursors, with an object of their own that ends with the call.
void BuiltinDBExecute(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::Execute, result, argument_count, arguments);
}

void BuiltinDBSelect(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::Select, result, argument_count, arguments);
}

void BuiltinDBInsert(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::Insert, result, argument_count, arguments);
}

void BuiltinDBUpdate(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::Update, result, argument_count, arguments);
}

void BuiltinDBDelete(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::Delete, result, argument_count, arguments);
}

void BuiltinDBCursorColumnCount(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorColumnCount, result, argument_count, arguments);
}

void BuiltinDBCursorColumnInfo(CMathValue* result, int argument_count, CMathValue** arguments) {
    run(&CXDBFunctions::CursorColumnInfo, result, argument_count, arguments);
}
