// The translation options and the legacy translation reader that the start-up options
// hand their settings to. They keep nothing yet: the translation map and its options
// come with the translation interface, which replaces these bodies.
//
//   VXSetIgnoreSpaceTranslate(1);
//   VXReadLegacyTranslationFile(u"texts.csv", u"EN", 1, 0);
#pragma once

// The column of the legacy translation file taken at start-up (null is the empty text).
void VXSetStartupColumnTranslate(const char16_t* column);
void VXSetIgnoreSpaceTranslate(int flag);
void VXSetKeepOriginalTranslate(int flag);
void VXSetResolveOrderTranslate(int flag);

// Reads a legacy translation file into the runtime's translation map: 1 read, 0 not
// read (always 0 for now).
int VXReadLegacyTranslationFile(const char16_t* path, const char16_t* column, int trim_spaces,
                                int keep_original);
