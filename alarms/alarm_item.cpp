// The alarm record's own operations: clearing, copying and releasing its texts.
#include "alarms/alarm_item.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// The text of a record's text field read by its byte layout (VXPelTextLayout), never
// through the object: a record passed in by a host is that layout only, without the
// object behind it.
const char16_t* text_in_place(const CPelString<64>& field) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&field);
    VXPelTextLayout layout;
    std::memcpy(&layout, bytes, sizeof layout);
    if (layout.heap_text != nullptr)
        return layout.heap_text;
    return reinterpret_cast<const char16_t*>(bytes + offsetof(VXPelTextLayout, inline_text));
}

// A text without its heap buffer: the member is destroyed and made anew, empty.
void release_text(CPelString<64>& text) {
    text.~CPelString<64>();
    new (&text) CPelString<64>();
}

} // namespace

void CAlarmItem::Clear() {
    Tag = CVar{};
    Flags = CAlarmFlags{};
    Group = 0;
    Value = 0.0;
    StartTime = FILETIME{};
    AckTime = FILETIME{};
    NormTime = FILETIME{};
    std::fill(std::begin(Selection), std::end(Selection), u'\0');
    for (CPelString<64>* text : {&Message, &User, &Comment, &UserFull, &Key, &AuxText, &CustomText})
        text->Empty();
    std::fill(std::begin(Station), std::end(Station), u'\0');
    PrevValue = 0.0;
    Bias = 0;
    OwnerLink = nullptr;
    AuxNumber = 0;
}

void CAlarmItem::FreeTexts() {
    for (CPelString<64>* text : {&Message, &User, &Comment, &UserFull, &CustomText})
        release_text(*text);
}

CAlarmItem& CAlarmItem::operator=(const CAlarmItem& other) {
    if (this == &other)
        return *this;
    Tag = other.Tag;
    Flags = other.Flags;
    Group = other.Group;
    Value = other.Value;
    StartTime = other.StartTime;
    AckTime = other.AckTime;
    NormTime = other.NormTime;
    std::copy(std::begin(other.Selection), std::end(other.Selection), Selection);
    Message = text_in_place(other.Message);
    User = text_in_place(other.User);
    Comment = text_in_place(other.Comment);
    UserFull = text_in_place(other.UserFull);
    std::copy(std::begin(other.Station), std::end(other.Station), Station);
    PrevValue = other.PrevValue;
    Bias = other.Bias;
    Key = text_in_place(other.Key);
    AuxText = text_in_place(other.AuxText);
    CustomText = text_in_place(other.CustomText);
    OwnerLink = other.OwnerLink;
    AuxNumber = other.AuxNumber;
    return *this;
}
