// The numbered string table. Entries are sorted by number; a look-up is a binary search.
#include "foundation/resource_strings.h"

#include <algorithm>
#include <iterator>

namespace {

// Maps message numbers to fixed texts that are compiled into the program, so a look-up allocates
// nothing and needs no set-up at run time. ResourceString searches the array by halving it, which
// works only while the numbers ascend. sorted_by_number tests that order during compilation, so an
// entry put in the wrong place stops the build instead of making look-ups miss. Numbers may have
// gaps, and a number in a gap gives an empty text.
struct CResourceString {
    int number;
    // Views a string literal, which lives as long as the program, so callers may keep the view
    // without copying it. Marks such as %s in entry 145 are plain characters here; the look-up
    // does not fill them in.
    std::u16string_view text;
};

// Sorted by number (checked below). The leading blank of 138 belongs to the word.
constexpr CResourceString resource_strings[] = {
    // Recipe messages: entry 120 + c for the recipe code c of -20..0, 121 for any other.
    {100, u"App running on server, no file access possible"},
    {101, u"Recipe Template in use by another application"},
    {102, u"Invalid Recipe Name"},
    {103, u"User did not select"},
    {104, u"Write error while saving recipe template file"},
    {105, u"Unable to open temporary file"},
    {106, u"Invalid discrete value, expecting \"0\" or \"1\""},
    {107, u"Type of tagname mismatches \"Analog\", \"Discrete\" or \"Message\""},
    {108, u"Expecting \"Analog\", \"Discrete\" or \"Message\""},
    {109, u"Units defined after recipes in recipe template file"},
    {110, u"Unit name not found in recipe template file"},
    {111, u"Recipe name not found in recipe template file"},
    {112, u"No units defined in recipe template file"},
    {113, u"Expecting \"unit\" or \"recipe\""},
    {114, u"Not a valid recipe template file"},
    {115, u"Truncated line in recipe template file"},
    {116, u"Line too long in recipe template file"},
    {117, u"Out of memory"},
    {118, u"Viewer not active"},
    {119, u"No such recipe template"},
    {120, u"SUCCESS"},
    {121, u"Unknown recipe error"},
    // Words of the compile-error locations.
    {129, u"Database Configuration - Alarm History"},
    {130, u"Database Configuration - Batch History"},
    {131, u"Database Configuration - Defaults"},
    {132, u"Database Configuration - Event History"},
    {133, u"Database Configuration - Trend History"},
    {134, u"Database Configuration"},
    {135, u"Primary"},
    {136, u"Secondary"},
    {137, u"Connection string"},
    {138, u" User name"},
    {139, u"Password"},
    {140, u"Host"},
    {141, u"Table Name"},
    {142, u"Status"},
    {143, u"Reload"},
    {144, u"Project Settings/Runtime Desktop - Title Bar"},
    {145, u"Security Group: '%s', Advanced Dialog, Pos: %d"},
    {146, u"Screen Logic"},
    {147, u"On Open"},
    {148, u"While Open"},
    {149, u"On Close"},
    {150, u"Screen Attributes"},
    {151, u"ID"},
    {152, u"Header: Verify all fields"},
    {153, u"Body"},
    {154, u"Line"},
    {155, u"Row"},
    {156, u"Col"},
    {157, u"Global Procedures"},
    {158, u"Startup Script"},
    {159, u"Graphics Script"},
    {160, u"Screen Script"},
    {161, u"compiler error"},
    {162, u"tag/expression"},
    // Day names, Sunday first, and month names, January first (not translated).
    {173, u"Sunday"},
    {174, u"Monday"},
    {175, u"Tuesday"},
    {176, u"Wednesday"},
    {177, u"Thursday"},
    {178, u"Friday"},
    {179, u"Saturday"},
    {180, u"January"},
    {181, u"February"},
    {182, u"March"},
    {183, u"April"},
    {184, u"May"},
    {185, u"June"},
    {186, u"July"},
    {187, u"August"},
    {188, u"September"},
    {189, u"October"},
    {190, u"November"},
    {191, u"December"},
    // Event type names (208 is a text of its own, not a type name).
    {202, u"Security System"},
    {203, u"Display"},
    {204, u"Recipe"},
    {205, u"Report"},
    {206, u"Custom Messages"},
    {207, u"System Warning"},
    {208, u"Fields Change"},
    {209, u"Tags Change"},
    // Alarm type names.
    {210, u"Change"},
    {211, u"HiHi"},
    {212, u"Hi"},
    {213, u"LoLo"},
    {214, u"Lo"},
    {215, u"Deviation+"},
    {216, u"Deviation-"},
    // Security event messages; 225 stands for any number without a message.
    {225, u"Unknow message"},
    {226, u"LogOn"},
    {227, u"LogOff"},
    {228, u"User blocked:"},
    {229, u"User unblocked:"},
    {230, u"Security Settings changed"},
    {231, u"Password changed [User: %s]"},
    {232, u"Password expired [User: %s]"},
    {233, u"User created:"},
    {234, u"User removed:"},
    {235, u"Invalid attempt to log:"},
    {241, u"Database"},
    {251, u"Cannot save events. Please execute 'Verify Application'."},
};

// Compares each entry with the one before it, starting at index 1 so that i - 1 stays inside the
// array. It is constexpr because the static_assert below evaluates it.
constexpr bool sorted_by_number() {
    for (size_t i = 1; i < std::size(resource_strings); ++i) {
        // Equal numbers fail as well as descending ones: with two entries of 212, the search would
        // stop at the first and the second could never be found.
        if (resource_strings[i - 1].number >= resource_strings[i].number)
            return false;
    }
    return true;
}
static_assert(sorted_by_number(), "the string table is sorted by number, without repeats");

} // namespace

std::u16string_view ResourceString(int number) {
    // Finds the first entry whose number is not less than the wanted one. That is not yet a match:
    // 163 lands on entry 173, and 252 lands on the end of the array.
    const auto* found = std::lower_bound(
        std::begin(resource_strings), std::end(resource_strings), number,
        [](const CResourceString& entry, int wanted) { return entry.number < wanted; });
    // The end test must come first, since the end iterator may not be dereferenced. The second
    // test turns away neighbours, so 163 gives an empty view and not "Sunday". That view has a
    // null data pointer, so test it for empty before using it as a C string.
    if (found == std::end(resource_strings) || found->number != number)
        return {};
    return found->text;
}
