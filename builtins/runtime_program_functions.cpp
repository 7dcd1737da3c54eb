// Requests to the other programs of the runtime: RECIPE, REPORT, MATH and FORCEPLC are
// sent to the executable registered as "CEORVO", the task functions to the embedded
// runtime's window, PRINT starts the print server. A text travels as its address in the
// second message parameter, whole (the receiver is a window of this process, read in
// place while the send is waited for).
#include "builtins/builtin_helpers.h"
#include "builtins/runtime_task_functions.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "platform/named_memory.h"
#include "platform/process_spawn.h"
#include "platform/retry_wait.h"
#include "platform/window_table.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Sends to the first registered "CEORVO" executable whose window exists and waits for
// its answer; 0 when there is none. The first parameter is cut to 16 bits.
intptr_t send_to_runtime_program(uint32_t message, uint32_t wparam, intptr_t lparam) {
    const auto window = reinterpret_cast<platform::WindowHandle>(VXExeGetHWnd(u"CEORVO"));
    intptr_t answer = 0;
    if (window == 0 || !platform::send_message(window, message, wparam & 0xFFFF, lparam,
                                               platform::infinite_timeout, &answer))
        return 0;
    return answer;
}

std::u16string trimmed(std::u16string text) {
    VXTrimString(text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

std::u16string upper_case(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return text;
}

// The keyword and the second piece of "KEYWORD:piece:...": a run of colons is one
// separator and leading colons are skipped. False when there is no keyword.
bool split_command(std::u16string_view text, std::u16string& keyword, std::u16string& piece,
                   bool& has_piece) {
    size_t at = text.find_first_not_of(u':');
    if (at == std::u16string_view::npos)
        return false;
    size_t end = text.find(u':', at);
    keyword.assign(text.substr(at, end == std::u16string_view::npos ? text.npos : end - at));
    has_piece = false;
    piece.clear();
    if (end == std::u16string_view::npos)
        return true;
    at = text.find_first_not_of(u':', end);
    if (at == std::u16string_view::npos)
        return true;
    end = text.find(u':', at);
    piece.assign(text.substr(at, end == std::u16string_view::npos ? text.npos : end - at));
    has_piece = true;
    return true;
}

int keyword_number(const std::u16string& keyword,
                   std::initializer_list<std::u16string_view> words) {
    int number = 0;
    for (const std::u16string_view word : words) {
        if (keyword == word)
            return number;
        ++number;
    }
    return -1;
}

// The three task functions' one algorithm; `function` is the first parameter of 1037.
// The block is one for the process: writing the name and the answer are one step.
std::mutex task_control_block_mutex;

void send_task_request(CMathValue* result, int argument_count, CMathValue** arguments,
                       uint32_t function) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]) ||
        text_argument(*arguments[0]).empty()) {
        result->quality = 0;
        return;
    }
    const std::u16string_view name = text_argument(*arguments[0]);
    if (name.size() > static_cast<size_t>(task_name_max)) {
        // A cut name would name another task.
        result->quality = 0;
        return;
    }
    platform::WindowHandle window = platform::find_window(u"WCE_CEOrvoClass", std::nullopt);
    if (window == 0)
        window = platform::find_window(u"CEOrvoClass", std::nullopt);
    if (window == 0)
        return;
    const std::lock_guard<std::mutex> hold(task_control_block_mutex);
    platform::CNamedMemory block = platform::open_named_memory(task_control_block_name);
    if (!block)
        block = platform::create_named_memory(task_control_block_name, task_control_block_size);
    if (!block || block.size() < (name.size() + 1) * sizeof(char16_t))
        return;
    std::memcpy(block.data(), name.data(), name.size() * sizeof(char16_t));
    std::memset(block.data() + name.size() * sizeof(char16_t), 0, sizeof(char16_t));
    intptr_t answer = 0;
    if (platform::send_message(window, 1037, function, 0, platform::infinite_timeout, &answer))
        set_integer_result(result, static_cast<int32_t>(answer));
}

// The slots the force request's arguments are read into.
constexpr size_t force_slot_sizes[6] = {255, 255, 255, 255, 1023, 511};

} // namespace

