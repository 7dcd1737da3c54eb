// vxhost: the example host program. It loads libvoxtane.so the way every program of
// the product does (from its own folder), runs as a program of the product folder it
// is given, and drives the runtime through the exports only.
//
//   vxhost --product DIR      start as DIR/bin/vxhost, print what start-up resolved
//   vxhost --product DIR --trace ...   also copy every trace line of the runtime to the
//                                     standard error as it is written (VXSetTraceHandler)
//   vxhost --product DIR trace TEXT   also trace TEXT and print where the logs went
//   vxhost --product DIR translate TEXT   also print TEXT as VXTranslate gives it
//   vxhost --product DIR dump   also write a complete dump now and print its path
//   vxhost --product DIR get TAGREF   also print the tag element's value, type, quality
//                                     and time stamp
//   vxhost --product DIR set TAGREF VALUE   write VALUE (as text, converted to the tag's
//                                     type) to the element, then print it as get does
//   vxhost --product DIR watch TAGREF   register as a program and a task, subscribe to
//                                     the element and print each message as the host's
//                                     timer (100 ms) takes it from the task's queue; each
//                                     line of the standard input is written to the
//                                     element; the end of the input ends the watch;
//                                     the same timer calls VXExeFireBlink
//   vxhost --product DIR viewer REPLY ...   also play the screen viewer while the other
//                                     actions run: a request window that prints each
//                                     request (its kind and text, or for an object access
//                                     the operation and the text of its named memory,
//                                     where it also leaves REPLY as the reply text) and
//                                     answers the number REPLY
//   vxhost --product DIR eval EXPRESSION   compile the expression, execute it and print
//                                     the result's type, value and quality, then the
//                                     lines the execution traced (the groups of the
//                                     application's trend groups file set first, when
//                                     there is one, so the trend functions read history
//                                     as in the trend program)
//   vxhost --product DIR sheet FILE   run the worksheet rows of FILE (one group) once and
//                                     print every target afterwards
//   vxhost --product DIR expand TEXT   also print TEXT with its "{expression}" fields
//                                     expanded (VXExecuteString, no blank filling)
//   vxhost --product DIR run PROCEDURE [ARGS]   open the tag database (which compiles
//                                     the global procedures), run the global procedure
//                                     with the arguments (numbers as numbers, anything
//                                     else as text) through RunGlobalProcedureOnServer
//                                     and print its value
//   vxhost --product DIR alarms   play the "ALARM" program (a window of the host that
//                                     prints each request it receives) and run the alarm
//                                     list by the lines of the standard input:
//                                     add KEY MESSAGE [TYPE PRIORITY GROUP], remove KEY,
//                                     list (position, key, state, type, message),
//                                     ack TAGS [TYPE] [COMMENT], text KEY (the listed
//                                     alarm's record text), save KEY (ALDBSaveItem into
//                                     the alarm history database); a word may be quoted
//   vxhost --product DIR db-open FILE   print the engine, database and table of each half
//                                     of the database configuration file FILE of the
//                                     configuration folder, whether the table opens and
//                                     its row count
//   vxhost --product DIR event-watch TAGREF DEADBAND MESSAGE   open the tag database,
//                                     watch the element for "Tags Change" events with
//                                     the dead band and message, and save "event.evt"
//   vxhost --product DIR event-settings   open the tag database and print the event
//                                     logger's switches and the watched elements
//   vxhost --product DIR pack-procedures FILE...   join the script files in their order
//                                     into the application's "Config/scriptrt.rtgis",
//                                     the runtime procedures file, and exit
// Wherever it opens the tag database it prints the tags, records and ignored lines
// that the tag lists gave (DBGetTagListCounts).
// Further commands live in files of their own (hosts/vxhost_*.cpp), each registered in
// the table of hosts/vxhost_runtime.h; they run after the commands above, in the order
// given, and their usage lines join vxhost's.
#include "hosts/vxhost_runtime.h"
#include "hosts/vxhost_trend_groups.h"

#include "exports/al.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "exports/ev.h"
#include "exports/mt.h"
#include "exports/vx.h"

#include <dlfcn.h>
#include <expat.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using vxhost::own_folder;
using vxhost::Runtime;
using vxhost::to_utf16;
using vxhost::to_utf8;

// The folder of a path composed with the name ".": the path without that name.
const char16_t* folder_of(char16_t* composed) {
    if (composed == nullptr)
        return u"";
    std::u16string_view text(composed);
    if (text.size() >= 1 && text.back() == u'.')
        composed[text.size() - 1] = 0;
    return composed;
}

void print_line(const char* label, const char16_t* text) {
    std::printf("%-20s %s\n", label, to_utf8(text).c_str());
}

// Prints the folders and the main settings that start-up resolved.
void print_started_runtime(const Runtime& runtime) {
    char16_t buffer[1024] = {};
    print_line("product folder:", runtime.root_folder(buffer));
    print_line("bin folder:", folder_of(runtime.bin_path(u".", buffer)));
    print_line("driver folder:", folder_of(runtime.driver_path(u".", buffer)));
    print_line("program INI:", runtime.program_ini(buffer));
    print_line("application file:", runtime.application_file());
    print_line("application folder:", runtime.application_folder());
    print_line("screen folder:", runtime.screen_folder());
    print_line("database folder:", runtime.database_folder());
    print_line("config folder:", runtime.config_folder());
    print_line("history folder:", runtime.history_folder());
    print_line("alarm folder:", runtime.alarm_folder());
    print_line("symbol folder:", runtime.symbol_folder());
    print_line("dump folder:", runtime.web_path(u"Dump/", buffer));
    print_line("install version:",
               runtime.program_ini_text(u"Install", u"Version", u"", buffer, 1024));
    print_line("product name:",
               runtime.program_ini_text(u"OEM", u"ProductName", u"", buffer, 1024));
    std::printf("%-20s %u\n", "company id:", runtime.company_id());
    print_line("application author:",
               runtime.application_text(u"Info", u"Author", u"", buffer, 1024));
    print_line("keyboard language:",
               runtime.application_text(u"Options", u"KeyboardLanguage", u"", buffer, 1024));
}

// Prints what the open tag database read from its tag lists: the tags by origin, the
// attribute records and the lines left out (each of those is traced with its file,
// line number and reason; --trace shows the trace).
void print_tag_list_counts(const Runtime& runtime) {
    using Count = int (*)();
    const auto count = [&](const char* name) {
        auto function = reinterpret_cast<Count>(dlsym(runtime.library, name));
        return function != nullptr ? function() : 0;
    };
    auto list_counts = reinterpret_cast<decltype(&DBGetTagListCounts)>(
        dlsym(runtime.library, "DBGetTagListCounts"));
    int records = 0;
    int ignored = 0;
    if (list_counts == nullptr || list_counts(&records, &ignored) != 1)
        return;
    std::printf("%-20s %d (%d internal, %d soft-PLC, %d base project, %d application)\n",
                "tags read:", count("VXGetTotalCount"), count("VXGetInternalCount"),
                count("VXGetSoftPLCCount"), count("VXGetBaseAppCount"), count("VXGetAppCount"));
    std::printf("%-20s %d\n", "records read:", records);
    std::printf("%-20s %d%s\n", "lines ignored:", ignored,
                ignored > 0 ? " (each is traced: see --trace)" : "");
}

