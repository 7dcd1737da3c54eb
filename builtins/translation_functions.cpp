// The translation and language functions. The translation data and its files belong to
// the foundation; these handlers change its file list, reload it and use its lookup
// tables. Every result is an integer code unless a text is the answer.

#include "builtins/translation_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/viewer_request.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/existing_path.h"
#include "foundation/translation_data.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/tag_seams.h"

#include <string>
#include <string_view>

namespace {

// The longest column name in characters, without the closing zero: the start-up buffer below adds
// one for it, and a longer name given by the caller is cut to this length.
constexpr int column_text_max = 260;
constexpr unsigned int language_changed_message = 1363;

// The runtime's translation data, made by start-up; null before it and after shut-down.
CPelTranslationData* translation_data() {
    // The lock covers only the read of the pointer and ends on return, so the handlers work with
    // the data outside it. Each of them tests for null first and answers with its own code.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return GetVoxtaneApp().m_translationData.get();
}

// The web viewer is taken first when both windows exist; the other viewer's window is looked up
// only when there is none.
platform::WindowHandle viewer_window() {
    const platform::WindowHandle web_viewer = FindWebViewerWindow();
    return web_viewer != 0 ? web_viewer : FindViewerWindow();
}

} // namespace

void BuiltinSetTranslationFile(CMathValue* result, int argument_count, CMathValue** arguments) {
    // The null test comes first because the lines below read the first argument directly.
    if (arguments == nullptr || (argument_count != 1 && argument_count != 2))
        return set_integer_result(result, 1);
    if (!is_text(*arguments[0]))
        return set_integer_result(result, 2);
    // The start-up column is the default. It is replaced whenever a second argument is given, even
    // by an empty text.
    char16_t startup_column[column_text_max + 1] = {};
    VXGetStartupColumnTranslate(startup_column, column_text_max + 1);
    std::u16string column(startup_column);
    if (argument_count == 2) {
        if (!is_text(*arguments[1]))
            return set_integer_result(result, 4);
        column = std::u16string(text_argument(*arguments[1]).substr(0, column_text_max));
    }
    const std::u16string file(text_argument(*arguments[0]));
    // The runtime reads the file before the viewer is asked, so the viewer gets no request for a
    // file that failed here.
    if (VXReadLegacyTranslationFile(file.c_str(), column.c_str(), VXGetIgnoreSpaceTranslate(),
                                    VXGetKeepOriginalTranslate()) == 0)
        return set_integer_result(result, 3);
    // Set before the request, so that 0 stands when no viewer answers; a reply replaces it,
    // whatever its value.
    set_integer_result(result, 0);
    // The viewer reads with the same column, the one given or the start-up one.
    std::u16string request = file + u'|' + column;
    int32_t reply = 0;
    if (send_viewer_text(viewer_window(), ViewerRequestKind::translation_file, request, reply))
        set_integer_result(result, reply);
}

void BuiltinSetLanguage(CMathValue* result, int argument_count, CMathValue** arguments) {
    SendViewerRequest(u"SetLanguageSyncViewerInternalUse", argument_count, arguments, result);
    // A reply that is not an integer counts as 0 and so leads to the local reload below.
    const int32_t reply = result->type == value_type_integer ? result->payload.integer : 0;
    // Posted whatever the reply was, as long as the viewer's window handle is known.
    if (VXExeGetHWnd(u"VIEWER") != nullptr)
        VXExePostMessage(u"VIEWER", language_changed_message, 1, 0);
    // The local reload writes over the viewer's reply. With a reply of 1, for example, nothing is
    // reloaded here and 1 stays the result.
    if (reply == 0 || reply == no_viewer_code)
        BuiltinSetLanguageSyncViewerInternalUse(result, argument_count, arguments);
}

