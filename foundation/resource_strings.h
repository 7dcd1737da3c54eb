// ResourceStrings: the library's one numbered table of fixed texts (type names, messages,
// the words of the compile-error locations). Every reader loads a text by its number, so
// a text exists once and a translation of the table would reach every reader.
//
//   std::u16string_view name = ResourceString(212);   // "Hi"
#pragma once

#include <string_view>

// The text of entry `number`; empty for a number the table does not hold.
std::u16string_view ResourceString(int number);
