// The event record's own operations. A record handed in by address may be a host's
// (VXEventInformationLayout without the object behind it), so records passed in are read
// through their bytes only.
#include "alarms/event_seams.h"

#include <cstddef>
#include <cstring>

// Copies, recognises and resets event records, and finds their texts without copying them.
// Assignment passes through ReadEventBytes, which takes the fixed fields from a byte copy and each
// text through EventTextInPlace; a reset assigns a fresh record the same way. A heap text takes
// precedence over the inline one, and the returned pointer holds only while the record keeps that
// text.
const char16_t* EventTextInPlace(const void* field) {
    VXPelTextLayout layout;
    std::memcpy(&layout, field, sizeof layout);
    if (layout.heap_text != nullptr)
        return layout.heap_text;
    return reinterpret_cast<const char16_t*>(static_cast<const unsigned char*>(field) +
                                             offsetof(VXPelTextLayout, inline_text));
}

void CEventInformation::ReadEventBytes(const void* record) {
    // Without this, self-assignment would copy each text from its own storage.
    if (record == this)
        return;
    const auto* bytes = static_cast<const unsigned char*>(record);
    VXEventInformationLayout layout;
    std::memcpy(&layout, bytes, sizeof layout);
    Type = layout.Type;
    Aux = layout.Aux;
    Time = layout.Time;
    Bias = layout.Bias;
    const auto text_at = [bytes](size_t offset) { return EventTextInPlace(bytes + offset); };
    Info = text_at(offsetof(VXEventInformationLayout, Info));
    User = text_at(offsetof(VXEventInformationLayout, User));
    User_Full = text_at(offsetof(VXEventInformationLayout, User_Full));
    Message = text_at(offsetof(VXEventInformationLayout, Message));
    Value = text_at(offsetof(VXEventInformationLayout, Value));
    Prev_Value = text_at(offsetof(VXEventInformationLayout, Prev_Value));
    Station = text_at(offsetof(VXEventInformationLayout, Station));
    Comment = text_at(offsetof(VXEventInformationLayout, Comment));
    Source = text_at(offsetof(VXEventInformationLayout, Source));
    CustomText = text_at(offsetof(VXEventInformationLayout, CustomText));
}

CEventInformation& CEventInformation::operator=(const CEventInformation& other) {
    ReadEventBytes(&other);
    return *this;
}

bool IsRuntimeEventRecord(const void* record) {
    // A runtime record begins with the same pointer-sized bytes as a newly built one, so `record`
    // must have at least that many readable bytes.
    const CEventInformation model;
    return std::memcmp(record, static_cast<const void*>(&model), sizeof(void*)) == 0;
}

void ResetEventInformation(CEventInformation& event) {
    event = CEventInformation{};
}
