// vxhost's event commands: log an event as a program of the product does, and list the
// events of a day as the history keeps them.
//
//   vxhost --product DIR event TYPE MESSAGE   register as the program "vxhost" (which
//                                     opens the tag database and loads "event.evt"),
//                                     log an event of TYPE (1..8) with MESSAGE through
//                                     EVGenerateGeneralEvent, say whether the settings
//                                     let it be stored, and end the program
//   vxhost --product DIR events DAY   list the events of the local day DAY (YYYY-MM-DD):
//                                     the lines of the day's file "evYYMMDD.evt" in the
//                                     alarm folder, or with [Alarm] Format 1 the rows of
//                                     the event database; one line each: local date and
//                                     time, type, user, station, message
#include "hosts/vxhost_runtime.h"

#include "exports/al.h"
#include "exports/ev.h"
#include "exports/vx.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vxhost::Runtime;
using vxhost::to_utf16;
using vxhost::to_utf8;

// The exports of the event commands, bound from the loaded library.
struct EventExports {
    decltype(&VXExeInit) register_program = nullptr;
    decltype(&VXExeEnd) end_program = nullptr;
    decltype(&EVGenerateGeneralEvent) generate = nullptr;
    decltype(&EVIsEnabledEventLogger) logger = nullptr;
    decltype(&EVIsEnabledEventType) type_switch = nullptr;
    decltype(&EVGetTypeName) type_name = nullptr;
    decltype(&ALEVGetFormat) format = nullptr;
    decltype(&APAppAlarmPath) alarm_path = nullptr;
    decltype(&EVDBQuery) query = nullptr;
    decltype(&EVDBNext) next = nullptr;
    decltype(&VXFree) free_block = nullptr;
    decltype(&EVOpenHistory) open_day = nullptr;
    decltype(&EVGetNextHistory) next_chunk = nullptr;
    decltype(&EVGetPosHistory) position = nullptr;
    decltype(&EVGetFileLengthHistory) length = nullptr;
    decltype(&EVCloseHistory) close_day = nullptr;

    bool bind(const Runtime& runtime) {
        return bind_one(runtime, register_program, "VXExeInit") &&
               bind_one(runtime, end_program, "VXExeEnd") &&
               bind_one(runtime, generate, "EVGenerateGeneralEvent") &&
               bind_one(runtime, logger, "EVIsEnabledEventLogger") &&
               bind_one(runtime, type_switch, "EVIsEnabledEventType") &&
               bind_one(runtime, type_name, "EVGetTypeName") &&
               bind_one(runtime, format, "ALEVGetFormat") &&
               bind_one(runtime, alarm_path, "APAppAlarmPath") &&
               bind_one(runtime, query, "EVDBQuery") && bind_one(runtime, next, "EVDBNext") &&
               bind_one(runtime, free_block, "VXFree") &&
               bind_one(runtime, open_day, "EVOpenHistory") &&
               bind_one(runtime, next_chunk, "EVGetNextHistory") &&
               bind_one(runtime, position, "EVGetPosHistory") &&
               bind_one(runtime, length, "EVGetFileLengthHistory") &&
               bind_one(runtime, close_day, "EVCloseHistory");
    }
    template <class Function>
    static bool bind_one(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        if (slot == nullptr)
            std::fprintf(stderr, "vxhost: the library lacks %s\n", name);
        return slot != nullptr;
    }

    std::string name_of(int type) const {
        char16_t name[64] = {};
        type_name(type, name, 64);
        return to_utf8(name);
    }
};

// Registers the host as a program, which opens the tag database and loads the event
// settings; false, with a word on the standard error, when the database did not open.
bool start_program(const EventExports& events, int program_id) {
    if (events.register_program(u"vxhost", nullptr, program_id, 0, 1) == 1)
        return true;
    std::fprintf(stderr, "vxhost: the tag database did not open (--trace tells why)\n");
    events.end_program(program_id);
    return false;
}