// Opens the tag database with DBOpen and prints what it read; false, with a word on
// standard error, when it does not open.
bool open_tag_database(const Runtime& runtime, decltype(&DBOpen) open) {
    if (open() != 1) {
        std::fprintf(stderr, "vxhost: the tag database did not open (--trace tells why)\n");
        return false;
    }
    print_tag_list_counts(runtime);
    return true;
}

// Copies each trace line to standard error as the runtime writes it (--trace).
void trace_to_standard_error(const char16_t* line, void*) {
    std::fprintf(stderr, "%s\n", to_utf8(line).c_str());
}

// Traces the text through VXTrace and prints where the logs went: the local log of
// the product folder when it is on, and the diagnostic log of the web folder.
void trace_and_print_logs(const Runtime& runtime, const std::string& text) {
    auto trace = reinterpret_cast<decltype(&VXTrace)>(dlsym(runtime.library, "VXTrace"));
    auto is_local_log = reinterpret_cast<decltype(&VXIsLocalLogEnabled)>(
        dlsym(runtime.library, "VXIsLocalLogEnabled"));
    if (trace == nullptr || is_local_log == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks VXTrace or VXIsLocalLogEnabled\n");
        return;
    }
    trace(to_utf16(text).c_str());
    char16_t buffer[1024] = {};
    if (is_local_log() != 0) {
        const char16_t* product_folder = runtime.root_folder(buffer);
        const std::u16string path =
            std::u16string(product_folder != nullptr ? product_folder : u"") + u"CELog.TXT";
        print_line("local log:", path.c_str());
    } else {
        std::printf("%-20s %s\n", "local log:", "off");
    }
    print_line("diagnostic log:", runtime.web_path(u"Dump/Dump.txt", buffer));
}

// Prints the text as VXTranslate gives it through the application's translation file.
void translate_and_print(const Runtime& runtime, const std::string& text) {
    auto translate =
        reinterpret_cast<decltype(&VXTranslate)>(dlsym(runtime.library, "VXTranslate"));
    if (translate == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks VXTranslate\n");
        return;
    }
    char16_t buffer[4096] = {};
    print_line("translation:", translate(to_utf16(text).c_str(), buffer, 4096));
}

// Writes a complete dump through VXGenerateDumpFileEx, which picks the free name
// "<dump folder>WinDump<n>.dmp", and prints that path.
void dump_and_print(const Runtime& runtime) {
    auto generate = reinterpret_cast<decltype(&VXGenerateDumpFileEx)>(
        dlsym(runtime.library, "VXGenerateDumpFileEx"));
    if (generate == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks VXGenerateDumpFileEx\n");
        return;
    }
    char16_t path[260] = {};
    generate(nullptr, path, 0);
    if (path[0] == 0)
        std::fprintf(stderr, "vxhost: no dump was written\n");
    else
        print_line("dump:", path);
}

// The exports of a tag read, bound from the loaded library.
struct TagReader {
    decltype(&DBOpen) open = nullptr;
    decltype(&DBClose) close = nullptr;
    decltype(&DBGetVarExt) parse = nullptr;
    decltype(&VXReadStringExt) read = nullptr;
    decltype(&VXTypeVar) type = nullptr;
    decltype(&VXWriteString) write = nullptr;

    bool bind(const Runtime& runtime) {
        write = reinterpret_cast<decltype(write)>(dlsym(runtime.library, "VXWriteString"));
        open = reinterpret_cast<decltype(open)>(dlsym(runtime.library, "DBOpen"));
        close = reinterpret_cast<decltype(close)>(dlsym(runtime.library, "DBClose"));
        parse = reinterpret_cast<decltype(parse)>(dlsym(runtime.library, "DBGetVarExt"));
        read = reinterpret_cast<decltype(read)>(dlsym(runtime.library, "VXReadStringExt"));
        type = reinterpret_cast<decltype(type)>(dlsym(runtime.library, "VXTypeVar"));
        return open && close && parse && read && type;
    }
};

// A UTC time stamp as "YYYY-MM-DD hh:mm:ss.mmm UTC".
std::string utc_text(const FILETIME& stamp) {
    const uint64_t ticks = (uint64_t{stamp.dwHighDateTime} << 32) | stamp.dwLowDateTime;
    constexpr uint64_t unix_epoch = 116444736000000000ull;
    if (ticks < unix_epoch)
        return "none";
    const std::time_t seconds = static_cast<std::time_t>((ticks - unix_epoch) / 10000000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03u UTC", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<unsigned>((ticks - unix_epoch) / 10000 % 1000));
    return text;
}

// Opens the tag database, writes the new value when one is given (sender -1: the program
// is no task), reads the element the reference names and prints it. The program is not
// registered as a task: it opens and closes the database itself, and the close saves a
// retentive value.
int get_and_print(const Runtime& runtime, const std::string& reference, const char* new_value) {
    TagReader reader;
    if (!reader.bind(runtime) || (new_value != nullptr && reader.write == nullptr)) {
        std::fprintf(stderr, "vxhost: the library lacks the tag read exports\n");
        return 1;
    }
    if (!open_tag_database(runtime, reader.open))
        return 1;
    CVar var{};
    int result = 0;
    if (reader.parse(&var, to_utf16(reference).c_str(), nullptr) == 1) {
        if (new_value != nullptr)
            reader.write(&var, to_utf16(new_value).c_str(), -1);
        static const char* const type_names[] = {"boolean", "integer", "real", "text"};
        char16_t value[1024] = {};
        unsigned short quality = 0;
        FILETIME stamp{};
        reader.read(&var, value, 1024, &quality, &stamp);
        print_line("value:", value);
        std::printf("%-20s %s\n", "type:", type_names[reader.type(&var) & 3]);
        std::printf("%-20s %u\n", "quality:", quality);
        std::printf("%-20s %s\n", "time stamp:", utc_text(stamp).c_str());
    } else {
        std::fprintf(stderr, "vxhost: %s names no tag element\n", reference.c_str());
        result = 1;
    }
    reader.close(1);
    return result;
}

// The exports of a watch, bound from the loaded library.
struct TagWatcher {
    decltype(&VXExeInit) register_program = nullptr;
    decltype(&VXExeEnd) end_program = nullptr;
    decltype(&VXTaskInit) register_task = nullptr;
    decltype(&VXTaskEnd) end_task = nullptr;
    decltype(&VXMakeMessage) make = nullptr;
    decltype(&VXPrepareEvent) subscribe = nullptr;
    decltype(&VXGetMessageBlock) take = nullptr;
    decltype(&VXExeFireBlink) fire_blink = nullptr;

    bool bind(const Runtime& runtime) {
        return bind_one(runtime, register_program, "VXExeInit") &&
               bind_one(runtime, end_program, "VXExeEnd") &&
               bind_one(runtime, register_task, "VXTaskInit") &&
               bind_one(runtime, end_task, "VXTaskEnd") &&
               bind_one(runtime, make, "VXMakeMessage") &&
               bind_one(runtime, subscribe, "VXPrepareEvent") &&
               bind_one(runtime, take, "VXGetMessageBlock") &&
               bind_one(runtime, fire_blink, "VXExeFireBlink");
    }
    template <class Function>
    static bool bind_one(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        return slot != nullptr;
    }
};

// One timer tick: every queued message of the task, with the element's value now.
void print_messages(const TagWatcher& watcher, const TagReader& reader, const CVar& var, int task) {
    CVoxMessage messages[16];
    int count = 0;
    while ((count = watcher.take(messages, 16, task)) > 0) {
        for (int i = 0; i < count; ++i) {
            char16_t value[1024] = {};
            unsigned short quality = 0;
            FILETIME stamp{};
            reader.read(&var, value, 1024, &quality, &stamp);
            std::printf("message: id %d parameter %u sender %u field %d value %s quality %u\n",
                        messages[i].id, messages[i].parameter, messages[i].sender,
                        messages[i].changed_field, to_utf8(value).c_str(), quality);
        }
    }
    std::fflush(stdout);
}

// Waits up to one timer period for a line of the standard input; false at its end.
bool next_input_line(std::string& line, bool& got_line) {
    got_line = false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 100) <= 0)
        return true;
    char buffer[1024];
    if (std::fgets(buffer, sizeof buffer, stdin) == nullptr)
        return false;
    line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    got_line = true;
    return true;
}

