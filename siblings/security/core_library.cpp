// The core library stand-in: entry points that record what the runtime hands over.
#include "siblings/security/core_library.h"

#include "platform/module_table.h"
#include "platform/text.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& record_lock() {
    static std::mutex lock;
    return lock;
}

CoreLibraryRecord& record() {
    static CoreLibraryRecord seen;
    return seen;
}

template <void* CoreLibraryRecord::*Member, unsigned short Ordinal> void set_object(void* object) {
    std::lock_guard hold(record_lock());
    record().*Member = object;
    record().calls.push_back(Ordinal);
}

void close_security_context(void* context) {
    std::lock_guard hold(record_lock());
    record().closed_contexts.push_back(context);
    record().calls.push_back(core_ordinal_close_security_context);
}

void set_touch_scale(int touch_scale) {
    std::lock_guard hold(record_lock());
    record().touch_scale = touch_scale;
    record().calls.push_back(core_ordinal_set_touch_scale);
}

std::function<void(std::u16string_view)>& language_observer() {
    static std::function<void(std::u16string_view)> observer;
    return observer;
}

void set_language(const char16_t* culture) {
    const std::u16string text(culture != nullptr ? culture : u"", platform::wide_length(culture));
    if (language_observer())
        language_observer()(text);
    std::lock_guard hold(record_lock());
    record().culture = text;
    ++record().culture_calls;
}

} // namespace

void RegisterCoreLibrary() {
    using platform::to_entry_point;
    platform::register_module(
        u"vkern.dll",
        {
            {"", core_ordinal_set_translator,
             to_entry_point(
                 &set_object<&CoreLibraryRecord::translator, core_ordinal_set_translator>)},
            {"", core_ordinal_set_tracer,
             to_entry_point(&set_object<&CoreLibraryRecord::tracer, core_ordinal_set_tracer>)},
            {"", core_ordinal_set_security_callback,
             to_entry_point(&set_object<&CoreLibraryRecord::security_callback,
                                        core_ordinal_set_security_callback>)},
            {"", core_ordinal_close_security_context, to_entry_point(&close_security_context)},
            {"", core_ordinal_set_touch_scale, to_entry_point(&set_touch_scale)},
            {core_entry_set_language, 0, to_entry_point(&set_language)},
        });
}

CoreLibraryRecord core_library_record() {
    std::lock_guard hold(record_lock());
    return record();
}

void reset_core_library_record() {
    std::lock_guard hold(record_lock());
    record() = CoreLibraryRecord{};
}

void set_core_language_observer(std::function<void(std::u16string_view culture)> observer) {
    language_observer() = std::move(observer);
}