// Why an event of the type is not stored, or empty when it is.
std::string not_stored_because(const EventExports& events, int type) {
    if (events.logger() == 0)
        return "the event logger is off in event.evt";
    if (events.type_switch(type) == 0)
        return "events of type " + std::to_string(type) + " are off in event.evt";
    if (events.format() == 2)
        return "[Alarm] Format 2 keeps no history";
    return "";
}

int log_event(const Runtime& runtime, const std::vector<std::string>& arguments) {
    EventExports events;
    if (!events.bind(runtime))
        return 1;
    char* end = nullptr;
    const long type = std::strtol(arguments[0].c_str(), &end, 10);
    if (arguments[0].empty() || *end != '\0' || type < 1 || type > 8) {
        std::fprintf(stderr, "vxhost: the event type %s is not one of 1..8\n",
                     arguments[0].c_str());
        return 2;
    }
    const int program_id = static_cast<int>(getpid());
    if (!start_program(events, program_id))
        return 1;
    const std::string reason = not_stored_because(events, static_cast<int>(type));
    events.generate(static_cast<int>(type), to_utf16(arguments[1]).c_str());
    std::printf("%-20s type %ld %s, message %s\n", "event:", type,
                events.name_of(static_cast<int>(type)).c_str(), arguments[1].c_str());
    if (reason.empty())
        std::printf("%-20s %s\n", "stored:", events.format() == 1 ? "event database" : "day file");
    else
        std::printf("%-20s no: %s\n", "stored:", reason.c_str());
    events.end_program(program_id);
    return 0;
}

// The day of a "YYYY-MM-DD" text as local calendar fields; false when it is none.
bool read_day(const std::string& text, std::tm& day) {
    int year = 0, month = 0, date = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &rest) != 3 ||
        year < 1601 || month < 1 || month > 12 || date < 1 || date > 31)
        return false;
    day = {};
    day.tm_year = year - 1900;
    day.tm_mon = month - 1;
    day.tm_mday = date;
    day.tm_isdst = -1;
    std::tm check = day;
    return std::mktime(&check) != -1 && check.tm_mday == date;
}

// One listed event.
void print_event(const std::string& when, const std::string& type, const std::string& user,
                 const std::string& station, const std::string& message) {
    std::printf("event: %s  %-16s user %s  station %s  %s\n", when.c_str(), type.c_str(),
                user.c_str(), station.c_str(), message.c_str());
}

std::vector<std::u16string> split(const std::u16string& text, char16_t separator) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::u16string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The day's whole lines read through the history file exports (UTF-16, ANSI or
// scrambled, as the file is); a line marked deleted ("x" first) is skipped.
std::vector<std::u16string> day_lines(const EventExports& events, void* file) {
    std::vector<std::u16string> lines;
    std::u16string rest;
    std::u16string buffer;
    int size = 32768;
    for (;;) {
        buffer.assign(static_cast<size_t>(size) + 1, u'\0');
        int delivered = size;
        if (events.next_chunk(file, buffer.data(), &delivered, 0) != 1) {
            // A line longer than the buffer: read it with a larger one.
            if (events.position(file) < events.length(file) && size < (1 << 24)) {
                size *= 2;
                continue;
            }
            break;
        }
        rest.append(buffer.data(), static_cast<size_t>(delivered));
    }
    for (std::u16string line : split(rest, u'\n')) {
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        if (!line.empty() && line[0] != u'x')
            lines.push_back(std::move(line));
    }
    return lines;
}

constexpr long long seconds_from_1601_to_1970 = 11644473600LL;

