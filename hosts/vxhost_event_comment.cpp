// vxhost's event comment command:
//
//   vxhost --product DIR event-comment MESSAGE   register as a program (the event settings
//                                     load), then log a custom event (type 5) of that
//                                     message through EVGenerateEventComment, playing the
//                                     comment dialog on the terminal: the comment is read
//                                     from the standard input, line by line, up to an
//                                     empty line or the end of the input (a line "-"
//                                     alone cancels)
#include "hosts/vxhost_runtime.h"

#include "exports/ev.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr int comment_box = 116;
constexpr int message_box = 114;

std::u16string control_text(const VXDialogRun& run, int id) {
    const int length = run.get_text(run.run, id, nullptr, 0);
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    run.get_text(run.run, id, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

// The dialog on the terminal: the caption and message, then the comment's lines.
intptr_t terminal_dialog(const VXDialogTemplate* dialog, const VXDialogRun* run, void*, void*) {
    run->initialise(run->run);
    std::printf("%s: %s\n", vxhost::to_utf8(run->caption(run->run)).c_str(),
                vxhost::to_utf8(control_text(*run, message_box).c_str()).c_str());
    (void)dialog;
    for (;;) {
        std::printf("comment (an empty line ends it, \"-\" cancels):\n");
        std::fflush(stdout);
        std::string comment;
        std::string line;
        bool first = true;
        while (std::getline(std::cin, line) && !line.empty()) {
            if (first && line == "-") {
                run->cancel(run->run);
                return 2;
            }
            if (!first)
                comment += "\r\n";
            comment += line;
            first = false;
        }
        run->set_text(run->run, comment_box, vxhost::to_utf16(comment).c_str());
        if (run->ok(run->run) == 1)
            return 1;
        if (!std::cin) {
            run->cancel(run->run);
            return 2;
        }
        std::printf("refused: the comment is too long once line breaks and backslashes are "
                    "escaped\n");
    }
}

int log_event_with_comment(const vxhost::Runtime& runtime, const std::vector<std::string>& words) {
    auto set_handler = reinterpret_cast<decltype(&VXSetDialogHandler)>(
        dlsym(runtime.library, "VXSetDialogHandler"));
    auto generate = reinterpret_cast<decltype(&EVGenerateEventComment)>(
        dlsym(runtime.library, "EVGenerateEventComment"));
    auto register_program =
        reinterpret_cast<decltype(&VXExeInit)>(dlsym(runtime.library, "VXExeInit"));
    auto end_program = reinterpret_cast<decltype(&VXExeEnd)>(dlsym(runtime.library, "VXExeEnd"));
    if (set_handler == nullptr || generate == nullptr || register_program == nullptr ||
        end_program == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks the event comment exports\n");
        return 1;
    }
    const int program_id = static_cast<int>(getpid());
    if (register_program(u"vxhost", nullptr, program_id, 0, 1) != 1) {
        std::fprintf(stderr, "vxhost: the tag database did not open (--trace tells why)\n");
        end_program(program_id);
        return 1;
    }
    const std::u16string message = vxhost::to_utf16(words[0]);
    CEventInformation event{};
    event.Type = 5;
    event.Bias = 2147483647;
    event.Message.heap_text = const_cast<char16_t*>(message.c_str());
    event.Message.heap_capacity = static_cast<int32_t>(message.size() + 1);
    set_handler(terminal_dialog, nullptr);
    generate(&event);
    set_handler(nullptr, nullptr);
    std::printf("%-20s type 5, message %s\n", "event logged:", words[0].c_str());
    end_program(program_id);
    return 0;
}

const vxhost::HostCommandRegistration
    event_comment_command({"event-comment", 1, "event-comment MESSAGE", log_event_with_comment});

} // namespace
