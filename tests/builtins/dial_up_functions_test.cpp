// The dial-up functions with a recording dial-up library registered in the module table
// before start-up binds it (each call and its arguments recorded, answers set by the
// test), and without any: this system has no dial-up service, so none is registered.
#include "platform/dial_up_library_forms.h"
#include "platform/module_table.h"

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::to_utf8;

// The numbers by which call() reaches the handlers directly, so a test can pass too few arguments
// or none without the compiler taking part.
constexpr int dial_up = 180;
constexpr int dial_status = 181;
constexpr int dial_error = 182;
constexpr int hang_up = 183;
constexpr int find_modem = 184;
constexpr int find_all_devices = 191;
constexpr int dial_get_client_ip = 192;

// Reads a tag back as text. The buffer is zeroed and one character longer than the length passed,
// so the result is terminated even when 2047 characters are filled.
std::u16string read_text(const char16_t* name) {
    const CVar reference = BuiltinFixture::var(name);
    char16_t buffer[2048] = {};
    VXReadStringExt(&reference, buffer, 2047, nullptr, nullptr);
    return buffer;
}

// What the recording library answers and what it was called with.
struct CDialUpRecord {
    std::vector<std::string> calls;
    int answer = 0;
    std::u16string status_text = u"Status from the library";
    std::u16string devices;
    int device_count = 0;
    int client_answer = 0;
    std::u16string client_address = u"10.0.0.7";
};
// The recording functions are plain function pointers without a context argument, so they share
// this one record with the tests. It outlives a single test and is reset when
// CRecordingDialUpLibrary is built.
CDialUpRecord& record() {
    static CDialUpRecord recorded;
    return recorded;
}

// Notes only whether a buffer was passed; its contents mean nothing before the library has filled
// it.
std::string buffer_mark(const char16_t* buffer) {
    return buffer == nullptr ? "no buffer" : "buffer";
}

int record_dial_up(int type, const char16_t* name, const char16_t* user, const char16_t* password,
                   const char16_t* domain, const char16_t* phone) {
    record().calls.push_back("DialUp " + std::to_string(type) + " " + to_utf8(name) + " " +
                             to_utf8(user) + " " + to_utf8(password) + " " + to_utf8(domain) + " " +
                             to_utf8(phone));
    return record().answer;
}
int record_status(int type, const char16_t* name, char16_t* buffer) {
    record().calls.push_back("DialStatus " + std::to_string(type) + " " + to_utf8(name) + " " +
                             buffer_mark(buffer));
    // copy() adds no terminating zero, so the text ends where it should only if the caller hands
    // over a zeroed buffer. The same holds for the other functions here that fill one.
    if (buffer != nullptr)
        record().status_text.copy(buffer, record().status_text.size());
    return record().answer;
}
int record_error(int type, const char16_t* name, char16_t* buffer) {
    record().calls.push_back("DialError " + std::to_string(type) + " " + to_utf8(name) + " " +
                             buffer_mark(buffer));
    // 10 is the length of "Error text".
    if (buffer != nullptr)
        std::u16string(u"Error text").copy(buffer, 10);
    return record().answer;
}
int record_hang_up(int type, const char16_t* name) {
    record().calls.push_back("HangUp " + std::to_string(type) + " " + to_utf8(name));
    return record().answer;
}
int record_find(char16_t* buffer) {
    record().calls.push_back("Find " + buffer_mark(buffer));
    // The search is made in two steps: a call without a buffer gives the length of the list in
    // characters, and a call with one fills it and gives the number of devices.
    if (buffer == nullptr)
        return static_cast<int>(record().devices.size());
    record().devices.copy(buffer, record().devices.size());
    return record().device_count;
}
int record_client_address(char16_t* buffer) {
    record().calls.push_back("GetClientIP");
    // The address is written even when client_answer reports a failure, so a test can tell whether
    // the caller ignores the buffer in that case.
    record().client_address.copy(buffer, record().client_address.size());
    return record().client_answer;
}

// Registers the recording library (with the entry points not named in `hidden`) before
// the runtime starts; hides it again afterwards.
struct CRecordingDialUpLibrary {
    explicit CRecordingDialUpLibrary(std::vector<std::string> hidden = {}) : hidden_(hidden) {
        // Drops the calls and answers of the test before, as the record is shared by the whole
        // process.
        record() = CDialUpRecord();
        platform::register_module(
            u"PelRAS.dll",
            {{"DialUp", 0, platform::to_entry_point<DialUpEntry>(&record_dial_up)},
             {"DialStatus", 0, platform::to_entry_point<DialUpStatusEntry>(&record_status)},
             {"DialError", 0, platform::to_entry_point<DialUpStatusEntry>(&record_error)},
             {"HangUp", 0, platform::to_entry_point<DialUpHangUpEntry>(&record_hang_up)},
             {"FindModem", 0, platform::to_entry_point<DialUpFindEntry>(&record_find)},
             {"FindAllDevices", 0, platform::to_entry_point<DialUpFindEntry>(&record_find)},
             {"GetClientIP", 0,
              platform::to_entry_point<DialUpClientAddressEntry>(&record_client_address)}});
        // The module may still be hidden from an earlier test, since the destructor below leaves
        // it so.
        platform::set_module_hidden(u"PelRAS.dll", false);
        for (const std::string& name : hidden_)
            platform::set_entry_point_hidden(u"PelRAS.dll", name, true);
    }
    // Hidden entry points are a state of the module table, not of this object, so they are shown
    // again here; otherwise a later test would miss them.
    ~CRecordingDialUpLibrary() {
        for (const std::string& name : hidden_)
            platform::set_entry_point_hidden(u"PelRAS.dll", name, false);
        platform::set_module_hidden(u"PelRAS.dll", true);
    }
    std::vector<std::string> hidden_;
};

