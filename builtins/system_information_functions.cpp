// The functions that give scripts the system and the application: the trace and the
// translation, the clock, the idle time, memory figures, the host name, the product
// version and the application's folders. This system has no sound service (PLAY gives
// 0) and no embedded core library unless one is registered as "coredll.dll".
#include "builtins/builtin_helpers.h"
#include "builtins/system_functions.h"
#include "exports/ap.h"
#include "exports/ho.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/memory_status.h"
#include "platform/module_table.h"
#include "platform/retry_wait.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/tag_seams.h"

#include <chrono>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Answers scripts' questions about the machine and the application, and writes each answer into
// the result slot. Handlers that need an argument check that it is there before reading it, and
// settle a default or failure answer for when it is not. The folder setters share one helper, as
// do the folder getters, and two handlers take their free memory figure from the same reading,
// turned from kilobytes into bytes. Nothing is kept here between calls: folders, version and tag
// database belong to the modules being called.
uint64_t available_physical_bytes() {
    return platform::read_memory_status().available_physical_kb * 1024;
}

void set_path_result(CMathValue* result, const char16_t* path) {
    // A string view cannot be built from a null pointer, so a missing path becomes an empty text.
    set_text_result(result, path != nullptr ? std::u16string_view(path) : std::u16string_view());
}

// SETAPPHSTPATH and SETAPPALARMPATH: the folder with a final backslash.
void set_folder(CMathValue* result, int argument_count, CMathValue** arguments,
                void (*setter)(const char16_t*)) {
    // The 0 is stored first so that each early return leaves it as the answer. It becomes 1 only
    // after the setter was called, and since the setter returns nothing, 1 does not say that the
    // folder exists.
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return;
    std::u16string folder(text_argument(*arguments[0]));
    if (folder.empty())
        return;
    // "C:\Data" becomes "C:\Data\", while "C:\Data\" stays as it is. The empty check above has to
    // come first, as back() is undefined on an empty string.
    if (folder.back() != u'\\')
        folder += u'\\';
    setter(folder.c_str());
    set_integer_result(result, 1);
}

// The memory type of the two CE memory functions: 0 unless given; -1 when not 0 to 2.
int32_t memory_type(int argument_count, CMathValue** arguments) {
    // A missing argument means type 0, while a given 3 or -5 yields -1, so callers can tell a
    // default from a bad value.
    if (argument_count < 1 || arguments == nullptr)
        return 0;
    const int32_t type = MTGetInteger(arguments[0]);
    return type >= 0 && type <= 2 ? type : -1;
}

// The entry point of the embedded system's core library.
using GetSystemMemoryDivisionForm = int32_t(uint32_t* storage_pages, uint32_t* program_pages,
                                            uint32_t* page_size);

} // namespace

void BuiltinPlay(CMathValue* result, int, CMathValue**) {
    set_integer_result(result, 0);
}

void BuiltinTrace(CMathValue* result, int argument_count, CMathValue** arguments) {
    // The argument is turned into text only when the log level asks for it; the result is 1 either
    // way.
    if (has_arguments(argument_count, arguments, 1) && VXGetLogDebug(3) != 0) {
        char16_t text[1026] = {};
        VXTrace(MTGetString(text, arguments[0]));
    }
    set_integer_result(result, 1);
}

void BuiltinExt(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return fail_with_empty_text(result);
    const std::u16string text(text_argument(*arguments[0]));
    char16_t translated[1026] = {};
    // The size passed must match the buffer, and the source is a string of its own so that it ends
    // in a terminator.
    VXTranslate(text.c_str(), translated, 1026);
    set_text_result(result, translated);
}

void BuiltinGetOS(CMathValue* result, int, CMathValue**) {
    set_integer_result(result, 2);
}

void BuiltinGetComputerName(CMathValue* result, int, CMathValue**) {
    // One byte more than gethostname is told of: a name cut at 256 bytes may come without a
    // terminator, and the zeroed last byte then supplies it.
    char name[257] = {};
    if (::gethostname(name, 256) != 0)
        return set_text_result(result, u"");
    set_text_result(result, platform::utf8_to_utf16(name));
}

void BuiltinGetTickCount(CMathValue* result, int, CMathValue**) {
    // The count is stored as a signed 32-bit number, so 3000000000 reads as -1294967296 in a
    // script.
    set_integer_result(result, static_cast<int32_t>(platform::tick_count()));
}

void BuiltinNoInputTime(CMathValue* result, int, CMathValue**) {
    // Unsigned subtraction stays right when the tick count wraps: now 500 and last input
    // 4294967000 give 796 ms, which is 0 whole seconds.
    const uint32_t idle = platform::tick_count() - HOGetLastInputTime();
    set_integer_result(result, static_cast<int32_t>(idle / 1000));
}

