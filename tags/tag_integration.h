// Tag integration references: the communication URL of a tag read as parts separated by
// "/" (kind keyword, driver/server or source name, item, two reals, access, scan mode,
// original tag), with integration sources resolved through "TagIntegrationAPI.dll".
// The library is bound on first use (GetTagIntegrationInstance, tag_seams.h).
//
//   TagIntegrationRef reference(u"DRIVER/Modbus/40001/0/100/Read/Always/Tank1");
//   reference.kind == 1; reference.item.GetString() == u"40001"
#pragma once

#include "foundation/pel_string.h"
#include "platform/module_table.h"

#include <mutex>
#include <string_view>

// The parsed reference.
class TagIntegrationRef {
public:
    // Stores the text (which must outlive the record) and parses it at once.
    explicit TagIntegrationRef(const char16_t* text);

    // Fills the record from its text; 1.
    int Parse();
    // Asks the integration library for the source of that name and, when it has one,
    // takes its kind and properties; nothing changes without library or source.
    void ReadSource(std::u16string_view name);

    const char16_t* source_text = nullptr;
    int kind = 0; // 1 DRIVER, 2 OPC, 3 OPCUA, 4 SOURCE, 0 none of them
    int source_number = 0;
    CPelString<1> driver_name;
    CPelString<1> server_name;
    CPelString<1> item;
    int scan_mode = 0; // 1 "Always", 0 "Screen", 2 other
    int access = 0;    // 0 "Read", 1 "Write", 2 other
    double first_real = 0.0;
    double second_real = 0.0;
    CPelString<1> original_tag;
    CPelString<1> source_text_4;
    CPelString<1> source_text_6;
    int source_value_19 = 0;
    int source_value_20 = 0;
    float source_value_21 = 0.0f;
    int source_value_22 = 0;
};

// Replaces every "\u002F" of the text by "/", from left to right; the new length.
int UnescapeSlashes(CPelString<1>& text);

// The binding of "TagIntegrationAPI.dll", kept in the tag subsystem's room: loaded at
// the first use, the outcome remembered; the library is freed with the room. Its own
// mutex guards it (a leaf that takes no named lock).
class CTagIntegrationBinding {
public:
    CTagIntegrationBinding() = default;
    CTagIntegrationBinding(const CTagIntegrationBinding&) = delete;
    CTagIntegrationBinding& operator=(const CTagIntegrationBinding&) = delete;
    ~CTagIntegrationBinding();

    // The entry point "TagIntegrationGetInstance", null when the library or the entry
    // point is missing; the library is looked for only once.
    platform::EntryPoint GetInstanceEntry();

private:
    std::mutex lock_;
    bool load_tried_ = false;
    platform::ModuleHandle module_ = 0;
    platform::EntryPoint get_instance_ = nullptr;
};
