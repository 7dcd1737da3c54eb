// The alarm program's notices from field writes.
#include "tags/field_alarm_notices.h"

#include "exports/vx.h"
#include "tags/message_generation.h"
#include "tags/task_registry.h"
#include "tags/var_reference.h"

namespace {

constexpr short insertion_at_end = 999;

// The reference without its field, packed into the two message parameters.
void pack_without_field(const CVar& var, uintptr_t& word_part, intptr_t& long_part) {
    // The caller's reference is const and must keep its field, so the field is zeroed in a copy
    // before packing.
    CVar copy = var;
    copy.field = 0;
    PackVarParameters(copy, word_part, long_part);
}

} // namespace

void SendAlarmNotice(const CVar& var) {
    const int alarm = WellKnownTaskNumber(CWellKnownTask::alarm);
    // A negative number means there is no Alarm task to queue to, so nothing is packed or made.
    if (alarm < 0)
        return;
    uintptr_t word_part = 0;
    intptr_t long_part = 0;
    pack_without_field(var, word_part, long_part);
    CVoxMessage message{};
    // VXMakeMessage also stamps the Alarm task's current group id on the message. The word part is
    // cut to 16 bits to fit the parameter.
    VXMakeMessage(&message, alarm, alarm_notice_message, static_cast<unsigned short>(word_part),
                  reinterpret_cast<void*>(long_part), insertion_at_end,
                  reinterpret_cast<void*>(ExecutableWindow(u"ALARM")));
    GenerateMessage(message, alarm);
}

void PostToAlarmProgram(int message, const CVar& var) {
    uintptr_t word_part = 0;
    intptr_t long_part = 0;
    pack_without_field(var, word_part, long_part);
    // No task number is looked up here, so the post does not depend on an Alarm task being
    // registered.
    PostToExecutables(u"ALARM", static_cast<uint32_t>(message), static_cast<uint16_t>(word_part),
                      static_cast<int32_t>(long_part));
}
