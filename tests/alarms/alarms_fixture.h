// The runtime started on a small product folder (one integer tag, so that programs can
// register), with helpers that make alarm records and play the "ALARM" program.
//
//   AlarmsFixture fixture;
//   ALAddAlarmItem(u"A", &make_alarm(u"A", u"Tank high"));
#pragma once

#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <string>
#include <string_view>

namespace test_support {

// An alarm record with a key, a message and the common flag fields.
inline CAlarmItem make_alarm(std::u16string_view key, std::u16string_view message,
                             uint32_t type = 2, uint32_t priority = 0, uint16_t group = 0) {
    CAlarmItem item;
    item.Key = key;
    item.Message = message;
    item.Flags.Type = type;
    item.Flags.Priority = priority;
    item.Group = group;
    return item;
}

inline std::u16string text_of(const CPelString<64>& text) {
    return std::u16string(text.GetString());
}

class AlarmsFixture {
public:
    AlarmsFixture() : runtime(write_sample(product)) {}

    ProductFolder product;
    QuietRuntime runtime;

private:
    static const ProductFolder& write_sample(const ProductFolder& product) {
        write_text_file(product.bin() / "tagi.bin",
                        crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
        write_text_file(product.application_subfolder("database") / "tagl.txt",
                        crlf_lines({u"Application tags", u"0|Level|0|1|-|Level"}));
        return product;
    }
};

} // namespace test_support