void BuiltinRecipe(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0])) {
        RuntimeTrace(u"Recipe: Called with wrong parameters");
        return set_integer_result(result, 1);
    }
    const std::u16string text = trimmed(std::u16string(text_argument(*arguments[0])));
    std::u16string keyword;
    std::u16string file;
    bool has_file = false;
    if (!split_command(text, keyword, file, has_file)) {
        RuntimeTrace(u"Recipe called with wrong command:" + text);
        return set_integer_result(result, 2);
    }
    const int number = keyword_number(upper_case(keyword), {u"LOAD", u"SAVE", u"DELETE", u"INIT"});
    if (number < 0)
        return set_integer_result(result, 3);
    if (VXGetNumTaskRecipe() < 0)
        return set_integer_result(result, 4);
    // A keyword alone sends the empty text.
    std::u16string sent = trimmed(file);
    set_integer_result(result, static_cast<int32_t>(send_to_runtime_program(
                                   1336, static_cast<uint32_t>(number),
                                   reinterpret_cast<intptr_t>(sent.c_str()))));
}

void BuiltinReport(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return set_integer_result(result, 1);
    const std::u16string text(text_argument(*arguments[0]));
    std::u16string keyword;
    std::u16string piece;
    bool has_piece = false;
    if (!split_command(text, keyword, piece, has_piece))
        return set_integer_result(result, 2);
    const int number = keyword_number(upper_case(keyword), {u"PRN", u"DISK"});
    if (number < 0)
        return set_integer_result(result, 3);
    if (VXGetNumTaskReport() < 0)
        return set_integer_result(result, 4);
    const intptr_t text_address = has_piece ? reinterpret_cast<intptr_t>(piece.c_str()) : 0;
    set_integer_result(result, static_cast<int32_t>(send_to_runtime_program(
                                   1337, static_cast<uint32_t>(number), text_address)));
}

void BuiltinPrint(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 1) || !is_text(*arguments[0]))
        return;
    char16_t program[1026] = {};
    if (APVoxTaneBinPath(u"pserver.exe", program) == nullptr)
        return;
    // The text is the program's one argument: no shell sees it.
    const int pid = platform::spawn_process(
        {std::u16string(program), std::u16string(text_argument(*arguments[0]))});
    if (pid <= 0)
        return;
    platform::reap_process_when_it_ends(pid);
    set_integer_result(result, 1);
}

void BuiltinMath(CMathValue* result, int argument_count, CMathValue** arguments) {
    const int32_t value =
        has_arguments(argument_count, arguments, 1) ? MTGetInteger(arguments[0]) : 0;
    set_integer_result(result, static_cast<int32_t>(
                                   send_to_runtime_program(1374, static_cast<uint32_t>(value), 0)));
}

void BuiltinStartTask(CMathValue* result, int argument_count, CMathValue** arguments) {
    send_task_request(result, argument_count, arguments, 0);
}

void BuiltinIsTaskRunning(CMathValue* result, int argument_count, CMathValue** arguments) {
    send_task_request(result, argument_count, arguments, 1);
}

void BuiltinEndTask(CMathValue* result, int argument_count, CMathValue** arguments) {
    send_task_request(result, argument_count, arguments, 2);
}

void BuiltinForcePLC(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, -1);
    if (arguments == nullptr || argument_count < 5)
        return;
    std::u16string slots[6];
    for (int i = 0; i < 6 && i < argument_count; ++i) {
        char16_t text[1026] = {};
        slots[i] = MTGetString(text, arguments[i]);
        if (slots[i].size() > force_slot_sizes[i])
            slots[i].resize(force_slot_sizes[i]);
    }
    size_t length = 14;
    for (const std::u16string& slot : slots)
        length += slot.size();
    std::unique_ptr<char16_t[]> request(new (std::nothrow) char16_t[length]);
    if (!request)
        return;
    std::u16string text = slots[0] + u"\t0\t";
    for (int i = 1; i < 6; ++i)
        text += slots[i] + u"\t";
    std::memcpy(request.get(), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    // The receiver acknowledges by rewriting the text in place to begin with "1".
    const uint32_t start = platform::tick_count();
    for (;;) {
        const intptr_t answer =
            send_to_runtime_program(1404, 0, reinterpret_cast<intptr_t>(request.get()));
        set_integer_result(result, static_cast<int32_t>(answer));
        if (request[0] == u'1' || platform::ticks_elapsed(start, platform::tick_count(), 10000))
            break;
        platform::wait_before_next_attempt(std::chrono::milliseconds(50));
    }
}
