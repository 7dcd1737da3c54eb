// The translation and language functions: the legacy translation file and its column,
// the language of the runtime (switched here and in the viewer), the files of the
// translation data, and the lookup tables that map texts between two of its languages.
#pragma once

struct CMathValue;

// SETTRANSLATIONFILE(file, [column]): 0 read (or the viewer's reply to the request
// "file|column"); 1 a wrong count, 2 a file that is not a text, 4 a column that is not a
// text, 3 a file that cannot be read.
void BuiltinSetTranslationFile(CMathValue* result, int argument_count, CMathValue** arguments);
// SETLANGUAGE(id): the viewer's reply, or the local reload's result when the viewer
// answers 0 or is missing.
void BuiltinSetLanguage(CMathValue* result, int argument_count, CMathValue** arguments);
// SETLANGUAGESYNCVIEWERINTERNALUSE(id): reloads the runtime's translations and date
// settings for the language (0 the current one); 0 loaded, -1 failed.
void BuiltinSetLanguageSyncViewerInternalUse(CMathValue* result, int argument_count,
                                             CMathValue** arguments);
// TRANSLATIONLOAD(file, mode): 0 the main file, 1 a file that fills missing texts, 2 a
// file that replaces them, 3 back to the default file. 0 loaded; -1 an unknown mode, -2
// a missing file, -3 the reload failed, -4 no translation data.
void BuiltinTranslationLoad(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinTranslationLookupLoad(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinTranslationLookupGet(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinTranslationLookupClose(CMathValue* result, int argument_count, CMathValue** arguments);