// Registers the host as the program "vxhost" and its task, subscribes to the element
// (value, pointer and index tags) and runs the timer until the input ends.
int watch_and_print(const Runtime& runtime, const std::string& reference) {
    TagReader reader;
    TagWatcher watcher;
    if (!reader.bind(runtime) || reader.write == nullptr || !watcher.bind(runtime)) {
        std::fprintf(stderr, "vxhost: the library lacks the watch exports\n");
        return 1;
    }
    const int program_id = static_cast<int>(getpid());
    if (watcher.register_program(u"vxhost", nullptr, program_id, 0, 1) != 1) {
        std::fprintf(stderr, "vxhost: the tag database did not open (--trace tells why)\n");
        watcher.end_program(program_id);
        return 1;
    }
    print_tag_list_counts(runtime);
    CVar var{};
    int result = 0;
    const int task = watcher.register_task(u"vxhost", 0, program_id);
    if (task >= 0 && reader.parse(&var, to_utf16(reference).c_str(), nullptr) == 1) {
        CVoxMessage message_template;
        watcher.make(&message_template, task, 1024, 1, nullptr, 0, nullptr);
        watcher.subscribe(1, &var, &message_template, 1);
        std::printf("%-20s %s as task %d\n", "watching:", reference.c_str(), task);
        std::fflush(stdout);
        std::string line;
        bool got_line = false;
        auto last_fire = std::chrono::steady_clock::now();
        while (next_input_line(line, got_line)) {
            if (got_line)
                reader.write(&var, to_utf16(line).c_str(), -1);
            // The runtime's periodic work (blink and clock tags, retentive flush, dumps)
            // runs on this host's 100 ms timer.
            const auto now = std::chrono::steady_clock::now();
            if (now - last_fire >= std::chrono::milliseconds(100)) {
                watcher.fire_blink();
                last_fire = now;
            }
            print_messages(watcher, reader, var, task);
        }
        print_messages(watcher, reader, var, task);
        watcher.subscribe(0, &var, &message_template, 1);
    } else {
        std::fprintf(stderr, "vxhost: %s names no tag element\n", reference.c_str());
        result = 1;
    }
    watcher.end_task(task);
    watcher.end_program(program_id);
    return result;
}

// The exports of the expression engine, bound from the loaded library.
struct ExpressionRunner {
    decltype(&MTCompile) compile = nullptr;
    decltype(&MTExecute) execute = nullptr;
    decltype(&MTGetString) text = nullptr;
    using ExecuteList = void (*)(const std::vector<const unsigned char*>*,
                                 const std::vector<std::map<uint16_t, WorksheetRow>>*,
                                 const std::vector<std::vector<uint16_t>>*, int, int, int, int,
                                 int);
    ExecuteList execute_list = nullptr;

    bool bind(const Runtime& runtime) {
        compile = reinterpret_cast<decltype(compile)>(dlsym(runtime.library, "MTCompile"));
        execute = reinterpret_cast<decltype(execute)>(dlsym(runtime.library, "MTExecute"));
        text = reinterpret_cast<decltype(text)>(dlsym(runtime.library, "MTGetString"));
        // MTExecuteList has C++ linkage: its symbol is the mangled name of its signature.
        execute_list = reinterpret_cast<ExecuteList>(
            dlsym(runtime.library, "_Z13MTExecuteListPKSt6vectorIPKhSaIS1_EEPKS_ISt3mapIt12Work"
                                   "sheetRowSt4lessItESaISt4pairIKtS7_EEESaISE_EEPKS_IS_ItSaItEE"
                                   "SaISK_EEiiiii"));
        return compile && execute && text && execute_list;
    }
};

// The compiled block of an expression text, or the compile error (0 when it compiled).
int compile_text(const ExpressionRunner& runner, const std::string& text,
                 std::vector<unsigned char>& block) {
    block.assign(8192, 0);
    int force = 1;
    return runner.compile(to_utf16(text).c_str(), block.data(), static_cast<int>(block.size()), 1,
                          &force);
}

// Collects the lines the runtime traces between start() and print_and_stop() through the
// log-message list, and prints them as "trace:" lines.
class TraceCollector {
public:
    explicit TraceCollector(const Runtime& runtime)
        : enable_(reinterpret_cast<decltype(&VXEnableLog)>(dlsym(runtime.library, "VXEnableLog"))),
          take_(reinterpret_cast<decltype(&VXGetListOfLogMessages)>(
              dlsym(runtime.library, "VXGetListOfLogMessages"))),
          drop_(reinterpret_cast<decltype(&VXRemoveListOfLogMessages)>(
              dlsym(runtime.library, "VXRemoveListOfLogMessages"))) {}

    void start() {
        if (!usable())
            return;
        drop_();
        enable_(1);
    }

    void print_and_stop() {
        if (!usable())
            return;
        std::vector<char16_t> lines(65536, u'\0');
        take_(lines.data(), static_cast<int>(lines.size()));
        drop_();
        enable_(0);
        std::u16string_view all(lines.data());
        while (!all.empty()) {
            const size_t end = all.find(u'\r');
            const std::u16string line(all.substr(0, end));
            if (!line.empty())
                print_line("trace:", line.c_str());
            if (end == std::u16string_view::npos)
                break;
            all.remove_prefix(end);
            while (!all.empty() && (all.front() == u'\r' || all.front() == u'\n'))
                all.remove_prefix(1);
        }
    }

private:
    bool usable() const { return enable_ != nullptr && take_ != nullptr && drop_ != nullptr; }

    decltype(&VXEnableLog) enable_;
    decltype(&VXGetListOfLogMessages) take_;
    decltype(&VXRemoveListOfLogMessages) drop_;
};