void BuiltinSetLanguageSyncViewerInternalUse(CMathValue* result, int argument_count,
                                             CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1))
        return set_integer_result(result, -1);
    const int32_t language = argument_integer(*arguments[0]);
    CVoxtaneApp& app = GetVoxtaneApp();
    // Zero-filled, so that a first character still 0 after the read shows that the language gave
    // no order or no separator.
    char16_t order[4] = {};
    char16_t separator[2] = {};
    int loaded = 0;
    {
        // The lock is held while the shared translation map is filled, and released before the
        // date settings are applied.
        CSingleLock hold(app.RuntimeLock);
        loaded = VXReadTranslationFile(nullptr, language, VXGetIgnoreSpaceTranslate(),
                                       VXGetKeepOriginalTranslate(), app.RuntimeTranslationMap,
                                       order, separator, nullptr);
    }
    if (loaded == 0)
        return set_integer_result(result, -1);
    // The language's date settings, and the date tags rewritten at the next blink.
    if (order[0] != 0 && separator[0] != 0)
        VXSetOrderDateAndSeparator(order, separator, 0);
    else
        ForgetClockDate();
}

void BuiltinTranslationLoad(CMathValue* result, int argument_count, CMathValue** arguments) {
    CPelTranslationData* data = translation_data();
    // Tested before the arguments, so -4 wins over -1 when both apply.
    if (data == nullptr)
        return set_integer_result(result, -4);
    if (!has_arguments(argument_count, arguments, 2))
        return set_integer_result(result, -1);
    const std::u16string file = argument_string(*arguments[0]);
    const int32_t mode = argument_integer(*arguments[1]);
    set_integer_result(result, 0);
    // Mode 3 does not use the file argument: it is neither resolved nor looked for, but two
    // arguments are still required.
    if (mode == 3) {
        data->ClearFiles();
        data->SetFilePath(nullptr);
    } else {
        char16_t path[1024] = {};
        APAppOrWebPath(file.c_str(), path);
        // The file is tested before the list is changed, so a missing file leaves the list as it
        // was. It is also tested before the mode: a missing file with mode 7 gives -2, not -1.
        if (!IsExistingFile(path))
            return set_integer_result(result, -2);
        // Mode 0 drops the files added earlier along with the main one, so modes 1 and 2 have to
        // follow it, not precede it.
        if (mode == 0) {
            data->ClearFiles();
            data->SetFilePath(path);
        } else if (mode == 1 || mode == 2) {
            data->AddFile(path, mode == 2);
        } else {
            return set_integer_result(result, -1);
        }
    }
    // Every accepted mode ends in this one reload. When it fails, the changed file list is not put
    // back.
    if (data->Load(nullptr) == 0)
        set_integer_result(result, -3);
}

void BuiltinTranslationLookupLoad(CMathValue* result, int argument_count, CMathValue** arguments) {
    CPelTranslationData* data = translation_data();
    if (data == nullptr)
        return set_integer_result(result, -1);
    // Both numbers must already be integers: a text such as "3" is refused with -2, not converted.
    if (!has_arguments(argument_count, arguments, 2) || !is_integer(*arguments[0]) ||
        !is_integer(*arguments[1]))
        return set_integer_result(result, -2);
    set_integer_result(result, data->OpenLookupTable(arguments[0]->payload.integer,
                                                     arguments[1]->payload.integer));
}

// Failures are integers and a found translation is a text, so a caller can tell them apart by the
// result's type.
void BuiltinTranslationLookupGet(CMathValue* result, int argument_count, CMathValue** arguments) {
    CPelTranslationData* data = translation_data();
    if (data == nullptr)
        return set_integer_result(result, -1);
    if (!has_arguments(argument_count, arguments, 2) || !is_integer(*arguments[0]) ||
        !is_text(*arguments[1]))
        return set_integer_result(result, -2);
    // A longer translation is cut to what a text result holds.
    set_text_result(result,
                    data->LookupText(arguments[0]->payload.integer, text_argument(*arguments[1])));
}

void BuiltinTranslationLookupClose(CMathValue* result, int argument_count, CMathValue** arguments) {
    CPelTranslationData* data = translation_data();
    if (data == nullptr)
        return set_integer_result(result, -1);
    if (!has_arguments(argument_count, arguments, 1) || !is_integer(*arguments[0]))
        return set_integer_result(result, -2);
    set_integer_result(result, data->CloseLookupTable(arguments[0]->payload.integer) ? 0 : -3);
}