// The order of the bases matters: they are built from left to right, so the library is registered
// before the fixture starts the runtime, and taken down in reverse, so it is hidden only after the
// fixture is gone.
class DialUpFunctionsTest : public CRecordingDialUpLibrary, public BuiltinFixture {
public:
    // Adds the array tag Names, whose elements Names[0] to Names[2] receive the device names in
    // the search test.
    DialUpFunctionsTest() : BuiltinFixture(u"#9|Names|2|3|-|Names\r\n") {}
};

TEST_F(DialUpFunctionsTest, DialUpChecksItsArgumentsBeforeTheLibrary) {
    // 77 is none of the handler's own codes, so a 77 below can only have come from the library.
    record().answer = 77;
    struct CCase {
        const char* name;
        std::vector<CMathValue> arguments;
        int expected;
    };
    // Too few arguments give -3, a type other than 0 or 1 gives -4, and an empty entry name gives
    // -5.
    const CCase cases[] = {
        {"four arguments", {integer(0), text(u"Office"), text(u"u"), text(u"p")}, -3},
        {"type 2", {integer(2), text(u"Office"), text(u"u"), text(u"p"), text(u"")}, -4},
        {"empty entry", {integer(1), text(u""), text(u"u"), text(u"p"), text(u"")}, -5},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(call(dial_up, c.arguments).integer(), c.expected) << c.name;
    EXPECT_TRUE(record().calls.empty());
    EXPECT_EQ(call(dial_up, {integer(1), text(u"Office"), text(u"op"), text(u"pw"), text(u"dom"),
                             text(u"5550100")})
                  .integer(),
              77);
    // The type 0.9 is cut to 0, the integer 5 is passed on as the text "5", and the phone number
    // left out arrives as an empty text. With the domain empty too, the recorded line ends in two
    // spaces.
    EXPECT_EQ(
        call(dial_up, {real(0.9), text(u"Office"), integer(5), text(u"pw"), text(u"")}).integer(),
        77);
    const std::vector<std::string> expected = {"DialUp 1 Office op pw dom 5550100",
                                               "DialUp 0 Office 5 pw  "};
    EXPECT_EQ(record().calls, expected);
}

TEST_F(DialUpFunctionsTest, StatusAndErrorPassABufferOnlyForATag) {
    // The library's answer is the same number as the handler's code for too few arguments, so the
    // recorded calls, not the results, show which calls got through.
    record().answer = -3;
    EXPECT_EQ(call(dial_status, {integer(0), text(u"Office")}).integer(), -3);
    set_text(u"T", u"before");
    EXPECT_EQ(call(dial_status, {integer(0), text(u"Office"), text(u"T")}).integer(), -3);
    EXPECT_EQ(to_utf8(read_text(u"T")), "Status from the library") << "written on failure too";
    // The fourth argument is accepted but has no place in the library call, which takes only type,
    // name and buffer.
    EXPECT_EQ(call(dial_error, {integer(1), text(u"Modem"), text(u"T"), integer(1)}).integer(), -3);
    EXPECT_EQ(to_utf8(read_text(u"T")), "Error text");
    // Neither this type nor the single argument on the next line reaches the library: the list
    // below holds just the three calls made before them.
    EXPECT_EQ(call(dial_status, {integer(3), text(u"Office")}).integer(), -4);
    EXPECT_EQ(call(dial_error, {integer(0)}).integer(), -3);
    const std::vector<std::string> expected = {
        "DialStatus 0 Office no buffer", "DialStatus 0 Office buffer", "DialError 1 Modem buffer"};
    EXPECT_EQ(record().calls, expected);
    EXPECT_EQ(call(hang_up, {integer(2), text(u"Office")}).integer(), -3);
    EXPECT_EQ(call(hang_up, {integer(1), text(u"Office")}).integer(), -3);
    // As -3 could also be a refusal, this record is what proves that the call with type 1 was
    // made.
    EXPECT_EQ(record().calls.back(), "HangUp 1 Office");
}

TEST_F(DialUpFunctionsTest, FindModemWritesTheElementsTheArrayHolds) {
    // Each name ends with a tab. Five devices meet an array of three elements: the first three are
    // written, nothing goes past the end, and the result is still the library's count of 5.
    record().devices = u"m1\tm2\tm3\tm4\tm5\t";
    record().device_count = 5;
    EXPECT_EQ(call(find_modem, {text(u"Names")}).integer(), 5);
    for (const auto& [element, expected] : std::vector<std::pair<const char16_t*, const char*>>{
             {u"Names[0]", "m1"}, {u"Names[1]", "m2"}, {u"Names[2]", "m3"}})
        EXPECT_EQ(to_utf8(read_text(element)), expected) << to_utf8(element);
    // Writing starts at the element named, not at the start of the array, so m1 goes to Names[2]
    // and the rest finds no room.
    EXPECT_EQ(call(find_all_devices, {text(u"Names[2]")}).integer(), 5);
    EXPECT_EQ(to_utf8(read_text(u"Names[2]")), "m1");
    // A tag that does not exist gives 0, although the library has five devices to report.
    EXPECT_EQ(call(find_modem, {text(u"Nothing")}).integer(), 0);
    record().devices.clear();
    // The list is now empty while device_count is still 5, so the 0 comes from the length asked
    // for first.
    EXPECT_EQ(call(find_modem, {text(u"Names")}).integer(), 0) << "an empty list";
}

TEST_F(DialUpFunctionsTest, ClientAddressOnlyWhenConnected) {
    set_text(u"T", u"before");
    // This 5 cannot come from record_client_address, which returns client_answer. It is the state
    // of the connection, asked for first; as it is not dial_up_connected, it is handed back and
    // the tag is emptied.
    record().answer = 5;
    EXPECT_EQ(call(dial_get_client_ip, {integer(2), text(u"Office"), text(u"T")}).integer(), 5);
    EXPECT_EQ(to_utf8(read_text(u"T")), "");
    record().answer = dial_up_connected;
    EXPECT_EQ(call(dial_get_client_ip, {integer(0), text(u"Office"), text(u"T")}).integer(),
              dial_up_connected);
    EXPECT_EQ(to_utf8(read_text(u"T")), "10.0.0.7");
    // Connected, but the address call itself fails: its 9 is the result and the tag keeps its
    // text, even though the library did fill the buffer.
    record().client_answer = 9;
    set_text(u"T", u"kept");
    EXPECT_EQ(call(dial_get_client_ip, {integer(0), text(u"Office"), text(u"T")}).integer(), 9);
    EXPECT_EQ(to_utf8(read_text(u"T")), "kept");
    // This function has codes of its own: -104 for a wrong type and -103 for too few arguments,
    // where the others give -4 and -3.
    EXPECT_EQ(call(dial_get_client_ip, {integer(3), text(u"Office"), text(u"T")}).integer(), -104);
    EXPECT_EQ(call(dial_get_client_ip, {integer(0), text(u"Office")}).integer(), -103);
}

class DialUpWithoutDialErrorTest : public CRecordingDialUpLibrary, public BuiltinFixture {
public:
    // Registers the library without these two entry points, as if it did not export them, while
    // the remaining ones still work.
    DialUpWithoutDialErrorTest() : CRecordingDialUpLibrary({"DialError", "GetClientIP"}) {}
};

TEST_F(DialUpWithoutDialErrorTest, MissingEntryPointsGiveTheirCodes) {
    EXPECT_EQ(call(dial_error, {integer(0), text(u"Office"), text(u"T")}).integer(), -2);
    // The missing entry point is noticed before the connection is asked about: the record at the
    // end holds only the DialStatus call made by the next line.
    EXPECT_EQ(call(dial_get_client_ip, {integer(0), text(u"Office"), text(u"T")}).integer(), -105);
    EXPECT_EQ(call(dial_status, {integer(0), text(u"Office")}).integer(), 0);
    EXPECT_EQ(record().calls, std::vector<std::string>{"DialStatus 0 Office no buffer"});
}

// No dial-up library: the one this system has.
struct CNoDialUpLibrary {
    // An earlier test in the same process may have registered the library, so it is hidden
    // explicitly. Nothing has to be undone, because CRecordingDialUpLibrary shows it again when it
    // needs it.
    CNoDialUpLibrary() { platform::set_module_hidden(u"PelRAS.dll", true); }
};
// The library base comes first here too, so the module is hidden before the runtime starts and
// looks for it.
class NoDialUpLibraryTest : public CNoDialUpLibrary, public BuiltinFixture {};

TEST_F(NoDialUpLibraryTest, EveryFunctionAnswersThatTheLibraryIsMissing) {
    const std::vector<CMathValue> full = {integer(0), text(u"Office"), text(u"u"),
                                          text(u"p"), text(u""),       text(u"1")};
    // A full argument list and an empty one both give -1, so the missing library is noticed before
    // the arguments are checked; with the library there, too few would give -3.
    for (const int number :
         {dial_up, dial_status, dial_error, hang_up, find_modem, find_all_devices}) {
        EXPECT_EQ(call(number, full).integer(), -1) << number;
        EXPECT_EQ(call(number, {}).integer(), -1) << number;
    }
    EXPECT_EQ(call(dial_get_client_ip, full).integer(), -101);
}

} // namespace