// Opens the tag database, compiles and executes the expression and prints the result.
int eval_and_print(const Runtime& runtime, const std::string& expression) {
    TagReader reader;
    ExpressionRunner runner;
    if (!reader.bind(runtime) || !runner.bind(runtime)) {
        std::fprintf(stderr, "vxhost: the library lacks the expression exports\n");
        return 1;
    }
    if (!open_tag_database(runtime, reader.open))
        return 1;
    if (vxhost::has_trend_groups_file(runtime) && vxhost::trend_groups(runtime) == nullptr)
        return 1;
    std::vector<unsigned char> block;
    const int error = compile_text(runner, expression, block);
    int result = 0;
    if (error != 0) {
        std::fprintf(stderr, "vxhost: compile error %d\n", error);
        result = 1;
    } else {
        CMathValue value{};
        TraceCollector trace(runtime);
        trace.start();
        runner.execute(block.data(), &value, 0, 0, -1, nullptr);
        static const char* const type_names[] = {"none", "integer", "real", "text"};
        char16_t text[1026] = {};
        runner.text(text, &value);
        const char* type_name =
            value.type >= 0 && value.type <= 3 ? type_names[value.type] : "no value";
        std::printf("%-20s %s\n", "type:", type_name);
        print_line("value:", text);
        std::printf("%-20s %u\n", "quality:", value.quality);
        trace.print_and_stop();
    }
    reader.close(1);
    return result;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Runs the rows of a worksheet file as one group: "TARGET = EXPRESSION" rows (a FOR
// header is such a row), "LABEL TARGET = EXPRESSION" label rows, "NEXT" and
// "GOTO EXPRESSION"; blank lines and lines starting with ";" are skipped. Prints every
// target afterwards.
int run_sheet_and_print(const Runtime& runtime, const std::string& file) {
    TagReader reader;
    ExpressionRunner runner;
    if (!reader.bind(runtime) || !runner.bind(runtime)) {
        std::fprintf(stderr, "vxhost: the library lacks the expression exports\n");
        return 1;
    }
    std::ifstream input(file);
    if (!input) {
        std::fprintf(stderr, "vxhost: cannot read %s\n", file.c_str());
        return 1;
    }
    if (!open_tag_database(runtime, reader.open))
        return 1;
    std::deque<std::vector<unsigned char>> blocks;
    std::vector<std::map<uint16_t, WorksheetRow>> rows(1);
    std::vector<std::vector<uint16_t>> labels(1);
    std::vector<std::pair<std::string, CVar>> targets;
    int result = 0;
    std::string line;
    for (int line_number = 1; result == 0 && std::getline(input, line); ++line_number) {
        line = trimmed(line);
        if (line.empty() || line[0] == ';')
            continue;
        const auto row_number = static_cast<uint16_t>(rows[0].size());
        CVar target{};
        std::string expression;
        if (line == "NEXT") {
            target.tag = 14;
        } else if (line.rfind("GOTO ", 0) == 0) {
            target.tag = 13;
            expression = line.substr(5);
        } else {
            if (line.rfind("LABEL ", 0) == 0) {
                labels[0].push_back(row_number);
                line = trimmed(line.substr(6));
            }
            const size_t equals = line.find('=');
            const std::string name = trimmed(line.substr(0, equals));
            if (equals == std::string::npos ||
                reader.parse(&target, to_utf16(name).c_str(), nullptr) != 1) {
                std::fprintf(stderr, "vxhost: line %d: no target tag\n", line_number);
                result = 1;
                break;
            }
            expression = line.substr(equals + 1);
            targets.emplace_back(name, target);
        }
        blocks.emplace_back();
        const int error = compile_text(runner, expression, blocks.back());
        if (error != 0) {
            std::fprintf(stderr, "vxhost: line %d: compile error %d\n", line_number, error);
            result = 1;
            break;
        }
        rows[0][row_number] = WorksheetRow{target, blocks.back().data()};
    }
    if (result == 0) {
        runner.execute_list(nullptr, &rows, &labels, 0, 0, -1, 0, 0);
        std::map<std::string, bool> printed;
        for (const auto& [name, var] : targets) {
            if (printed[name])
                continue;
            printed[name] = true;
            char16_t value[1024] = {};
            unsigned short quality = 0;
            reader.read(&var, value, 1024, &quality, nullptr);
            std::printf("%s = %s (quality %u)\n", name.c_str(), to_utf8(value).c_str(), quality);
        }
    }
    reader.close(1);
    return result;
}

// A command-line argument as an argument of the call: a number as it stands, anything
// else as a text constant (which cannot hold a double quote).
bool call_argument(const std::string& text, std::u16string& out) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    if (!text.empty() && end != nullptr && *end == 0 &&
        text.find_first_of("xX") == std::string::npos) {
        out = to_utf16(text);
        return true;
    }
    if (text.find('"') != std::string::npos)
        return false;
    out = u"\"" + to_utf16(text) + u"\"";
    return true;
}

// Opens the tag database, runs the global procedure through RunGlobalProcedureOnServer
// and prints its value as text.
int run_and_print(const Runtime& runtime, const std::string& procedure,
                  const std::vector<std::string>& arguments) {
    auto open = reinterpret_cast<decltype(&DBOpen)>(dlsym(runtime.library, "DBOpen"));
    auto close = reinterpret_cast<decltype(&DBClose)>(dlsym(runtime.library, "DBClose"));
    auto compile = reinterpret_cast<decltype(&MTCompile)>(dlsym(runtime.library, "MTCompile"));
    auto execute = reinterpret_cast<decltype(&MTExecute)>(dlsym(runtime.library, "MTExecute"));
    auto as_text = reinterpret_cast<decltype(&MTGetString)>(dlsym(runtime.library, "MTGetString"));
    auto allocate =
        reinterpret_cast<decltype(&VXMallocMathValue)>(dlsym(runtime.library, "VXMallocMathValue"));
    auto release =
        reinterpret_cast<decltype(&VXFreeMathValue)>(dlsym(runtime.library, "VXFreeMathValue"));
    if (!open || !close || !compile || !execute || !as_text || !allocate || !release) {
        std::fprintf(stderr, "vxhost: the library lacks the expression exports\n");
        return 1;
    }
    std::u16string call = u"RunGlobalProcedureOnServer(";
    std::u16string piece;
    if (procedure.find('"') != std::string::npos) {
        std::fprintf(stderr, "vxhost: a procedure name cannot hold a double quote\n");
        return 1;
    }
    call += u"\"" + to_utf16(procedure) + u"\"";
    for (const std::string& argument : arguments) {
        if (!call_argument(argument, piece)) {
            std::fprintf(stderr, "vxhost: an argument cannot hold a double quote\n");
            return 1;
        }
        call += u", " + piece;
    }
    call += u")";
    if (!open_tag_database(runtime, open))
        return 1;
    std::vector<unsigned char> compiled(8192);
    int force = 1;
    int result = 0;
    if (compile(call.c_str(), compiled.data(), static_cast<int>(compiled.size()), 0, &force) != 0) {
        std::fprintf(stderr, "vxhost: the call does not compile: %s\n",
                     to_utf8(call.c_str()).c_str());
        result = 1;
    } else {
        // The lines the run traces (a procedure's error with its file and line) are
        // collected and printed after its value.
        TraceCollector trace(runtime);
        trace.start();
        CMathValue* value = allocate();
        execute(compiled.data(), value, 0, 0, -1, nullptr);
        char16_t text[1026] = {};
        print_line("result:", as_text(text, value));
        release(value);
        trace.print_and_stop();
    }
    close(1);
    return result;
}

// Joins the script files into the application's runtime procedures file.
int pack_procedures(const Runtime& runtime, const std::vector<std::string>& files) {
    auto pack = reinterpret_cast<decltype(&VXPackGlobalProcedures)>(
        dlsym(runtime.library, "VXPackGlobalProcedures"));
    if (pack == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks VXPackGlobalProcedures\n");
        return 1;
    }
    std::vector<std::u16string> paths;
    for (const std::string& file : files) {
        char resolved[PATH_MAX] = {};
        paths.push_back(to_utf16(realpath(file.c_str(), resolved) != nullptr ? resolved : file));
    }
    std::vector<const char16_t*> arguments;
    for (const std::u16string& path : paths)
        arguments.push_back(path.c_str());
    if (pack(arguments.data(), static_cast<int>(arguments.size())) != 1) {
        std::fprintf(stderr, "vxhost: the procedures file was not written\n");
        return 1;
    }
    const std::u16string written =
        std::u16string(runtime.application_folder()) + u"Config/scriptrt.rtgis";
    print_line("procedures file:", written.c_str());
    return 0;
}

// Opens the tag database, prints the text with its "{expression}" fields expanded (no
// blank filling), and closes the database again.
int expand_and_print(const Runtime& runtime, const std::string& text) {
    TagReader reader;
    auto expand =
        reinterpret_cast<decltype(&VXExecuteString)>(dlsym(runtime.library, "VXExecuteString"));
    if (!reader.bind(runtime) || expand == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks the expansion exports\n");
        return 1;
    }
    if (!open_tag_database(runtime, reader.open))
        return 1;
    std::vector<char16_t> expanded(4096);
    expand(to_utf16(text).c_str(), expanded.data(), static_cast<int>(expanded.size()), 1);
    print_line("expansion:", expanded.data());
    reader.close(1);
    return 0;
}

// ---- The alarms command ----

// The exports of the alarms command, bound from the loaded library.
struct AlarmCommands {
    decltype(&VXExeInit2) register_program = nullptr;
    decltype(&VXExeEnd) end_program = nullptr;
    decltype(&VXCreateHostWindow) create_window = nullptr;
    decltype(&VXDestroyHostWindow) destroy_window = nullptr;
    decltype(&VXFree) free_block = nullptr;
    decltype(&ALAddAlarmItem) add = nullptr;
    decltype(&ALRemoveAlarmItemByKey) remove = nullptr;
    decltype(&ALGetListAlarmSize) size = nullptr;
    decltype(&ALGetAlarmItemSafe) copy_at = nullptr;
    decltype(&ALGetAlarmState) state = nullptr;
    decltype(&ALGetTypeName) type_name = nullptr;
    decltype(&ALGetTypeNumber) type_number = nullptr;
    decltype(&ALAckAlarms) acknowledge = nullptr;
    decltype(&ALGetAlarmIndex) index_of = nullptr;
    decltype(&ALMergeAlarmMessage) record_text = nullptr;
    decltype(&ALDBSaveItem) save = nullptr;

    bool bind(const Runtime& runtime) {
        return bind_one(runtime, register_program, "VXExeInit2") &&
               bind_one(runtime, end_program, "VXExeEnd") &&
               bind_one(runtime, create_window, "VXCreateHostWindow") &&
               bind_one(runtime, destroy_window, "VXDestroyHostWindow") &&
               bind_one(runtime, free_block, "VXFree") &&
               bind_one(runtime, add, "ALAddAlarmItem") &&
               bind_one(runtime, remove, "ALRemoveAlarmItemByKey") &&
               bind_one(runtime, size, "ALGetListAlarmSize") &&
               bind_one(runtime, copy_at, "ALGetAlarmItemSafe") &&
               bind_one(runtime, state, "ALGetAlarmState") &&
               bind_one(runtime, type_name, "ALGetTypeName") &&
               bind_one(runtime, type_number, "ALGetTypeNumber") &&
               bind_one(runtime, acknowledge, "ALAckAlarms") &&
               bind_one(runtime, index_of, "ALGetAlarmIndex") &&
               bind_one(runtime, record_text, "ALMergeAlarmMessage") &&
               bind_one(runtime, save, "ALDBSaveItem");
    }
    template <class Function>
    static bool bind_one(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        return slot != nullptr;
    }
};

// The words of a command line; a word in double quotes may hold blanks.
std::vector<std::string> command_words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        if (line[at] == '"') {
            const size_t end = line.find('"', at + 1);
            words.push_back(line.substr(at + 1, end == std::string::npos ? end : end - at - 1));
            at = end == std::string::npos ? line.size() : end + 1;
            continue;
        }
        const size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// The text of a record's text field as the host layout holds it.
std::string text_of(const VXPelTextLayout& text) {
    return to_utf8(text.heap_text != nullptr ? text.heap_text : text.inline_text);
}

// Points a text field of the host's own record at `text` (which must outlive the use).
void point_text(VXPelTextLayout& field, const std::u16string& text) {
    field.heap_text = const_cast<char16_t*>(text.c_str());
    field.heap_capacity = static_cast<int32_t>(text.size() + 1);
}

// The "ALARM" program's handler: prints the request (TABs shown as "\t") and frees it.
intptr_t print_alarm_request(void* context, unsigned int message, uintptr_t wparam,
                             intptr_t lparam) {
    const auto* commands = static_cast<const AlarmCommands*>(context);
    auto* request = reinterpret_cast<char16_t*>(lparam);
    std::string shown;
    for (const char character : to_utf8(request))
        shown += character == '\t' ? std::string("\\t") : std::string(1, character);
    std::printf("ALARM received: message %u wparam %lu request \"%s\"\n", message,
                static_cast<unsigned long>(wparam), shown.c_str());
    std::fflush(stdout);
    commands->free_block(request);
    return 1;
}

// The type of an add: a type name, else a number; 2 (Hi) when absent.
uint32_t alarm_type(const AlarmCommands& commands, const std::vector<std::string>& words) {
    if (words.size() < 4)
        return 2;
    const int named = commands.type_number(to_utf16(words[3]).c_str());
    return named != -1 ? static_cast<uint32_t>(named)
                       : static_cast<uint32_t>(std::atoi(words[3].c_str()));
}

void add_alarm(const AlarmCommands& commands, const std::vector<std::string>& words) {
    const std::u16string key = to_utf16(words[1]);
    const std::u16string message = to_utf16(words[2]);
    CAlarmItem item{};
    point_text(item.Key, key);
    point_text(item.Message, message);
    item.Flags.AckRequired = 1;
    item.Flags.Active = 1;
    item.Flags.Type = alarm_type(commands, words);
    item.Flags.Priority = words.size() > 4 ? static_cast<uint32_t>(std::atoi(words[4].c_str())) : 0;
    item.Group = words.size() > 5 ? static_cast<uint16_t>(std::atoi(words[5].c_str())) : 0;
    commands.add(key.c_str(), &item);
    std::printf("added: %s (%d alarms)\n", words[1].c_str(), commands.size());
}

void list_alarms(const AlarmCommands& commands) {
    const int size = commands.size();
    for (int n = 0; n < size; ++n) {
        const CAlarmItem* item = commands.copy_at(n);
        if (item == nullptr)
            break;
        char16_t type[32] = {};
        commands.type_name(static_cast<int>(item->Flags.Type), type, 32);
        std::printf("alarm: %d key %s state %d type %s message %s\n", n, text_of(item->Key).c_str(),
                    commands.state(item), to_utf8(type).c_str(), text_of(item->Message).c_str());
    }
    std::printf("alarms: %d\n", size);
}

// The longest record text the alarms session prints.
constexpr int kRecordTextLength = 16384;

// One command line; false for a line that is no command.
bool run_alarm_command(const AlarmCommands& commands, const std::string& line) {
    const std::vector<std::string> words = command_words(line);
    if (words.empty())
        return true;
    if (words[0] == "add" && words.size() >= 3) {
        add_alarm(commands, words);
    } else if (words[0] == "remove" && words.size() == 2) {
        commands.remove(to_utf16(words[1]).c_str());
        std::printf("removed: %s (%d alarms)\n", words[1].c_str(), commands.size());
    } else if (words[0] == "list" && words.size() == 1) {
        list_alarms(commands);
    } else if ((words[0] == "text" || words[0] == "save") && words.size() == 2) {
        const int index = commands.index_of(to_utf16(words[1]).c_str());
        const CAlarmItem* item = index >= 0 ? commands.copy_at(index) : nullptr;
        if (item == nullptr) {
            std::printf("%s: no listed alarm %s\n", words[0].c_str(), words[1].c_str());
        } else if (words[0] == "text") {
            std::u16string text(kRecordTextLength + 1, u'\0');
            commands.record_text(text.data(), item, kRecordTextLength);
            std::printf("text: %s\n", to_utf8(text.c_str()).c_str());
        } else {
            std::printf("save: answer %d\n", commands.save(item));
        }
    } else if (words[0] == "ack" && words.size() >= 2 && words.size() <= 4) {
        const std::u16string tags = to_utf16(words[1]);
        const std::u16string type = words.size() > 2 ? to_utf16(words[2]) : u"";
        const std::u16string comment = words.size() > 3 ? to_utf16(words[3]) : u"";
        const int answer =
            commands.acknowledge(tags.c_str(), type.c_str(), comment.c_str(), u"", u"");
        std::printf("ack: answer %d\n", answer);
    } else {
        return false;
    }
    return true;
}

// Plays the "ALARM" program and runs the alarm commands of the input until it ends.
int run_alarms(const Runtime& runtime) {
    AlarmCommands commands;
    if (!commands.bind(runtime)) {
        std::fprintf(stderr, "vxhost: the library lacks the alarm exports\n");
        return 1;
    }
    void* window = commands.create_window(u"VxhostAlarmClass", u"", print_alarm_request, &commands);
    const int program_id = static_cast<int>(getpid()) + 1;
    if (window == nullptr ||
        commands.register_program(u"ALARM", window, program_id, 0, 1, nullptr) != 1) {
        std::fprintf(stderr, "vxhost: cannot register the ALARM program\n");
        commands.end_program(program_id);
        if (window != nullptr)
            commands.destroy_window(window);
        return 1;
    }
    std::printf("%-20s %d\n", "alarm program:", program_id);
    std::fflush(stdout);
    int result = 0;
    std::string line;
    bool got_line = false;
    while (next_input_line(line, got_line)) {
        if (!got_line)
            continue;
        if (!run_alarm_command(commands, line)) {
            std::fprintf(stderr, "vxhost: not an alarm command: %s\n", line.c_str());
            result = 1;
        }
        std::fflush(stdout);
    }
    commands.end_program(program_id);
    commands.destroy_window(window);
    return result;
}

// The halves of a database configuration file as the file writes them: each element
// "Primary" or "Secondary" with its attributes. Read only to show them; the library reads
// the file itself.
struct DatabaseHalves {
    XML_Parser parser = nullptr;
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> halves;
};

void XMLCALL take_database_half(void* data, const XML_Char* name, const XML_Char** attributes) {
    const std::string element = name;
    if (element != "Primary" && element != "Secondary")
        return;
    std::map<std::string, std::string> values;
    for (int i = 0; attributes[i] != nullptr; i += 2)
        values[attributes[i]] = attributes[i + 1];
    static_cast<DatabaseHalves*>(data)->halves.emplace_back(element, values);
}

// Prints what the database configuration file names and whether its table opens, with
// its row count (VXCountDatabaseTableRows).
int open_database_and_print(const Runtime& runtime, const std::string& file) {
    auto config_path = reinterpret_cast<decltype(&APGetAppConfigPath)>(
        dlsym(runtime.library, "APGetAppConfigPath"));
    auto count_rows = reinterpret_cast<decltype(&VXCountDatabaseTableRows)>(
        dlsym(runtime.library, "VXCountDatabaseTableRows"));
    if (config_path == nullptr || count_rows == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks the database exports\n");
        return 1;
    }
    std::string path = to_utf8(config_path());
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += file;
    print_line("database file:", to_utf16(path).c_str());
    std::ifstream stream(path, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(stream)),
                               std::istreambuf_iterator<char>());
    DatabaseHalves read;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    read.parser = parser;
    XML_SetUserData(parser, &read);
    XML_SetStartElementHandler(parser, take_database_half);
    // A DOCTYPE is refused here as the library refuses it.
    XML_SetStartDoctypeDeclHandler(
        parser, [](void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
            XML_StopParser(static_cast<DatabaseHalves*>(data)->parser, XML_FALSE);
        });
    const bool parsed =
        stream && XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != 0;
    XML_ParserFree(parser);
    if (!parsed)
        std::printf("%-20s %s\n", "configuration:", stream ? "not readable XML" : "missing");
    for (const auto& [half, values] : read.halves) {
        const auto value = [&values](const char* name, const char* otherwise) {
            const auto found = values.find(name);
            return found != values.end() ? found->second : std::string(otherwise);
        };
        const std::string label = (half == "Primary" ? "primary:" : "secondary:");
        const std::string defaults = value("useDefaults", "0") != "0" ? " (from the defaults)" : "";
        std::printf("%-20s engine %s, database %s, table %s%s\n", label.c_str(),
                    value("engine", "sqlite").c_str(), value("database", "?").c_str(),
                    value("table", "?").c_str(), defaults.c_str());
    }
    const int rows = count_rows(to_utf16(file).c_str());
    std::printf("%-20s %s\n", "table opens:", rows >= 0 ? "yes" : "no (the reason is traced)");
    if (rows >= 0)
        std::printf("%-20s %d\n", "rows:", rows);
    return rows >= 0 ? 0 : 1;
}

