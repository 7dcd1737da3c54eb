// A host of one's own, built against an installed tree with the flags pkg-config gives:
//
//   c++ -std=c++20 minimal_host.cpp $(pkg-config --cflags --libs voxtane) -o minimal_host
//   ./minimal_host PRODUCT TAGREF
//
// It runs as the program PRODUCT/bin/minimal_host of a product folder, registers as a
// program and a task (which opens the tag database), subscribes to the element TAGREF
// names with value-carrying messages (id 1434), writes the element, takes the message
// and frees its payload, runs one step of the host timer and shuts down. Each step
// prints one line, which the install test checks.
#include "exports/db.h"
#include "exports/vx.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The value payload of a 1434 message: the value, the source key that every message
// of the subscribed element carries, and 4 bytes that are not filled.
struct ValuePayload {
    CMathValue value;
    uint32_t source_key;
    uint32_t unused;
};
static_assert(sizeof(ValuePayload) == 2096, "the payload is 2096 bytes");

// ASCII is enough for the arguments of this test host.
std::u16string to_utf16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

int integer_of(const char16_t* reference) {
    CVar var{};
    return DBGetVarExt(&var, reference, nullptr) == 1 ? VXReadInt(&var) : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: minimal_host PRODUCT TAGREF\n");
        return 2;
    }
    const std::string product = argv[1];
    const std::u16string reference = to_utf16(argv[2]);

    // The product folder is the parent of the host's folder: run as PRODUCT/bin/<name>.
    const std::u16string host_path = to_utf16(product + "/bin/minimal_host");
    VXSetHostExecutablePath(host_path.c_str());
    VXInitialize();

    const int program_id = static_cast<int>(getpid());
    if (VXExeInit(u"minimal_host", nullptr, program_id, 0, 1) != 1) {
        std::fprintf(stderr, "the tag database did not open\n");
        VXExeEnd(program_id);
        return 1;
    }
    const int task = VXTaskInit(u"minimal_host", 0, program_id);
    CVar var{};
    if (task < 0 || DBGetVarExt(&var, reference.c_str(), nullptr) != 1) {
        std::fprintf(stderr, "no task or no such tag element\n");
        VXExeEnd(program_id);
        return 1;
    }
    std::printf("tags: %d\n", VXGetTotalCount());
    std::printf("read: %d\n", VXReadInt(&var));

    // The template's payload gives the source key; it must live while subscribed.
    ValuePayload key{};
    key.source_key = 77;
    CVoxMessage message_template;
    VXMakeMessage(&message_template, task, 1434, 5, &key, 0, nullptr);
    VXPrepareEvent(1, &var, &message_template, 0);
    VXWriteInt(&var, 42, -1);
    CVoxMessage message{};
    if (VXGetMessage(&message, task) == 1 && message.id == 1434 && message.data != nullptr) {
        const auto* payload = static_cast<const ValuePayload*>(message.data);
        std::printf("message: id %d parameter %u value %d quality %u key %u\n", message.id,
                    message.parameter, payload->value.payload.integer, payload->value.quality,
                    payload->source_key);
        // The payload belongs to the host once the message is taken.
        VXFree(message.data);
    } else {
        std::printf("message: none\n");
    }
    VXPrepareEvent(0, &var, &message_template, 0);

    // One step of the host's timer: blink and clock tags, the retentive flush.
    VXExeFireBlink();
    std::printf("BlinkSlow: %d\n", integer_of(u"BlinkSlow"));

    VXTaskEnd(task);
    VXExeEnd(program_id);
    VXTerminatingMainProcess();
    std::printf("done\n");
    return 0;
}
