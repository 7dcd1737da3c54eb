// CAlarmItem: the one alarm record of the alarm list, the queues, the watchers and the
// record forms. Its bytes are the host layout VXAlarmItemLayout of exports/al.h (natural
// 64-bit alignment, fields in this order): hosts read the records the exports hand out
// in place. The texts own their heap buffers; `OwnerLink` belongs to the producer.
//
//   CAlarmItem item;
//   item.Flags.AckRequired = 1;
//   item.Message = u"Tank high";
#pragma once

#include "exports/al.h"
#include "foundation/pel_string.h"

#include <cstdint>

struct CAlarmItem {
    // Every number, time and pointer 0, every text empty.
    CAlarmItem() { Clear(); }
    // Copies every field: texts into this record's own buffers, Selection and Station
    // whole, the flag bits all, OwnerLink as the pointer.
    CAlarmItem(const CAlarmItem& other) { *this = other; }
    CAlarmItem& operator=(const CAlarmItem& other);
    // The texts' buffers go with their members.
    ~CAlarmItem() { FreeTexts(); }

    // Zeroes every number, time, flag and pointer and empties every text, keeping the
    // texts' heap buffers.
    void Clear();
    // Releases the heap buffers of Message, User, Comment, UserFull and CustomText (the
    // texts become empty).
    void FreeTexts();

    CVar Tag;
    CAlarmFlags Flags;
    uint16_t Group;
    double Value;
    FILETIME StartTime;
    FILETIME AckTime;
    FILETIME NormTime;
    char16_t Selection[8];
    CPelString<64> Message;
    CPelString<64> User;
    CPelString<64> Comment;
    CPelString<64> UserFull;
    char16_t Station[17];
    double PrevValue;
    int32_t Bias;
    CPelString<64> Key;
    CPelString<64> AuxText;
    CPelString<64> CustomText;
    CAlarmOwnerLink* OwnerLink;
    int32_t AuxNumber;
};

static_assert(sizeof(CPelString<64>) == sizeof(VXPelTextLayout), "text layout of exports/al.h");
static_assert(sizeof(CAlarmItem) == 1208, "natural 64-bit layout of the alarm record");
static_assert(sizeof(CAlarmItem) == sizeof(VXAlarmItemLayout), "host layout of exports/al.h");
static_assert(sizeof(COpcAlarmEvent) == 224, "natural 64-bit layout of the OPC alarm event");