// The screen viewer of `viewer REPLY`: the viewer's request window, whose procedure runs
// on the window's own thread; a request sent to it waits for the procedure's answer.
class HostViewer {
public:
    bool start(const Runtime& runtime, const std::string& reply) {
        create_ = reinterpret_cast<decltype(&VXCreateHostWindow)>(
            dlsym(runtime.library, "VXCreateHostWindow"));
        destroy_ = reinterpret_cast<decltype(&VXDestroyHostWindow)>(
            dlsym(runtime.library, "VXDestroyHostWindow"));
        open_memory_ = reinterpret_cast<decltype(&VXOpenNamedMemory)>(
            dlsym(runtime.library, "VXOpenNamedMemory"));
        close_memory_ = reinterpret_cast<decltype(&VXCloseNamedMemory)>(
            dlsym(runtime.library, "VXCloseNamedMemory"));
        if (create_ == nullptr || destroy_ == nullptr || open_memory_ == nullptr ||
            close_memory_ == nullptr) {
            std::fprintf(stderr, "vxhost: the library lacks the host window exports\n");
            return false;
        }
        reply_text_ = to_utf16(reply);
        reply_ = static_cast<int32_t>(std::strtol(reply.c_str(), nullptr, 10));
        window_ = create_(u"_Viewer_OCX_Class_", u"", procedure, this);
        return window_ != nullptr;
    }

