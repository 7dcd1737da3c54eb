// The field functions: one line of comma-separated values between a file and a run of
// tags, named by numbers ("V1", "V2", ...) or by the elements of an array ("Arr[8]").
//
//   std::u16string name = u"Level09";
//   IncrementTagNameNumber(name);   // "Level10"
#pragma once

#include <string>
#include <string_view>

struct CMathValue;

// Increases the last run of decimal digits by one, written with at least as many digits
// (zero-padded), and drops a leading "@"; false (name unchanged) without a digit.
bool IncrementTagNameNumber(std::u16string& name);

// The text as a comma-separated field: doubled double quotes, and enclosed in double
// quotes when it holds a comma or a double quote.
std::u16string QuoteCsvField(std::u16string_view text);

// FILEWRITEFIELDS(file, offset, "first tag", number): writes the run's values as one line
// at the offset; the file's length after it. -2 / -3 (quality 0) for a name that does not
// resolve or does not number, and an array too small for the run.
void BuiltinFileWriteFields(CMathValue* result, int argument_count, CMathValue** arguments);
// FILEREADFIELDS(file, offset, "first tag", number): reads the fields from the offset on
// into the run; the offset the next call goes on from, 0 at the end of the file.
void BuiltinFileReadFields(CMathValue* result, int argument_count, CMathValue** arguments);
