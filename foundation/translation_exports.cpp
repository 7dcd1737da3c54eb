// The translation exports: VXTranslate through the runtime translation map, the
// translation data's exports, the legacy file reads and the translation options.
// Lock order: RuntimeLock, then the translation data's lock, never the other way.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/legacy_translation.h"
#include "foundation/split_quoted_fields.h"
#include "foundation/translation_data.h"
#include "foundation/translation_map.h"
#include "foundation/voxtane_app.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// Lets the exports take a null text: the result goes into string views and std::u16string, which
// must not be built from null.
const char16_t* text_or_empty(const char16_t* text) {
    return text != nullptr ? text : u"";
}

// At most size-1 characters of the text and a terminator; nothing for a null buffer or
// a size below 1.
void copy_to_buffer(std::u16string_view text, char16_t* buffer, int size) {
    // Must come before the cast below: a size of 0 would turn into the largest size_t once 1 is
    // subtracted, and the copy would no longer be bounded.
    if (buffer == nullptr || size <= 0)
        return;
    // One place is kept for the terminator. With size 4, "Start" gives count 3 and leaves "Sta"
    // plus the terminator at index 3; "On" gives count 2 and is copied whole.
    const size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    text.copy(buffer, count);
    buffer[count] = u'\0';
}

CVoxtaneApp& app() {
    return GetVoxtaneApp();
}

CTranslationOptions& options() {
    return GetVoxtaneApp().m_translationOptions;
}

// One language of the data copied into a map, as VXReadTranslationFile hands it out:
// every non-empty source text with its translation (the source itself for a missing
// one when keep is set), blanks trimmed when trim is set. Under the data lock.
CTextMap language_map(const CPelTranslationData& data, const CPelTranslationLanguage& language,
                      bool trim_spaces, bool keep_original) {
    // The source texts and the language are read by reference, and both are valid only while the
    // caller holds this lock.
    VX_ASSERT_HELD(data.DataLock());
    CTextMap map;
    for (const auto& entry : data.source_texts()) {
        std::u16string source = entry.first;
        if (source.empty())
            continue;
        std::u16string value = language.Translate(source);
        // Translate returns the empty text both for a missing entry and for one stored empty, so
        // keep_original covers the two cases alike.
        if (keep_original && value.empty())
            value = source;
        // Trimming comes after the fallback so that a source standing in for its translation is
        // trimmed too: " Start " without a translation becomes key "Start" with value "Start".
        if (trim_spaces) {
            source = trim_blanks(source);
            value = trim_blanks(value);
        }
        // Sources that differ only in their outer blanks share one key once trimmed; the one
        // visited later replaces the earlier value.
        map[source] = std::move(value);
    }
    return map;
}

// Reloads the shared translation data from the path, then hands out one language of it. The map,
// the date settings and the font lines are written only after the language was found; each return
// of 0 before that leaves them untouched.
int read_translation_file(const char16_t* path, int lcid, bool trim_spaces, bool keep_original,
                          CTextMap& map, char16_t* date_order, char16_t* separator,
                          CTextArray* font_lines) {
    // Taken first and held to the end: Load needs the web folder, which is fetched under
    // RuntimeLock, and the map being replaced may be the live one that VXTranslate reads under the
    // same lock.
    CSingleLock hold(app().RuntimeLock);
    CPelTranslationData* data = app().m_translationData.get();
    if (data == nullptr)
        return 0;
    // Runs before the data lock is taken because it opens files, which may trace. It refills the
    // application's own data, so later VXTranslateEx calls see this file as well, even when the
    // requested language turns out to be unknown.
    data->Load(path);
    // Held until the return, since the language pointer found next points into the data.
    CSingleLock data_hold(data->DataLock());
    // An lcid of 0 asks for the default language named in the file's header: with 1031 on its
    // third line, 0 finds the language 1031.
    const CPelTranslationLanguage* language =
        data->FindLanguage(lcid == 0 ? data->default_lcid() : lcid);
    // An unknown language leaves the caller's map (often the live translation map) as
    // it was.
    if (language == nullptr)
        return 0;
    // Built aside and swapped in at the end, so an exception while copying leaves the caller's map
    // whole. The swap replaces the former entries; it does not merge with them.
    CTextMap filled = language_map(*data, *language, trim_spaces, keep_original);
    // The sizes here are fixed, not passed in: a caller's date_order buffer needs 4 characters
    // ("MDY" and the terminator) and its separator buffer 2. Null skips either one.
    copy_to_buffer(std::u16string_view(language->m_dateOrder).substr(0, 3), date_order, 4);
    copy_to_buffer(std::u16string_view(&language->m_dateSeparator, 1), separator, 2);
    if (font_lines != nullptr)
        *font_lines = language->m_fontLines;
    map.swap(filled);
    return 1;
}

} // namespace