    void stop() {
        if (window_ != nullptr)
            destroy_(window_);
        window_ = nullptr;
    }

private:
    static constexpr unsigned copy_data_message = 74;
    static constexpr uintptr_t object_access = 6;
    static constexpr unsigned data_block_size = 140;

    static intptr_t procedure(void* context, unsigned message, uintptr_t, intptr_t lparam) {
        auto* viewer = static_cast<HostViewer*>(context);
        if (message != copy_data_message || lparam == 0)
            return 0;
        const auto& request = *reinterpret_cast<const VXCopyData*>(lparam);
        if (request.code == object_access && request.size == data_block_size)
            viewer->print_object_access(static_cast<const unsigned char*>(request.data));
        else
            viewer->print_request(request);
        std::fflush(stdout);
        return viewer->reply_;
    }

    void print_request(const VXCopyData& request) const {
        std::u16string text;
        if (request.size >= 2)
            text.assign(static_cast<const char16_t*>(request.data), request.size / 2 - 1);
        std::printf("%-20s kind %u text %s\n",
                    "viewer request:", static_cast<unsigned>(request.code),
                    to_utf8(text.c_str()).c_str());
    }

    // The block: operation (4 bytes), memory size (4), memory name (UTF-16, terminated).
    void print_object_access(const unsigned char* block) const {
        uint32_t operation = 0;
        std::memcpy(&operation, block, sizeof operation);
        char16_t name[66] = {};
        std::memcpy(name, block + 8, sizeof name - sizeof(char16_t));
        unsigned char* bytes = nullptr;
        int size = 0;
        void* memory = open_memory_(name, &bytes, &size);
        std::u16string text;
        if (memory != nullptr) {
            const auto* characters = reinterpret_cast<char16_t*>(bytes);
            const size_t capacity = static_cast<size_t>(size) / sizeof(char16_t);
            text.assign(characters, std::find(characters, characters + capacity, u'\0'));
            const size_t length = std::min(reply_text_.size(), capacity - 1);
            std::memcpy(bytes, reply_text_.data(), length * sizeof(char16_t));
            reinterpret_cast<char16_t*>(bytes)[length] = u'\0';
            close_memory_(memory);
        }
        std::printf("%-20s kind 6 operation %u text %s\n", "viewer request:", operation,
                    to_utf8(text.c_str()).c_str());
    }

