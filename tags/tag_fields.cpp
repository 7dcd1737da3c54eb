// The field names in code order and the type of each field (see tag_fields.h).
#include "tags/tag_fields.h"

#include <cstdint>

// Keeps the names and the value types of the tag fields in two parallel tables, with a
// range-checked lookup for the types. Both follow the order of TagFieldCode, so a new field needs
// its entry at the same position in each, and tag_field_count must grow with them. The compiler
// does not report a list that is too short: the remaining names would be empty and the remaining
// types 0.
const std::u16string_view tag_field_names[tag_field_count] = {
    u"Size",        u"Description", u"HiHiLimit",    u"HiLimit",
    u"LoLimit",     u"LoLoLimit",   u"RateLimit",    u"DevPLimit",
    u"DevMLimit",   u"DevSetpoint", u"Min",          u"Max",
    u"Unit",        u"Ack",         u"AlrDisable",   u"AlrStatus",
    u"HiHi",        u"Hi",          u"Lo",           u"LoLo",
    u"Rate",        u"DevP",        u"DevM",         u"Quality",
    u"TimeStamp",   u"B0",          u"B1",           u"B2",
    u"B3",          u"B4",          u"B5",           u"B6",
    u"B7",          u"B8",          u"B9",           u"B10",
    u"B11",         u"B12",         u"B13",          u"B14",
    u"B15",         u"B16",         u"B17",          u"B18",
    u"B19",         u"B20",         u"B21",          u"B22",
    u"B23",         u"B24",         u"B25",          u"B26",
    u"B27",         u"B28",         u"B29",          u"B30",
    u"B31",         u"Blocked",     u"Name",         u"MemberName",
    u"Index",       u"DisplayUnit", u"UnitDiv",      u"UnitAdd",
    u"DisplayMin",  u"DisplayMax",  u"DisplayValue", u"AlrOffValue",
    u"AlrOnValue",  u"AlrAckValue", u"UnAck",        u"SendEveryState",
    u"OriginalTag", u"Device",      u"Address",      u"CommType",
    u"CommUrl",     u"Used",
};

namespace {

// Type of code k at index k - 1: 0 boolean, 1 integer, 2 real, 3 text.
constexpr uint8_t field_types[tag_field_count] = {
    1, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 3, 3, 1, 3, 2, 2, 2, 2, 2, 3, 3, 3, 0, 0, 3, 3, 3, 1, 3, 0,
};

} // namespace

int TagFieldType(int code) {
    // The 0 given here is also the code for boolean, so the result alone does not reveal an
    // invalid code.
    if (code < 1 || code > tag_field_count)
        return 0;
    // For example, field_hi_limit is 4 and reads index 3, which holds 2, a real.
    return field_types[code - 1];
}
