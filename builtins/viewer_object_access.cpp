// XGET, XSET and XRUN: access to an ActiveX object on a screen of the viewer. The texts
// travel in a named memory block of the calling thread (its name carries the thread's
// identifier, so two threads never share one, and one thread's requests never overlap
// because the send waits for the reply); the copy-data request carries only the block's
// name and size.
#include "builtins/builtin_helpers.h"
#include "builtins/viewer_functions.h"
#include "builtins/viewer_request.h"
#include "platform/format.h"
#include "platform/named_memory.h"
#include "platform/process.h"
#include "platform/secure_wipe.h"
#include "script/math_value.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t memory_characters = viewer_object_memory_size / sizeof(char16_t);
// Room for the request text: one character is kept for its terminator.
constexpr size_t request_text_max = memory_characters - 1;

// object TAB member TAB, then each further argument's text and TAB.
std::u16string object_request_text(int argument_count, CMathValue** arguments) {
    std::u16string text;
    for (int index = 0; index < argument_count; ++index) {
        text += argument_string(*arguments[index]);
        text += u'\t';
        if (text.size() >= request_text_max)
            break;
    }
    if (text.size() > request_text_max)
        text.resize(request_text_max);
    return text;
}

ViewerDataBlock data_block(ViewerObjectOperation operation, std::u16string_view memory_name) {
    ViewerDataBlock block{};
    block.operation = static_cast<uint32_t>(operation);
    block.memory_size = viewer_object_memory_size;
    const size_t length = std::min(memory_name.size(), std::size(block.memory_name) - 1);
    std::copy_n(memory_name.data(), length, block.memory_name);
    return block;
}

// The text the viewer left in the block, up to its terminator and never past the block's
// characters, whether the viewer wrote a terminator or not.
std::u16string_view reply_text(const platform::CNamedMemory& memory) {
    const auto* characters = reinterpret_cast<const char16_t*>(memory.data());
    const char16_t* end = std::find(characters, characters + memory_characters, u'\0');
    return {characters, static_cast<size_t>(end - characters)};
}

void access_object(ViewerObjectOperation operation, int minimum_arguments, CMathValue* result,
                   int argument_count, CMathValue** arguments) {
    set_text_result(result, u"");
    if (argument_count < minimum_arguments || arguments == nullptr || !is_text(*arguments[0]))
        return fail_with_empty_text(result);
    std::u16string text = object_request_text(argument_count, arguments);
    const platform::WindowHandle viewer = FindViewerWindow();
    if (viewer == 0) {
        platform::secure_wipe(text.data(), text.size() * sizeof(char16_t));
        return fail_with_empty_text(result);
    }
    const std::u16string name =
        platform::Format(u"%s%u", viewer_object_memory_prefix, platform::current_thread_id());
    platform::CNamedMemory memory = platform::create_named_memory(name, viewer_object_memory_size);
    if (memory) {
        std::memcpy(memory.data(), text.data(), text.size() * sizeof(char16_t));
        const ViewerDataBlock block = data_block(operation, name);
        int32_t reply = 0;
        if (send_viewer_record(viewer, ViewerRequestKind::object_access, &block, sizeof block,
                               reply) &&
            reply != 0) {
            if (operation == ViewerObjectOperation::set_property)
                set_text_result(result, u"1");
            else
                set_text_result(result, reply_text(memory));
        }
        platform::secure_wipe(memory.data(), memory.size());
    }
    platform::secure_wipe(text.data(), text.size() * sizeof(char16_t));
}

} // namespace

void BuiltinXGet(CMathValue* result, int argument_count, CMathValue** arguments) {
    access_object(ViewerObjectOperation::get_property, 2, result, argument_count, arguments);
}

void BuiltinXSet(CMathValue* result, int argument_count, CMathValue** arguments) {
    access_object(ViewerObjectOperation::set_property, 3, result, argument_count, arguments);
}

void BuiltinXRun(CMathValue* result, int argument_count, CMathValue** arguments) {
    access_object(ViewerObjectOperation::call_method, 2, result, argument_count, arguments);
}