    decltype(&VXCreateHostWindow) create_ = nullptr;
    decltype(&VXDestroyHostWindow) destroy_ = nullptr;
    decltype(&VXOpenNamedMemory) open_memory_ = nullptr;
    decltype(&VXCloseNamedMemory) close_memory_ = nullptr;
    void* window_ = nullptr;
    int32_t reply_ = 0;
    std::u16string reply_text_;
};

// ---- The event settings commands ----

// The exports of the event settings commands, bound from the loaded library.
struct EventCommands {
    decltype(&EVSetTag) set_tag = nullptr;
    decltype(&EVGetTagList) tag_list = nullptr;
    decltype(&EVSaveEventSettings) save = nullptr;
    decltype(&EVIsEnabledEventLogger) logger = nullptr;
    decltype(&EVIsEnabledEventType) type_switch = nullptr;
    decltype(&EVGetTypeName) type_name = nullptr;
    decltype(&EVGetDisable) disable = nullptr;
    decltype(&DBGetVarName) reference_name = nullptr;

    bool bind(const Runtime& runtime) {
        return bind_one(runtime, set_tag, "EVSetTag") &&
               bind_one(runtime, tag_list, "EVGetTagList") &&
               bind_one(runtime, save, "EVSaveEventSettings") &&
               bind_one(runtime, logger, "EVIsEnabledEventLogger") &&
               bind_one(runtime, type_switch, "EVIsEnabledEventType") &&
               bind_one(runtime, type_name, "EVGetTypeName") &&
               bind_one(runtime, disable, "EVGetDisable") &&
               bind_one(runtime, reference_name, "DBGetVarName");
    }
    template <class Function>
    static bool bind_one(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        return slot != nullptr;
    }
};

// Adds the watch of the element (an existing one keeps its dead band and message) and
// saves "event.evt".
int event_watch(const Runtime& runtime, const std::string& reference, const std::string& band,
                const std::string& message) {
    TagReader reader;
    EventCommands events;
    if (!reader.bind(runtime) || !events.bind(runtime)) {
        std::fprintf(stderr, "vxhost: the library lacks the event settings exports\n");
        return 1;
    }
    char* band_end = nullptr;
    const double dead_band = std::strtod(band.c_str(), &band_end);
    if (band.empty() || *band_end != '\0') {
        std::fprintf(stderr, "vxhost: the dead band %s is not a number\n", band.c_str());
        return 2;
    }
    if (!open_tag_database(runtime, reader.open))
        return 1;
    CVar var{};
    if (reader.parse(&var, to_utf16(reference).c_str(), nullptr) == 0 || var.tag == 0) {
        std::fprintf(stderr, "vxhost: no tag %s\n", reference.c_str());
        reader.close(1);
        return 1;
    }
    events.set_tag(&var, 1, dead_band, to_utf16(message).c_str());
    const int saved = events.save(0);
    std::printf("%-20s %s\n", "event.evt:", saved == 1 ? "saved" : "not saved");
    reader.close(1);
    return saved == 1 ? 0 : 1;
}

// Prints the logger switch, the disable tag, the type switches and every watch.
int event_settings(const Runtime& runtime) {
    TagReader reader;
    EventCommands events;
    if (!reader.bind(runtime) || !events.bind(runtime)) {
        std::fprintf(stderr, "vxhost: the library lacks the event settings exports\n");
        return 1;
    }
    if (!open_tag_database(runtime, reader.open))
        return 1;
    std::printf("%-20s %d\n", "event logger:", events.logger());
    char16_t text[EV_TAG_MESSAGE_SIZE] = {};
    events.disable(text, EV_TAG_MESSAGE_SIZE);
    print_line("disable tag:", text);
    for (int type = 1; type <= 7; ++type) {
        char16_t name[64] = {};
        events.type_name(type, name, 64);
        std::printf("type %d %-22s %d\n", type, to_utf8(name).c_str(), events.type_switch(type));
    }
    const int count = events.tag_list(0, nullptr, nullptr, nullptr, 0);
    std::printf("%-20s %d\n", "watched:", count);
    for (int at = 0; at < count; ++at) {
        CVar var{};
        double dead_band = 0;
        char16_t* messages[] = {text};
        if (events.tag_list(at, &var, &dead_band, messages, 1) != 1)
            break;
        char16_t name[1025] = {};
        events.reference_name(&var, name, 1025);
        std::printf("watch: %s dead band %f message %s\n", to_utf8(name).c_str(), dead_band,
                    to_utf8(text).c_str());
    }
    reader.close(1);
    return 0;
}

int usage() {
    std::fprintf(stderr,
                 "usage: vxhost --product DIR [--trace] [trace TEXT] [translate TEXT] [dump]\n"
                 "              [get TAGREF] [set TAGREF VALUE] [watch TAGREF]\n"
                 "              [eval EXPRESSION] [sheet FILE] [expand TEXT]\n"
                 "              [run PROCEDURE [ARGS]] [alarms] [db-open FILE]\n"
                 "              [viewer REPLY] [event-watch TAGREF DEADBAND MESSAGE]\n"
                 "              [event-settings]\n"
                 "       vxhost --product DIR [--trace] pack-procedures FILE...\n");
    for (const vxhost::HostCommand& command : vxhost::host_commands())
        std::fprintf(stderr, "       [%s]\n", command.usage);
    return 2;
}

