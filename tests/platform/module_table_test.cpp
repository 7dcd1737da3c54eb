// Tests of the module table: loading registered libraries by file name from any path,
// entry points by name and ordinal, reference counts, hiding and unhiding, and that
// nothing is loaded from the disk.
#include "platform/module_table.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::EntryPoint;
using platform::ModuleHandle;

// The result depends on the argument, so 4 giving 5 shows that the argument passed through the
// converted pointer and back.
int send_mail(int value) {
    return value + 1;
}
int last_status() {
    return 42;
}
// Answers 7 where last_status answers 42, so the result tells which registration an entry point
// came from.
int replacement_status() {
    return 7;
}

// Registers a small library "SendMail" (ordinal 1) and "GetLastStatus" (ordinal 2),
// under a name that no other test uses.
ModuleHandle register_mail_library(std::u16string_view name) {
    // Functions of different signatures are stored as one EntryPoint type. A caller has to convert
    // back with from_entry_point and the exact original signature before calling. Registering
    // takes no reference; only load_module does.
    return platform::register_module(
        name, {{"SendMail", 1, platform::to_entry_point(&send_mail)},
               {"GetLastStatus", 2, platform::to_entry_point(&last_status)}});
}

// Loading looks at the part after the last separator, slash or backslash, and compares it without
// regard to case. The whole name has to match, extension included: "VxPathMail.dll\other.dll" asks
// for other.dll and fails, and so does "VxPathMail".
TEST(ModuleTableTest, LoadsByFileNameFromAnyPath) {
    const ModuleHandle registered = register_mail_library(u"VxPathMail.dll");
    ASSERT_NE(registered, 0u);

    struct Case {
        const char* name;
        std::u16string path;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"bare name", u"VxPathMail.dll", true},
        {"name ignoring case", u"vxpathmail.DLL", true},
        {"Windows path with drive", u"C:\\Product\\Bin\\VxPathMail.dll", true},
        {"POSIX path", u"/opt/product/bin/VXPATHMAIL.DLL", true},
        {"mixed separators", u"bin/sub\\VxPathMail.dll", true},
        {"registered name as a folder", u"VxPathMail.dll\\other.dll", false},
        {"name without extension", u"VxPathMail", false},
        {"longer name", u"VxPathMail.dll2", false},
        {"path ending in a separator", u"C:\\Bin\\", false},
        {"empty", u"", false},
        {"not registered", u"VxNeverRegistered.dll", false},
    };
    for (const Case& c : cases) {
        const ModuleHandle handle = platform::load_module(c.path);
        // A successful load must give the very handle that registration returned, not just a
        // nonzero one.
        EXPECT_EQ(handle, c.loads ? registered : 0u) << c.name;
        // Each successful load adds a reference. Giving it back here is what lets the count after
        // the loop be 0.
        if (handle != 0) {
            EXPECT_TRUE(platform::free_module(handle)) << c.name;
        }
    }
    EXPECT_EQ(platform::module_reference_count(registered), 0);
}

TEST(ModuleTableTest, NothingIsLoadedFromTheDisk) {
    // A file really exists under this name, yet neither its full path nor its bare name loads,
    // because only registered names count.
    test_support::TemporaryFolder folder;
    test_support::write_bytes(folder / "VxOnDisk.dll", "not a library");
    EXPECT_EQ(platform::load_module(test_support::path_text(folder / "VxOnDisk.dll")), 0u);
    EXPECT_EQ(platform::load_module(u"VxOnDisk.dll"), 0u);
}

TEST(ModuleTableTest, EntryPointsByNameAndOrdinal) {
    register_mail_library(u"VxEntryMail.dll");
    // Registration alone is not enough for the lookups below: a library without references yields
    // no entry points, as the reference count test shows.
    const ModuleHandle module = platform::load_module(u"VxEntryMail.dll");
    ASSERT_NE(module, 0u);

    const EntryPoint by_name = platform::get_entry_point(module, "SendMail");
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(platform::from_entry_point<int(int)>(by_name)(4), 5);
    // Name and ordinal lead to the same entry, so both lookups must return the same pointer.
    EXPECT_EQ(platform::get_entry_point(module, uint16_t{1}), by_name);
    const EntryPoint status = platform::get_entry_point(module, uint16_t{2});
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(platform::from_entry_point<int()>(status)(), 42);

    struct Missing {
        const char* name;
        EntryPoint found;
    };
    // The lookups run while this list is built, when the library is still loaded, so each null
    // comes from the name, ordinal or handle itself. Entry point names are case-sensitive, unlike
    // library names: "sendmail" does not find "SendMail".
    const std::vector<Missing> missing = {
        {"unknown name", platform::get_entry_point(module, "HangUp")},
        {"name in another case", platform::get_entry_point(module, "sendmail")},
        {"empty name", platform::get_entry_point(module, "")},
        {"ordinal 0", platform::get_entry_point(module, uint16_t{0})},
        {"unknown ordinal", platform::get_entry_point(module, uint16_t{3})},
        {"handle of no library", platform::get_entry_point(ModuleHandle{12345}, "SendMail")},
        {"null handle", platform::get_entry_point(ModuleHandle{0}, "SendMail")},
    };
    for (const Missing& m : missing)
        EXPECT_EQ(m.found, nullptr) << m.name;
    platform::free_module(module);
}

