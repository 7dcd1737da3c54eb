// The legacy translation files: text files of "Original|Translation" lines (bar mode)
// or CSV files of "source,translation,..." rows whose first line may name the
// columns. Start-up reads the one of [Options] TranslationFile into the runtime
// translation map.
//
//   CLegacyTranslationInfo info;
//   ReadLegacyTranslation(u"texts.csv", u"French", false, true, true, map, info);
#pragma once

#include "exports/vx.h"
#include "foundation/translation_map.h"

#include <string_view>

// The texts the reader uses, by their resource number.
inline constexpr int legacy_original_header_id = 247;    // "Original"
inline constexpr int legacy_translation_header_id = 248; // "Translation"
inline constexpr int legacy_read_error_id = 250;         // "Error while reading translation file."
std::u16string_view LegacyTranslationText(int id);

// True when the path's last three characters are "CSV" in any case.
bool IsCsvTranslationPath(std::u16string_view path);

// Reads a legacy file into the map: 1 read (the map then holds exactly the file's
// rows); 0 for a path shorter than 4 characters, a name that cannot be composed with
// the application or web folder, a file that cannot be opened, a CSV file without its
// header line, or a read error (traced). The map changes only when the whole file was
// read. `info` records the composed path, the column and the flags for every path of
// at least 4 characters. Called under RuntimeLock.
int ReadLegacyTranslation(const char16_t* path, const char16_t* column, bool trim_spaces,
                          bool keep_original, bool csv, CTextMap& map,
                          CLegacyTranslationInfo& info);
