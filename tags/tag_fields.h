// The 78 tag fields: their codes (TagFieldCode), names in code order and the fixed type
// that a reference to each field reports. The database registers the names when it is
// loaded; the reference parser finds codes by name through it.
//
//   if (TagFieldType(field_hi_limit) == tag_type_real) { ... }
//   std::u16string_view name = tag_field_names[field_hi_limit - 1];   // "HiLimit"
#pragma once

#include <string_view>

enum TagFieldCode : int {
    field_none = 0,
    field_size = 1,
    field_description = 2,
    field_hi_hi_limit = 3,
    field_hi_limit = 4,
    field_lo_limit = 5,
    field_lo_lo_limit = 6,
    field_rate_limit = 7,
    field_dev_p_limit = 8,
    field_dev_m_limit = 9,
    field_dev_setpoint = 10,
    field_min = 11,
    field_max = 12,
    field_unit = 13,
    field_ack = 14,
    field_alr_disable = 15,
    field_alr_status = 16,
    field_hi_hi = 17,
    field_hi = 18,
    field_lo = 19,
    field_lo_lo = 20,
    field_rate = 21,
    field_dev_p = 22,
    field_dev_m = 23,
    field_quality = 24,
    field_time_stamp = 25,
    field_b0 = 26,
    field_b31 = 57,
    field_blocked = 58,
    field_name = 59,
    field_member_name = 60,
    field_index = 61,
    field_display_unit = 62,
    field_unit_div = 63,
    field_unit_add = 64,
    field_display_min = 65,
    field_display_max = 66,
    field_display_value = 67,
    field_alr_off_value = 68,
    field_alr_on_value = 69,
    field_alr_ack_value = 70,
    field_un_ack = 71,
    field_send_every_state = 72,
    field_original_tag = 73,
    field_device = 74,
    field_address = 75,
    field_comm_type = 76,
    field_comm_url = 77,
    field_used = 78,
};

inline constexpr int tag_field_count = 78;

// The names of codes 1..78, at index code - 1.
extern const std::u16string_view tag_field_names[tag_field_count];

// The type (0 boolean, 1 integer, 2 real, 3 text) of field code 1..78; 0 outside.
int TagFieldType(int code);
