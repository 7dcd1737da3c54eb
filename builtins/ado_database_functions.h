// The database functions of the expression language over the table engines
// (history/table_engines.h): they check their arguments, read the tag arrays that name
// the columns, give their types or hold values, and hand copies to one engine each. A
// wrong argument answers its code with quality 0 (every wrong argument -1 for the two
// transfers; -17 for an argument count ADOGETDATA or ADOSETDATA does not take); once the
// engine ran, its result comes with quality 192 (-1 for the transfers and -77 for the
// others when it threw).
//
// Tag arrays are read from element 0 (an index in the name is not used) up to the count
// asked for, never past the array's last element: elements the array does not hold are
// empty texts (so a column without a name, which no table opens with).
//
// ADOGETDATA and ADOSETDATA take their columns from the tag: a class tag one column per
// member (all named members without a list, the listed names ignoring case with one), a
// tag of a base type one column named as the tag-name argument (a list's first name must
// equal it exactly; further names are not used). A tag that does not resolve fits no
// column list (-25).
#pragma once

struct CMathValue;

// ADOTRANSFERLOAD(integer, direction, first table, second table, condition, count,
// names array, types array).
void BuiltinAdoTransferLoad(CMathValue* result, int argument_count, CMathValue** arguments);
// ADOTRANSFERUPDATE(as ADOTRANSFERLOAD, key count, key names array, stop flag).
void BuiltinAdoTransferUpdate(CMathValue* result, int argument_count, CMathValue** arguments);
// ADOGETDATA(selector, target tag, table, condition[, count, names array]).
void BuiltinAdoGetData(CMathValue* result, int argument_count, CMathValue** arguments);
// ADOSETDATA(selector, source tag, table, condition[, count, names array[, update
// columns array (1-based), update count]]); -6 when the count exceeds the names array's
// declared size.
void BuiltinAdoSetData(CMathValue* result, int argument_count, CMathValue** arguments);
// ADODELETE(selector, table, condition, count, names array, types array).
void BuiltinAdoDelete(CMathValue* result, int argument_count, CMathValue** arguments);
// ADOINSERT(selector, configuration flag, table, count, names array, types array,
// values array).
void BuiltinAdoInsert(CMathValue* result, int argument_count, CMathValue** arguments);