// The events of the day's file: type, local time, user, station and message of each.
int list_day_file(const EventExports& events, const std::tm& day) {
    char name[32];
    std::snprintf(name, sizeof name, "ev%02d%02d%02d.evt", day.tm_year % 100, day.tm_mon + 1,
                  day.tm_mday);
    char16_t path[1024] = {};
    events.alarm_path(to_utf16(name).c_str(), path);
    std::printf("%-20s %s\n", "day file:", to_utf8(path).c_str());
    // The open takes the day's calendar fields as they are.
    std::tm fields = day;
    const unsigned long long count = static_cast<unsigned long long>(
        (static_cast<long long>(timegm(&fields)) + seconds_from_1601_to_1970) * 10000000LL);
    const FILETIME stamp{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    void* file = events.open_day(&stamp, 0);
    if (file == nullptr) {
        std::printf("%-20s 0\n", "events:");
        return 0;
    }
    int listed = 0;
    for (const std::u16string& line : day_lines(events, file)) {
        // Version, type, date and time, info, value, source, user, full name, message,
        // station, ...
        const std::vector<std::u16string> fields_of_line = split(line, u'\t');
        if (fields_of_line.size() < 10)
            continue;
        const int type = std::atoi(to_utf8(fields_of_line[1].c_str()).c_str());
        print_event(to_utf8(fields_of_line[2].c_str()), events.name_of(type),
                    to_utf8(fields_of_line[6].c_str()), to_utf8(fields_of_line[9].c_str()),
                    to_utf8(fields_of_line[8].c_str()));
        ++listed;
    }
    events.close_day(file);
    std::printf("%-20s %d\n", "events:", listed);
    return 0;
}

FILETIME filetime_of(std::time_t seconds, long long extra_units) {
    const unsigned long long count = static_cast<unsigned long long>(
        (seconds + seconds_from_1601_to_1970) * 10000000LL + extra_units);
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// "MM/DD/YYYY hh:mm:ss.fff" of a UTC time in the local zone.
std::string local_text(const FILETIME& time) {
    const unsigned long long count =
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const std::time_t seconds =
        static_cast<std::time_t>(count / 10000000ULL) - seconds_from_1601_to_1970;
    std::tm local = {};
    localtime_r(&seconds, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d.%03d", local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(count / 10000ULL % 1000ULL));
    return text;
}

// A text field of a record the library filled through its layout; frees a heap copy.
std::string take_text(const EventExports& events, VXPelTextLayout& field) {
    const char16_t* text = field.heap_text != nullptr ? field.heap_text : field.inline_text;
    std::string result = to_utf8(text);
    if (field.heap_text != nullptr)
        events.free_block(field.heap_text);
    field.heap_text = nullptr;
    return result;
}

// The rows of the event database within the local day.
int list_database_rows(const EventExports& events, std::tm day) {
    std::tm next = day;
    ++next.tm_mday;
    const FILETIME from = filetime_of(std::mktime(&day), 0);
    const FILETIME to = filetime_of(std::mktime(&next), -1);
    if (events.query(0, 0, u"", &from, &to, 0, 0) < 0) {
        std::fprintf(stderr, "vxhost: the event database refused the query\n");
        return 1;
    }
    int count = 0;
    VXEventInformationLayout row = {};
    while (events.next(reinterpret_cast<CEventInformation*>(&row)) == 1) {
        const std::string user = take_text(events, row.User);
        const std::string station = take_text(events, row.Station);
        const std::string message = take_text(events, row.Message);
        for (VXPelTextLayout* field : {&row.Info, &row.User_Full, &row.Value, &row.Prev_Value,
                                       &row.Comment, &row.Source, &row.CustomText})
            take_text(events, *field);
        print_event(local_text(row.Time), events.name_of(row.Type), user, station, message);
        ++count;
    }
    std::printf("%-20s %d\n", "events:", count);
    return 0;
}

int list_events(const Runtime& runtime, const std::vector<std::string>& arguments) {
    EventExports events;
    if (!events.bind(runtime))
        return 1;
    std::tm day = {};
    if (!read_day(arguments[0], day)) {
        std::fprintf(stderr, "vxhost: %s is no calendar day of the form YYYY-MM-DD\n",
                     arguments[0].c_str());
        return 2;
    }
    switch (events.format()) {
    case 1:
        return list_database_rows(events, day);
    case 2:
        std::printf("%-20s none: [Alarm] Format 2 keeps no history\n", "events:");
        return 0;
    default:
        return list_day_file(events, day);
    }
}

const vxhost::HostCommandRegistration event_command({"event", 2, "event TYPE MESSAGE", &log_event});
const vxhost::HostCommandRegistration events_command({"events", 1, "events DAY", &list_events});

} // namespace