extern "C" {

VX_EXPORT char16_t* VXTranslate(const char16_t* text, char16_t* buffer, int size) {
    if (buffer == nullptr || size < 1)
        return buffer;
    // The lambda ends with 1, so the fallback 0 tells the code below that it did not finish and
    // the plain text has to be copied instead.
    const int translated = run_guarded(u"VXTranslate", 0, [&] {
        CSingleLock hold(app().RuntimeLock);
        const bool ignore_spaces = options().ignore_space != 0;
        // The copy is made while RuntimeLock is held, because the legacy file read works on this
        // same map under that lock.
        copy_to_buffer(TranslateText(app().RuntimeTranslationMap, text_or_empty(text),
                                     ignore_spaces, static_cast<size_t>(size)),
                       buffer, size);
        return 1;
    });
    // Never fails: without a translation the text comes back as it is.
    if (translated == 0)
        copy_to_buffer(text_or_empty(text), buffer, size);
    return buffer;
}

// The outcome is in the buffer, not in the result, which is 0 on each path. For "Start", a missing
// data object gives the empty text, an unknown LCID gives "Start", and a known language without an
// entry gives the empty text.
VX_EXPORT int VXTranslateEx(int lcid, const char16_t* text, char16_t* buffer, int size) {
    if (buffer == nullptr || size < 1)
        return 0;
    return run_guarded(u"VXTranslateEx", 0, [&] {
        CSingleLock hold(app().RuntimeLock);
        CPelTranslationData* data = app().m_translationData.get();
        if (data == nullptr) {
            copy_to_buffer(u"", buffer, size);
            return 0;
        }
        CSingleLock data_hold(data->DataLock());
        const CPelTranslationLanguage* language = data->FindLanguage(lcid);
        // Both branches make a std::u16string, a temporary that lives until copy_to_buffer has
        // returned, so the view passed to it stays valid.
        copy_to_buffer(language != nullptr ? language->Translate(text_or_empty(text))
                                           : std::u16string(text_or_empty(text)),
                       buffer, size);
        return 0;
    });
}

VX_EXPORT int VXReadLegacyTranslationFile(const char16_t* path, const char16_t* column,
                                          int trim_spaces, int keep_original) {
    return run_guarded(u"VXReadLegacyTranslationFile", 0, [&] {
        CSingleLock hold(app().RuntimeLock);
        // A null path is tested as the empty text, while the call below still receives the
        // original pointer.
        const bool csv = IsCsvTranslationPath(text_or_empty(path));
        return ReadLegacyTranslation(path, column, trim_spaces != 0, keep_original != 0, csv,
                                     app().RuntimeTranslationMap, app().m_legacyTranslationInfo);
    });
}

// Null outputs are skipped, so a caller can ask for single values. One hold of RuntimeLock covers
// the copies, and texts longer than their buffers are cut.
VX_EXPORT int VXGetTranslationInfo(char16_t* path, int path_size, char16_t* column, int column_size,
                                   int* trim_spaces, int* keep_original) {
    return run_guarded(u"VXGetTranslationInfo", 1, [&] {
        CSingleLock hold(app().RuntimeLock);
        const CLegacyTranslationInfo& info = app().m_legacyTranslationInfo;
        copy_to_buffer(info.path, path, path_size);
        copy_to_buffer(info.column, column, column_size);
        if (trim_spaces != nullptr)
            *trim_spaces = info.trim_spaces;
        if (keep_original != nullptr)
            *keep_original = info.keep_original;
        return 1;
    });
}

// VXTranslate reads this option at each call, so a change acts from the next translation on; a
// nonzero value switches it on.
VX_EXPORT void VXSetIgnoreSpaceTranslate(int flag) {
    run_guarded_void(u"VXSetIgnoreSpaceTranslate", [flag] { options().ignore_space = flag; });
}

VX_EXPORT int VXGetIgnoreSpaceTranslate(void) {
    return run_guarded(u"VXGetIgnoreSpaceTranslate", 0,
                       []() -> int { return options().ignore_space; });
}

// VXReadTranslationFile goes by its own keep_original argument, not by this option.
VX_EXPORT void VXSetKeepOriginalTranslate(int flag) {
    run_guarded_void(u"VXSetKeepOriginalTranslate", [flag] { options().keep_original = flag; });
}

VX_EXPORT int VXGetKeepOriginalTranslate(void) {
    return run_guarded(u"VXGetKeepOriginalTranslate", 0,
                       []() -> int { return options().keep_original; });
}

VX_EXPORT void VXSetResolveOrderTranslate(int flag) {
    run_guarded_void(u"VXSetResolveOrderTranslate", [flag] { options().resolve_order = flag; });
}

VX_EXPORT int VXGetResolveOrderTranslate(void) {
    return run_guarded(u"VXGetResolveOrderTranslate", 0,
                       []() -> int { return options().resolve_order; });
}

VX_EXPORT void VXSetAlrResolveOrderTranslate(int flag) {
    run_guarded_void(u"VXSetAlrResolveOrderTranslate",
                     [flag] { options().alarm_resolve_order = flag; });
}

VX_EXPORT int VXGetAlrResolveOrderTranslate(void) {
    return run_guarded(u"VXGetAlrResolveOrderTranslate", 0,
                       []() -> int { return options().alarm_resolve_order; });
}

// A null column is stored as the empty text.
VX_EXPORT void VXSetStartupColumnTranslate(const char16_t* column) {
    run_guarded_void(u"VXSetStartupColumnTranslate",
                     [&] { options().set_startup_column(text_or_empty(column)); });
}

VX_EXPORT char16_t* VXGetStartupColumnTranslate(char16_t* buffer, int size) {
    // The fallback is the caller's own pointer, so the result is that pointer even when the copy
    // was not made; a null buffer gives null.
    return run_guarded(u"VXGetStartupColumnTranslate", buffer, [&] {
        copy_to_buffer(options().startup_column(), buffer, size);
        return buffer;
    });
}

} // extern "C"