void BuiltinWait(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int32_t milliseconds =
        has_arguments(argument_count, arguments, 1) ? MTGetInteger(arguments[0]) : 0;
    const std::chrono::milliseconds wait(milliseconds > 0 ? milliseconds : 0);
    // The wait is offered to observe_wait first, and the thread sleeps only when that returns
    // false. Missing, zero and negative times all arrive here as 0.
    if (!platform::observe_wait(wait))
        std::this_thread::sleep_for(wait);
    set_integer_result(result, 1);
}

void BuiltinInfoResources(CMathValue* result, int argument_count, CMathValue** arguments) {
    // Stays the answer for a missing argument, a text, and any number other than 3.
    set_real_result(result, 0.0);
    if (!has_arguments(argument_count, arguments, 1) || is_text(*arguments[0]))
        return;
    if (MTGetInteger(arguments[0]) == 3)
        set_real_result(result, static_cast<double>(available_physical_bytes()));
}

void BuiltinGetAppPath(CMathValue* result, int, CMathValue**) {
    set_path_result(result, APGetAppPath());
}

void BuiltinInfoAppHstDir(CMathValue* result, int, CMathValue**) {
    set_path_result(result, APGetAppHstPath());
}

void BuiltinInfoAppAlrDir(CMathValue* result, int, CMathValue**) {
    set_path_result(result, APGetAppAlarmPath());
}

void BuiltinDBVersion(CMathValue* result, int, CMathValue**) {
    CTagDatabaseCounts counts;
    bool open = false;
    {
        // The inner block releases the lock before the result is written; counts is a local copy,
        // so it can be read afterwards.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        open = ReadTagDatabaseCounts(counts);
    }
    if (!open)
        return fail_with_zero(result);
    set_integer_result(result, counts.version);
}

void BuiltinProductVersion(CMathValue* result, int, CMathValue**) {
    char16_t version[32] = {};
    // The text, "1.0" when no version is found, is converted through a temporary value. As a real
    // number, 1.10 and 1.1 cannot be told apart.
    APVoxTaneGetStr(u"Install", u"Version", u"1.0", version, 32);
    CMathValue text{};
    SetMathText(text, version);
    set_real_result(result, MathReal(text));
}

void BuiltinGetProductPath(CMathValue* result, int, CMathValue**) {
    char16_t path[1026] = {};
    if (APVoxTanePath(u"t", path) == nullptr)
        return set_text_result(result, u"");
    std::u16string folder(path);
    // Takes off the one-letter name asked for above, leaving the folder. The name must stay one
    // character long, or part of it would remain.
    if (!folder.empty())
        folder.pop_back();
    set_text_result(result, folder);
}

void BuiltinSetAppHstPath(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_folder(result, argument_count, arguments, &APSetAppHstPath);
}

void BuiltinSetAppAlarmPath(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_folder(result, argument_count, arguments, &APSetAppAlarmPath);
}

void BuiltinGetMemoryCE(CMathValue* result, int argument_count, CMathValue** arguments) {
    const platform::ModuleHandle library = platform::load_module(u"coredll.dll");
    if (library == 0)
        return fail_with_code(result, -1);
    auto* divide = platform::from_entry_point<GetSystemMemoryDivisionForm>(
        platform::get_entry_point(library, "GetSystemMemoryDivision"));
    const int32_t type = memory_type(argument_count, arguments);
    uint32_t storage_pages = 0;
    uint32_t program_pages = 0;
    uint32_t page_size = 0;
    // Must run before free_module, since the entry point lies inside the library. The error
    // returns come after the release so that no path keeps the library loaded.
    if (divide != nullptr && type >= 0)
        divide(&storage_pages, &program_pages, &page_size);
    platform::free_module(library);
    if (divide == nullptr)
        return fail_with_code(result, -2);
    if (type < 0)
        return fail_with_code(result, -3);
    // With 1000 program pages, 500 storage pages and 4096 bytes a page, type 0 gives 4096000
    // bytes, type 1 gives 2048000 and type 2 gives 6144000.
    const uint32_t pages = type == 0   ? program_pages
                           : type == 1 ? storage_pages
                                       : storage_pages + program_pages;
    set_integer_result(result, static_cast<int32_t>(pages * page_size));
}

void BuiltinGetFreeMemoryCE(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int32_t type = memory_type(argument_count, arguments);
    if (type < 0)
        return fail_with_code(result, -3);
    // Types 1 and 2 are valid but have no figure here, hence a code different from that of a bad
    // type.
    if (type != 0)
        return fail_with_code(result, -4);
    const uint64_t bytes = available_physical_bytes();
    constexpr uint64_t largest = std::numeric_limits<int32_t>::max();
    // Capped at 2147483647: without the cap, exactly 4 GiB free would be cut to 0.
    set_integer_result(result, static_cast<int32_t>(bytes > largest ? largest : bytes));
}
