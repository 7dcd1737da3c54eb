// Exports of the function catalogue and of its fixed name lists.
#include "exports/mt.h"
#include "foundation/export_guard.h"
#include "platform/text.h"
#include "script/builtin_function_list.h"
#include "script/function_name_lists.h"
#include "script/script_runtime.h"

#include <algorithm>
#include <string_view>

namespace {

// Room for any catalogue name (the longest has 32 characters).
constexpr int longest_name = 63;

constexpr bool every_name_fits() {
    for (const CBuiltinFunctionEntry& entry : BuiltinFunctionList) {
        if (std::u16string_view(entry.name).size() > longest_name)
            return false;
    }
    return true;
}
static_assert(every_name_fits(), "a catalogue name is longer than the block's work buffer");

// Copies at most size - 1 characters and the terminator; a size of 0 or less writes
// nothing.
void copy_cut(std::u16string_view text, char16_t* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), length, buffer);
    buffer[length] = u'\0';
}

// The web viewer's exclusions apply only while [Compatibility] EnforvoDarierWeb is on.
bool excluded_for_usage(std::u16string_view name, int usage) {
    const bool set1 = usage == 1 || usage == 3 || usage == 6 || usage == 7;
    const bool set2 = usage == 2 || usage == 3 || usage == 4 || usage == 5;
    if (set1 && list_holds(ViewerWebExcludedFunctionsSet1, name))
        return true;
    return set2 && list_holds(ViewerWebExcludedFunctionsSet2, name);
}

} // namespace

int MTIsFunctionName(const char16_t* name, int* number) {
    if (name == nullptr)
        return 0;
    return run_locked(u"MTIsFunctionName", 0, [&] {
        int found = 0;
        if (!ScriptRuntime().m_catalogue.find(name, found))
            return 0;
        if (number != nullptr)
            *number = found;
        return 1;
    });
}

int MTGetFunctionCount(void) {
    return run_locked(u"MTGetFunctionCount", 0, [] { return ScriptRuntime().m_catalogue.count(); });
}

int MTGetFunction(int number, char16_t* name, int name_size, char16_t* second, int second_size) {
    return run_locked(u"MTGetFunction", 0, [&] {
        copy_cut(std::u16string_view(), name, name_size);
        copy_cut(std::u16string_view(), second, second_size);
        const std::u16string& text = ScriptRuntime().m_catalogue.name(number);
        // Out of range and the numbers the list skips alike: no function there.
        if (text.empty())
            return 0;
        copy_cut(text, name, name_size);
        return 1;
    });
}

void MTGetFunctionBlock(int first, int maximum, char16_t* names, int name_size, char16_t* seconds,
                        int second_size, int* flags, int* count) {
    MTGetFunctionBlock2(first, maximum, names, name_size, seconds, second_size, flags, count, 0);
}

void MTGetFunctionBlock2(int first, int maximum, char16_t* names, int name_size, char16_t* seconds,
                         int second_size, int* flags, int* count, int usage) {
    run_guarded_void(u"MTGetFunctionBlock2", [&] {
        if (names == nullptr || seconds == nullptr || flags == nullptr || count == nullptr)
            return;
        // A negative row size would place rows before the buffers.
        if (name_size < 0 || second_size < 0)
            return;
        *count = 0;
        if (maximum <= 0)
            return;
        const int total = MTGetFunctionCount();
        for (int number = std::max(first, 0); number < total; ++number) {
            // The whole name, for the tests below, whatever the rows' size.
            char16_t whole[longest_name + 1];
            // A skipped number has no name and fills no row.
            if (MTGetFunction(number, whole, longest_name + 1, nullptr, 0) == 0)
                continue;
            copy_cut(whole, names + static_cast<ptrdiff_t>(*count) * name_size, name_size);
            copy_cut(std::u16string_view(), seconds + static_cast<ptrdiff_t>(*count) * second_size,
                     second_size);
            // A row that is left out is overwritten by the next one.
            if (MTIsFunctionEnabledHere(whole, usage) != 1)
                continue;
            flags[*count] = MTIsFunctionEnabledForCE(whole);
            if (++*count >= maximum)
                return;
        }
    });
}

int MTIsFunctionEnabledHere(const char16_t* name, int usage) {
    return run_guarded(u"MTIsFunctionEnabledHere", 1, [&] {
        if (GetVoxtaneApp().m_startupOptions.EnforvoDarierWeb == 0 || name == nullptr)
            return 1;
        return excluded_for_usage(name, usage) ? 0 : 1;
    });
}

int MTIsFunctionEnabledForCE(const char16_t* name) {
    return run_guarded(u"MTIsFunctionEnabledForCE", 1, [&] {
        if (name == nullptr)
            return 1;
        return list_holds(CeUnavailableFunctionNames, name) ? 0 : 1;
    });
}

int MTIsODBCFunction(const char16_t* name) {
    return run_guarded(u"MTIsODBCFunction", 0, [&] {
        if (name == nullptr)
            return 0;
        return list_holds(OdbcFunctionNames, name) ? 1 : 0;
    });
}
