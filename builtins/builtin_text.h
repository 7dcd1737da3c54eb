// The text functions of the expression language: building, searching, cutting, trimming,
// comparing and splitting texts, and exchanging texts with integer array tags. Every
// handler takes the form of the handler table (result, argument count, arguments in
// source order), reports in its result record only and cuts its text at 1025 characters.
//
//   BuiltinStrLeft(result, 2, arguments);   // STRLEFT("abc", 2) gives "ab"
#pragma once

#include <string>
#include <string_view>

struct CMathValue;

// ---- Building and searching (builtin_text.cpp) ----

// ASC2STR(any): texts as they are, other arguments as the character of their low 16 bits
// (code 0 adds nothing).
void BuiltinAsc2Str(CMathValue* result, int argument_count, CMathValue** arguments);
// STRSTR(source, sequence): the source from the first occurrence of the sequence.
void BuiltinStrStr(CMathValue* result, int argument_count, CMathValue** arguments);
// STRLEN(source): the number of characters of a text, 0 for anything else.
void BuiltinStrLen(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinStrUpper(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinStrLower(CMathValue* result, int argument_count, CMathValue** arguments);
// STRLEFT / STRRIGHT(source, count): the first / last count characters.
void BuiltinStrLeft(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinStrRight(CMathValue* result, int argument_count, CMathValue** arguments);
// STRSTRPOS(source, sequence): the zero-based position of the sequence, -1 when absent.
void BuiltinStrStrPos(CMathValue* result, int argument_count, CMathValue** arguments);
// STR2ASC(text): the code of the first character.
void BuiltinStr2Asc(CMathValue* result, int argument_count, CMathValue** arguments);
// STRRCHR(source, sequence): the source from the last occurrence of the sequence's first
// character.
void BuiltinStrRChr(CMathValue* result, int argument_count, CMathValue** arguments);
// NCOPY(source, start, count): at most count characters from the zero-based start.
void BuiltinNCopy(CMathValue* result, int argument_count, CMathValue** arguments);
// STRCOMPARE / STRCOMPARENOCASE(a, b): -1, 0 or 1; -2 with quality 0 unless both are texts.
void BuiltinStrCompare(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinStrCompareNoCase(CMathValue* result, int argument_count, CMathValue** arguments);

// ---- Trimming (builtin_text_trim.cpp) ----

// STRTRIM(text, optFlag): white space off both ends (0), the start (1), the end (2), or
// both ends with every inner run cut to its first character (3).
void BuiltinStrTrim(CMathValue* result, int argument_count, CMathValue** arguments);
// STRTRIMALL(text, optChar): every occurrence of the character (a blank by default)
// removed, unless the text holds nothing else.
void BuiltinStrTrimAll(CMathValue* result, int argument_count, CMathValue** arguments);

// The trimming rules on their own, for the handlers and the benchmarks. False for a flag
// other than 0 to 3.
bool trim_text(std::u16string_view text, int flag, std::u16string& out);

// ---- Elements of delimited texts (builtin_text_elements.cpp) ----

// STRGETELEMENT(source, delimiter, n): element n (from 1) of the source.
void BuiltinStrGetElement(CMathValue* result, int argument_count, CMathValue** arguments);
// STRSETELEMENT(source, delimiter, n, data): the source rebuilt with element n replaced
// (or added) by data.
void BuiltinStrSetElement(CMathValue* result, int argument_count, CMathValue** arguments);

// The element rules on their own. Only the delimiter's first character counts; an empty
// delimiter makes the whole text one element. Each delimiter at the start of the text
// stands for one empty element; after the first other character a run of delimiters
// separates two elements as one delimiter does, and delimiters at the end add none.
std::u16string_view text_element(std::u16string_view source, std::u16string_view delimiter,
                                 int element);
// The source rebuilt from its elements joined by one delimiter each, element n replaced
// by data and empty elements added up to n when the source has fewer; cut at 1025
// characters.
std::u16string text_with_element(std::u16string_view source, std::u16string_view delimiter,
                                 int element, std::u16string_view data);

// ---- Texts in integer array tags (builtin_text_arrays.cpp) ----

// VALUETOCHAR("array", count): one character per element (its low 16 bits) from the
// element the name gives; an element of 0 ends the text.
void BuiltinValueToChar(CMathValue* result, int argument_count, CMathValue** arguments);
// CHARTOVALUE("text tag", "array"): the text tag's characters written one per element;
// the number of elements written.
void BuiltinCharToValue(CMathValue* result, int argument_count, CMathValue** arguments);
// VALUEWTOCHAR("array", count, optSwap): two characters per element, low byte first (high
// byte first when swap > 0); a byte of 0 ends the text.
void BuiltinValueWToChar(CMathValue* result, int argument_count, CMathValue** arguments);
// CHARTOVALUEW("text tag", "array"): the text tag's characters written two per element
// (character 2i plus 256 times character 2i + 1); the number of elements written.
void BuiltinCharToValueW(CMathValue* result, int argument_count, CMathValue** arguments);