TEST(ModuleTableTest, ReferencesAreCountedLikeTheSystems) {
    register_mail_library(u"VxCountMail.dll");
    const ModuleHandle first = platform::load_module(u"VxCountMail.dll");
    // Another path with the same file name adds a reference to the same library, taking the count
    // from 1 to 2.
    const ModuleHandle second = platform::load_module(u"bin\\VxCountMail.dll");
    ASSERT_NE(first, 0u);
    EXPECT_EQ(first, second) << "one library, one handle";
    EXPECT_EQ(platform::module_reference_count(first), 2);

    EXPECT_TRUE(platform::free_module(first));
    EXPECT_EQ(platform::module_reference_count(first), 1);
    EXPECT_NE(platform::get_entry_point(first, "SendMail"), nullptr) << "still loaded";

    // The last free takes the count from 1 to 0. The handle then finds no entry points and cannot
    // be freed again, but the registration stays, so a later load returns the same handle.
    EXPECT_TRUE(platform::free_module(first));
    EXPECT_EQ(platform::get_entry_point(first, "SendMail"), nullptr) << "no reference left";
    EXPECT_FALSE(platform::free_module(first)) << "a free too many";
    EXPECT_FALSE(platform::free_module(ModuleHandle{0}));

    EXPECT_EQ(platform::load_module(u"VxCountMail.dll"), first) << "loaded again";
    EXPECT_TRUE(platform::free_module(first));
}

TEST(ModuleTableTest, HiddenLibraryCannotBeLoadedUntilUnhidden) {
    register_mail_library(u"VxHiddenMail.dll");
    const ModuleHandle loaded = platform::load_module(u"VxHiddenMail.dll");
    ASSERT_NE(loaded, 0u);

    // Hiding matches the library name without regard to case and stops new loads only. The
    // reference already held still finds entry points and can still be freed.
    ASSERT_TRUE(platform::set_module_hidden(u"vxhiddenmail.dll", true));
    EXPECT_EQ(platform::load_module(u"VxHiddenMail.dll"), 0u);
    EXPECT_NE(platform::get_entry_point(loaded, "SendMail"), nullptr)
        << "a handle loaded before keeps working";
    EXPECT_TRUE(platform::free_module(loaded));

    ASSERT_TRUE(platform::set_module_hidden(u"VxHiddenMail.dll", false));
    const ModuleHandle again = platform::load_module(u"VxHiddenMail.dll");
    // The handle is unchanged although the library was hidden and its count had dropped to 0 in
    // between.
    EXPECT_EQ(again, loaded);
    EXPECT_TRUE(platform::free_module(again));

    EXPECT_FALSE(platform::set_module_hidden(u"VxNeverRegistered.dll", true));
}

TEST(ModuleTableTest, HiddenEntryPointIsMissingByNameAndOrdinal) {
    register_mail_library(u"VxHiddenEntry.dll");
    const ModuleHandle module = platform::load_module(u"VxHiddenEntry.dll");
    ASSERT_NE(module, 0u);

    // Hiding applies to the entry, not to the key used to hide it: hiding by name also removes
    // ordinal 1, and the ordinal 2 hidden further down also removes "GetLastStatus".
    ASSERT_TRUE(platform::set_entry_point_hidden(u"VxHiddenEntry.dll", "SendMail", true));
    EXPECT_EQ(platform::get_entry_point(module, "SendMail"), nullptr);
    EXPECT_EQ(platform::get_entry_point(module, uint16_t{1}), nullptr);
    EXPECT_NE(platform::get_entry_point(module, "GetLastStatus"), nullptr) << "others stay";
    ASSERT_TRUE(platform::set_entry_point_hidden(u"VxHiddenEntry.dll", "SendMail", false));
    EXPECT_NE(platform::get_entry_point(module, uint16_t{1}), nullptr);

    ASSERT_TRUE(platform::set_entry_point_hidden(u"VxHiddenEntry.dll", uint16_t{2}, true));
    EXPECT_EQ(platform::get_entry_point(module, "GetLastStatus"), nullptr);
    EXPECT_EQ(platform::get_entry_point(module, uint16_t{2}), nullptr);
    ASSERT_TRUE(platform::set_entry_point_hidden(u"VxHiddenEntry.dll", uint16_t{2}, false));
    EXPECT_NE(platform::get_entry_point(module, "GetLastStatus"), nullptr);

    // Hiding reports false when there is nothing to hide, be it an unknown name, an unknown
    // ordinal or an unregistered library.
    EXPECT_FALSE(platform::set_entry_point_hidden(u"VxHiddenEntry.dll", "HangUp", true));
    EXPECT_FALSE(platform::set_entry_point_hidden(u"VxHiddenEntry.dll", uint16_t{9}, true));
    EXPECT_FALSE(platform::set_entry_point_hidden(u"VxNeverRegistered.dll", "SendMail", true));
    platform::free_module(module);
}

TEST(ModuleTableTest, RegisteringAgainReplacesTheEntryPoints) {
    const ModuleHandle registered = register_mail_library(u"VxReplacedMail.dll");
    const ModuleHandle module = platform::load_module(u"VxReplacedMail.dll");
    ASSERT_EQ(module, registered);
    // The name differs only in case, so this is the same library: it keeps its handle and its one
    // reference. The new list replaces the old one instead of being merged into it, which is why
    // "SendMail" is gone and the status is 7, not 42.
    const ModuleHandle again = platform::register_module(
        u"VXREPLACEDMAIL.DLL",
        {{"GetLastStatus", 2, platform::to_entry_point(&replacement_status)}});
    EXPECT_EQ(again, registered);
    EXPECT_EQ(platform::module_reference_count(module), 1);
    EXPECT_EQ(platform::get_entry_point(module, "SendMail"), nullptr);
    const EntryPoint status = platform::get_entry_point(module, "GetLastStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(platform::from_entry_point<int()>(status)(), 7);
    platform::free_module(module);

    EXPECT_EQ(platform::register_module(u"", {}), 0u) << "a library needs a name";
}

} // namespace
