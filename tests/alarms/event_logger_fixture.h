// A runtime for the event logger's tests: a product folder with an open tag database
// (TANK1, Flow, Label and Stop, as the event fixture has them), the history format of
// the test, the logger and every event type switched on, a stand-in core library that
// answers user, full name and station as the test sets them (station 0: take the host
// name), and the UTC clock at a moment the test chooses. The day files are read back as
// lines.
//
//   EventLoggerRuntime logger({.format = 0});
//   EVGenerateGeneralEvent(5, u"Pump started");
//   std::vector<std::u16string> lines = logger.day_lines(u"ev241231.evt");
#pragma once

#include "alarms/event_seams.h"
#include "exports/al.h"
#include "exports/db.h"
#include "exports/ev.h"
#include "foundation/pel_binary_file.h"
#include "platform/clock.h"
#include "platform/module_table.h"
#include "platform/system_time.h"
#include "siblings/security/core_library.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

inline FILETIME utc_time(int year, int month, int day, int hour, int minute, int second,
                         int milliseconds = 0) {
    FILETIME time = {};
    platform::calendar_to_filetime(year, month, day, hour, minute, second, milliseconds, time);
    return time;
}

// What the stand-in core library answers.
struct CoreAnswers {
    std::u16string user;
    std::u16string full_name;
    std::u16string station; // empty: ordinal 59 answers 0
};

inline CoreAnswers& core_answers() {
    static CoreAnswers answers;
    return answers;
}

// Registers the stand-in "vkern.dll" (ordinals 29, 31 and 59) for the life of the
// object; our own core library takes its place again afterwards.
class StandInCoreLibrary {
public:
    explicit StandInCoreLibrary(CoreAnswers answers) {
        core_answers() = std::move(answers);
        using platform::to_entry_point;
        platform::register_module(u"vkern.dll", {{"", 29, to_entry_point(&current_user)},
                                                 {"", 31, to_entry_point(&full_name)},
                                                 {"", 59, to_entry_point(&station)}});
    }
    ~StandInCoreLibrary() { RegisterCoreLibrary(); }
    StandInCoreLibrary(const StandInCoreLibrary&) = delete;
    StandInCoreLibrary& operator=(const StandInCoreLibrary&) = delete;

private:
    static int current_user(std::u16string* user) {
        *user = core_answers().user;
        return 1;
    }
    static int full_name(const char16_t* /*user*/, std::u16string* name) {
        *name = core_answers().full_name;
        return name->empty() ? 0 : 1;
    }
    static int station(std::u16string* name) {
        if (core_answers().station.empty())
            return 0;
        *name = core_answers().station;
        return 1;
    }
};

struct EventLoggerOptions {
    int format = 0;
    int company_id = 0;
    CoreAnswers core = {u"op", u"Op Erator", u"ST1"};
    FILETIME now = utc_time(2024, 12, 31, 22, 30, 0);
    // Lines added to the application file (CR LF each).
    std::u16string application_lines = {};
};

// The tag lists of the event fixture.
inline const ProductFolder& write_logger_sample(const ProductFolder& product,
                                                std::u16string_view application_lines = {}) {
    if (!application_lines.empty())
        product.write_application_file(ProductFolder::default_application_file() +
                                       std::u16string(application_lines));
    write_text_file(product.bin() / "tagi.bin",
                    crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    write_text_file(product.application_subfolder("database") / "tagl.txt",
                    crlf_lines({u"Application tags", u"#1|TANK1|0|1|-|Level", u"#2|Flow|0|2|-|Flow",
                                u"#3|Label|0|3|-|Label", u"#4|Stop|0|1|-|Disable"}));
    return product;
}

// Turns the logger and every event type on.
inline void switch_logger_on() {
    EVSetEventLogger(1);
    for (int type = 1; type <= 7; ++type)
        EVSetEventType(type, 1);
}

class EventLoggerRuntime {
public:
    explicit EventLoggerRuntime(EventLoggerOptions options = {})
        : product(ProductFolderOptions{.company_id = options.company_id}), core(options.core),
          runtime(write_logger_sample(product, options.application_lines)) {
        const FILETIME now = options.now;
        platform::set_utc_clock_source_for_testing([now] { return now; });
        opened = DBOpen();
        ALEVSetFormat(options.format);
        switch_logger_on();
    }
    ~EventLoggerRuntime() {
        if (opened != 0)
            DBClose(0);
        platform::set_utc_clock_source_for_testing({});
    }

    std::filesystem::path alarm_file(std::string_view name) const {
        return product.application_subfolder("alarm") / name;
    }
    // The day files in the alarm folder.
    std::vector<std::string> day_files() const {
        std::vector<std::string> names;
        for (const auto& entry :
             std::filesystem::directory_iterator(product.application_subfolder("alarm")))
            if (entry.path().extension() == ".evt")
                names.push_back(entry.path().filename().string());
        return names;
    }
    // The lines of a day file as its reader gives them (scrambled when asked).
    std::vector<std::u16string> day_lines(std::string_view name, bool scrambled = false) const {
        CPELBinaryFile file(scrambled);
        std::vector<std::u16string> lines;
        if (!file.Open(alarm_file(name).u16string(), CFile::modeRead | CFile::shareDenyNone))
            return lines;
        for (std::u16string line; file.ReadString(line);) {
            if (!line.empty() && line.back() == u'\n')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    ProductFolder product;
    StandInCoreLibrary core;
    QuietRuntime runtime;
    int opened = 0;
};

} // namespace test_support