const vxhost::HostCommand* registered_command(const char* word) {
    for (const vxhost::HostCommand& command : vxhost::host_commands())
        if (std::strcmp(command.word, word) == 0)
            return &command;
    return nullptr;
}

// The words main() reads as commands of its own, and the registered ones.
bool is_command_word(const char* word) {
    static const char* const own_words[] = {
        "--product",   "--trace",        "trace",  "translate", "dump",  "alarms",
        "event-watch", "event-settings", "get",    "set",       "watch", "viewer",
        "eval",        "sheet",          "expand", "db-open",   "run",   "pack-procedures"};
    for (const char* own : own_words)
        if (std::strcmp(own, word) == 0)
            return true;
    return registered_command(word) != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::string product;
    bool copy_trace = false;
    const char* trace_text = nullptr;
    const char* translate_text = nullptr;
    bool write_dump = false;
    const char* tag_reference = nullptr;
    const char* new_value = nullptr;
    const char* watched_reference = nullptr;
    const char* expression = nullptr;
    const char* sheet_file = nullptr;
    const char* expanded_text = nullptr;
    const char* database_file = nullptr;
    const char* procedure = nullptr;
    std::vector<std::string> procedure_arguments;
    std::vector<std::string> script_files;
    bool pack = false;
    bool alarms = false;
    const char* viewer_reply = nullptr;
    std::vector<std::string> event_watch_words;
    bool show_event_settings = false;
    std::vector<std::pair<const vxhost::HostCommand*, std::vector<std::string>>> registered;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--product") == 0 && i + 1 < argc)
            product = argv[++i];
        else if (std::strcmp(argv[i], "--trace") == 0)
            copy_trace = true;
        else if (std::strcmp(argv[i], "trace") == 0 && i + 1 < argc)
            trace_text = argv[++i];
        else if (std::strcmp(argv[i], "translate") == 0 && i + 1 < argc)
            translate_text = argv[++i];
        else if (std::strcmp(argv[i], "dump") == 0)
            write_dump = true;
        else if (std::strcmp(argv[i], "alarms") == 0)
            alarms = true;
        else if (std::strcmp(argv[i], "event-watch") == 0 && i + 3 < argc) {
            event_watch_words.assign(argv + i + 1, argv + i + 4);
            i += 3;
        } else if (std::strcmp(argv[i], "event-settings") == 0)
            show_event_settings = true;
        else if (std::strcmp(argv[i], "get") == 0 && i + 1 < argc)
            tag_reference = argv[++i];
        else if (std::strcmp(argv[i], "set") == 0 && i + 2 < argc) {
            tag_reference = argv[++i];
            new_value = argv[++i];
        } else if (std::strcmp(argv[i], "watch") == 0 && i + 1 < argc)
            watched_reference = argv[++i];
        else if (std::strcmp(argv[i], "viewer") == 0 && i + 1 < argc)
            viewer_reply = argv[++i];
        else if (std::strcmp(argv[i], "eval") == 0 && i + 1 < argc)
            expression = argv[++i];
        else if (std::strcmp(argv[i], "sheet") == 0 && i + 1 < argc)
            sheet_file = argv[++i];
        else if (std::strcmp(argv[i], "expand") == 0 && i + 1 < argc)
            expanded_text = argv[++i];
        else if (std::strcmp(argv[i], "db-open") == 0 && i + 1 < argc)
            database_file = argv[++i];
        else if (std::strcmp(argv[i], "run") == 0 && i + 1 < argc) {
            procedure = argv[++i];
            while (i + 1 < argc)
                procedure_arguments.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "pack-procedures") == 0 && i + 1 < argc) {
            pack = true;
            while (i + 1 < argc)
                script_files.emplace_back(argv[++i]);
        } else if (const vxhost::HostCommand* command = registered_command(argv[i]);
                   command != nullptr && i + command->argument_count < argc) {
            std::vector<std::string> arguments(argv + i + 1,
                                               argv + i + 1 + command->argument_count);
            i += command->argument_count;
            // Words after the command's own that are no command of their own belong to
            // it as optional ones (a trailing [back], say).
            while (i + 1 < argc && !is_command_word(argv[i + 1]))
                arguments.emplace_back(argv[++i]);
            registered.emplace_back(command, std::move(arguments));
        } else
            return usage();
    }
    if (product.empty())
        return usage();
    if (product.back() != '/')
        product += '/';

    const std::string library_path = own_folder() + VOXTANE_LIBRARY_NAME;
    Runtime runtime;
    runtime.library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (runtime.library == nullptr) {
        std::fprintf(stderr, "vxhost: cannot load %s: %s\n", library_path.c_str(), dlerror());
        return 1;
    }
    if (!runtime.bind_all())
        return 1;
    if (copy_trace) {
        auto set_handler = reinterpret_cast<decltype(&VXSetTraceHandler)>(
            dlsym(runtime.library, "VXSetTraceHandler"));
        if (set_handler == nullptr) {
            std::fprintf(stderr, "vxhost: the library lacks VXSetTraceHandler\n");
            return 1;
        }
        // Installed before start-up, so that its lines are seen too.
        set_handler(trace_to_standard_error, nullptr);
    }

    const std::u16string host_path = to_utf16(product + "bin/vxhost");
    runtime.set_host_path(host_path.c_str());
    std::printf("%-20s %s\n", "runtime library:", library_path.c_str());
    std::printf("%-20s %s\n", "host program:", (product + "bin/vxhost").c_str());
    runtime.initialize();
    print_started_runtime(runtime);
    if (pack) {
        const int packed = pack_procedures(runtime, script_files);
        runtime.terminating();
        dlclose(runtime.library);
        std::printf("shut down\n");
        return packed;
    }
    HostViewer viewer;
    if (viewer_reply != nullptr && !viewer.start(runtime, viewer_reply))
        return 1;
    if (trace_text != nullptr)
        trace_and_print_logs(runtime, trace_text);
    if (translate_text != nullptr)
        translate_and_print(runtime, translate_text);
    if (write_dump)
        dump_and_print(runtime);
    int result = tag_reference != nullptr ? get_and_print(runtime, tag_reference, new_value) : 0;
    if (result == 0 && watched_reference != nullptr)
        result = watch_and_print(runtime, watched_reference);
    if (result == 0 && expression != nullptr)
        result = eval_and_print(runtime, expression);
    if (result == 0 && sheet_file != nullptr)
        result = run_sheet_and_print(runtime, sheet_file);
    if (result == 0 && expanded_text != nullptr)
        result = expand_and_print(runtime, expanded_text);
    if (result == 0 && database_file != nullptr)
        result = open_database_and_print(runtime, database_file);
    if (result == 0 && procedure != nullptr)
        result = run_and_print(runtime, procedure, procedure_arguments);
    if (result == 0 && alarms)
        result = run_alarms(runtime);
    if (result == 0 && !event_watch_words.empty())
        result =
            event_watch(runtime, event_watch_words[0], event_watch_words[1], event_watch_words[2]);
    if (result == 0 && show_event_settings)
        result = event_settings(runtime);
    for (const auto& [command, arguments] : registered) {
        if (result != 0)
            break;
        result = command->run(runtime, arguments);
    }
    viewer.stop();
    runtime.terminating();
    // Unloading the library runs its shut-down.
    dlclose(runtime.library);
    std::printf("shut down\n");
    return result;
}