// Differs from VXReadLegacyTranslationFile in that the caller chooses the map and states whether
// the file is CSV instead of having it judged from the path. Both pass on the same info record,
// hence RuntimeLock here too.
VX_EXPORT int VXReadLegacyTranslationFileCommon(const char16_t* path, const char16_t* column,
                                                int trim_spaces, int keep_original, int csv,
                                                CTextMap& map) {
    return run_guarded(u"VXReadLegacyTranslationFileCommon", 0, [&] {
        CSingleLock hold(app().RuntimeLock);
        return ReadLegacyTranslation(path, column, trim_spaces != 0, keep_original != 0, csv != 0,
                                     map, app().m_legacyTranslationInfo);
    });
}

VX_EXPORT int VXReadTranslationFile(const char16_t* path, int lcid, int trim_spaces,
                                    int keep_original, CTextMap& map, char16_t* date_order,
                                    char16_t* separator, CTextArray* font_lines) {
    return run_guarded(u"VXReadTranslationFile", 0, [&] {
        return read_translation_file(path, lcid, trim_spaces != 0, keep_original != 0, map,
                                     date_order, separator, font_lines);
    });
}

// Takes only the data lock (and, before it, RuntimeLock for a moment to learn the web
// folder of the default file).
VX_EXPORT int VXGetTranslationFileList(CTextArray& files) {
    return run_guarded(u"VXGetTranslationFileList", 0, [&] {
        CPelTranslationData* data = app().m_translationData.get();
        if (data == nullptr)
            return 0;
        // Clears the caller's list before filling it. A main file "web/Translation.trn" and an
        // additional "web/extra.trn" with overwrite give "Translation.trn:0" and "extra.trn:1".
        // Without a data object the list is left as it was.
        data->GetFileList(files);
        return 1;
    });
}

VX_EXPORT int VXGetColumnsFromLine(const std::u16string& line, CTextArray& fields,
                                   const std::u16string& delimiters) {
    return run_guarded(u"VXGetColumnsFromLine", 0, [&] {
        SplitQuotedFields(line, fields, delimiters);
        // Tells only whether there is a field: a line of three fields gives 1 as well, and the
        // count is the size of the array.
        return fields.empty() ? 0 : 1;
    });
}
