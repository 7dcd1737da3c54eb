// Tests of the trend group table: growing and setting slots, finding trended tags,
// the bad-quality substitution of the readers, the column types, records that stay put
// while the table changes, and the handles a group takes over and gives back.
#include "exports/mt.h"
#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/module_table.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;

// Global because the close function is registered as a plain function pointer and has no other
// place to keep its record. SetUp empties it for each test.
std::vector<void*> closed_handles;
void record_close(void* handle) {
    closed_handles.push_back(handle);
}

bool was_closed(void* handle) {
    // Exactly one close counts: a handle closed twice fails just like one never closed.
    return std::count(closed_handles.begin(), closed_handles.end(), handle) == 1;
}

// The tag reference and value type are left unset, as TRSetGroup works them out from the name.
// REAL gets the column name C_REAL.
CTrendTagInfo trend_tag(std::u16string_view name, int column) {
    CTrendTagInfo tag;
    tag.group_index = 0;
    tag.tag_name = name;
    tag.column_name = std::u16string(u"C_") + std::u16string(name);
    tag.column_number = column;
    return tag;
}

// A group of the given tags, its substitute expression `expression`.
CTrendGroup trend_group(std::initializer_list<std::u16string_view> names, int mode = 0,
                        std::u16string_view expression = u"2") {
    CTrendGroup group;
    group.storage_kind = 1;
    group.BadQualityMode = mode;
    // Column numbers stored in the tags start at 1, while the read functions count columns from 0:
    // for REAL and INT the numbers are 1 and 2, but INT is read as column 1.
    int column = 1;
    for (std::u16string_view name : names)
        group.tags.push_back(trend_tag(name, column++));
    // A string_view need not end in a null, so the text is copied before its pointer is handed on.
    const std::u16string text(expression);
    int force = 0;
    // The compiled form goes straight into the group's own buffer, with the buffer's size as the
    // limit, so it travels with the group when the table copies it.
    MTCompile(text.c_str(), group.substitute_expression, sizeof group.substitute_expression, 1,
              &force);
    return group;
}

int set_group(int index, const CTrendGroup& group) {
    // Callers often pass a temporary group that is gone when the call's statement ends, so the
    // table must keep its own copy and no pointer into this one.
    return TRSetGroup(index, &group);
}

CVar var_of(std::u16string_view name, int field = 0) {
    const std::u16string text(name);
    CVar var{};
    DBGetVarExt(&var, text.c_str(), nullptr);
    // Field 0 is the tag's value; SetUp uses 11 for its Min and 12 for its Max.
    var.field = static_cast<uint8_t>(field);
    return var;
}

// Tags of each type in trend group 1 (REAL and INT with Min 5 and Max 50), a tag trended
// in group 3, an untrended one, and an array whose element 2 is trended in group 1.
class TrendGroupsTest : public ::testing::Test {
protected:
    // The order matters: the close function is registered before Renew, which may close handles,
    // and the list is cleared after Renew so that those closes are not counted in the test.
    // Variables can be looked up only once the database file is written and opened.
    void SetUp() override {
        platform::register_module(u"HalvetADO.dll",
                                  {{"HvADOClose", 0, platform::to_entry_point(&record_close)}});
        GetVoxtaneApp().m_history.Renew();
        closed_handles.clear();
        // The fourth part of a tag's line is its type: 0 FLAG, 1 INT, 2 REAL, 3 TEXT, the numbers
        // GetColumnType gives back. The line in angle brackets makes an element trended, and its
        // fourth part is the trend group, counted from 1, so group 1 is table index 0.
        tags.write_database_file("tagl.txt", {u"Application tags",
                                              u"0|REAL|0|2|-|Real",
                                              u"<[0]>|1|1|1|0|",
                                              u"#I",
                                              u"#1|INT|0|1|-|Integer",
                                              u"<[0]>|1|1|1|0|",
                                              u"#I",
                                              u"#2|TEXT|0|3|-|Text",
                                              u"<[0]>|1|1|1|0|",
                                              u"#I",
                                              u"#3|FLAG|0|0|-|Boolean",
                                              u"<[0]>|1|1|1|0|",
                                              u"#I",
                                              u"#4|lower|0|2|-|Stored in lower case",
                                              u"<[0]>|1|1|1|0|",
                                              u"#I",
                                              u"#5|FAR|0|2|-|Group 3",
                                              u"<[0]>|1|1|3|0|",
                                              u"#I",
                                              u"#6|PLAIN|0|2|-|Not trended",
                                              u"#7|ARR|4|2|-|Array",
                                              u"<[2]>|1|1|1|0|",
                                              u"#I"});
        ASSERT_EQ(DBOpen(), 1);
        real = var_of(u"REAL");
        integer = var_of(u"INT");
        real_max = var_of(u"REAL", 12);
        real_min = var_of(u"REAL", 11);
        int_max = var_of(u"INT", 12);
        int_min = var_of(u"INT", 11);
        // Min and Max differ from the values 7.5 and 7, so the test of the modes can tell which of
        // them a result was built from.
        VXWriteDouble(&real_max, 50.0, 0);
        VXWriteDouble(&real_min, 5.0, 0);
        VXWriteDouble(&int_max, 50.0, 0);
        VXWriteDouble(&int_min, 5.0, 0);
        VXWriteDouble(&real, 7.5, 0);
        VXWriteInt(&integer, 7, 0);
    }
    // Empties the group table, which is shared by the whole program, so that no group reaches the
    // next test.
    void TearDown() override { GetVoxtaneApp().m_history.Renew(); }

    TagDatabaseFixture tags;
    CVar real{};
    CVar integer{};
    CVar real_max{};
    CVar real_min{};
    CVar int_max{};
    CVar int_min{};
};

TEST_F(TrendGroupsTest, SettingIndexFiveOnAnEmptyTableMakesSixSlotsFiveOfThemEmpty) {
    ASSERT_EQ(TRGetGroupCount(), 0);
    EXPECT_EQ(set_group(5, trend_group({u"REAL", u"INT"})), 1);
    EXPECT_EQ(TRGetGroupCount(), 6);
    for (int index = 0; index < 5; ++index) {
        // An empty slot inside the table answers 0, unlike an index outside it, which answers -1.
        EXPECT_EQ(TRGetGroupFormat(index), 0) << index;
        EXPECT_EQ(TRGetGroupBodyCount(index), 0) << index;
    }
    EXPECT_EQ(TRGetGroupFormat(5), 1);
    EXPECT_EQ(TRGetGroupBodyCount(5), 2);
    // Setting a lower slot again keeps the table's size.
    EXPECT_EQ(set_group(1, trend_group({u"REAL"})), 1);
    // Still 6: the size follows the highest index ever set, not the last one.
    EXPECT_EQ(TRGetGroupCount(), 6);
}

TEST_F(TrendGroupsTest, IndexesOutsideTheTableGiveTheirFailureValues) {
    const CTrendGroup group = trend_group({u"REAL"});
    EXPECT_EQ(TRSetGroup(-1, &group), 0);
    EXPECT_EQ(TRSetGroup(0, nullptr), 0);
    // Neither refused call may have grown the table.
    EXPECT_EQ(TRGetGroupCount(), 0);
    ASSERT_EQ(TRSetGroup(0, &group), 1);
    struct Case {
        int index;
        int column;
    };
    // The table has one slot with one column, so index 1 is the first one past the end for both,
    // and -1 is just before the start.
    for (const Case c : {Case{-1, 0}, Case{1, 0}, Case{0, -1}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.index << ", " << c.column);
        EXPECT_EQ(TRReadDouble(c.index, c.column, -1), 0.0);
        EXPECT_EQ(TRReadInt(c.index, c.column, -1), 0);
        // Filled beforehand, so a reader that returned the buffer untouched would give "old" and
        // fail.
        char16_t buffer[8] = u"old";
        EXPECT_EQ(std::u16string(TRReadString(c.index, c.column, buffer, 8, 0)), u"");
    }
    EXPECT_EQ(TRGetGroupFormat(-1), -1);
    EXPECT_EQ(TRGetGroupBodyCount(1), -1);
    // Slot and column are valid here, so the empty text comes from the missing buffer alone; the
    // same read with a buffer gives 7.5.
    EXPECT_EQ(std::u16string(TRReadString(0, 0, nullptr, 8, 0)), u"");
    char16_t buffer[8] = {};
    EXPECT_EQ(std::u16string(TRReadString(0, 0, buffer, 8, 0)), u"7.5");
}

TEST_F(TrendGroupsTest, TagInfoIsFoundOnlyForATrendedTagStoredInUpperCaseInItsGroup) {
    // All the names are put in the group, even those that must not be found, so a null below comes
    // from the lookup's own conditions and not from a tag missing in the group. FAR belongs to
    // group 3, index 2, and this table ends at index 0.
    ASSERT_EQ(set_group(0, trend_group({u"REAL", u"INT", u"lower", u"FAR", u"PLAIN", u"ARR[2]"})),
              1);
    struct Case {
        const char16_t* name;
        const char16_t* column; // null: not found
    };
    const Case cases[] = {
        {u"REAL", u"C_REAL"},     {u"Real", u"C_REAL"}, // the name given is turned to upper case
        {u"ARR[2]", u"C_ARR[2]"},                       // an array's trended element
        {u"lower", nullptr},                            // its stored name is not in upper case
        {u"FAR", nullptr},                              // trended in group 3, beyond the table
        {u"PLAIN", nullptr},                            // not trended
        {u"ARR[1]", nullptr},                           // an element that is not trended
        {u"MISSING", nullptr},    {u"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        const CTrendTagInfo* info = TRGetTagInfo(c.name);
        if (c.column == nullptr) {
            EXPECT_EQ(info, nullptr);
        } else {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->column_name, c.column);
        }
    }
    EXPECT_EQ(TRGetTagInfo(nullptr), nullptr);
}

TEST_F(TrendGroupsTest, CopyingResolvesEachTagAgainAndKeepsTheCallersFields) {
    CTrendGroup group = trend_group({u"INT", u"TEXT"});
    group.tags[0].tag_reference = CVar{999, 0, 0, 0, 0, 0}; // the host's is not taken
    // Wrong on purpose: INT is of type 1, so finding 1 after the copy shows that the type is taken
    // from the tag and not from the caller.
    group.tags[0].value_type = 3;
    group.tags[0].last_value = 4.25;
    group.tags[1].third_text = u"kept";
    group.first_text = u"first";
    group.batch_name = u"LOT7";
    group.reserved[0] = 9;
    ASSERT_EQ(TRSetGroup(0, &group), 1);
    const CTrendTagInfo* info = TRGetTagInfo(u"INT");
    ASSERT_NE(info, nullptr);
    // Tags are resolved by name, so the 999 put in above must be gone.
    EXPECT_EQ(info->tag_reference.tag, integer.tag);
    EXPECT_EQ(info->value_type, 1);
    EXPECT_EQ(info->last_value, 4.25);
    EXPECT_EQ(info->column_number, 1);
    const CTrendTagInfo* text = TRGetTagInfo(u"TEXT");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->third_text, u"kept");
    EXPECT_EQ(text->value_type, 3);
    // Reads the stored group directly, to compare the copied fields with the caller's.
    const CTrendGroup& stored = HistoryRuntime().m_trendGroups.TrendGroupAt(0)->Group();
    EXPECT_EQ(stored.first_text, u"first");
    EXPECT_EQ(stored.batch_name, u"LOT7");
    EXPECT_EQ(stored.reserved[0], 0) << "the integers after the tags are not copied";
}

// Each mode with expression "2" on REAL (7.5, Min 5, Max 50) and INT (7, the same).
TEST_F(TrendGroupsTest, EachModeSubstitutesOnlyValuesOfQualityZero) {
    struct Case {
        int mode;
        int quality;
        double real;
        int integer;
    };
    // With the expression at 2, mode 0 adds it to the value (7.5 + 2 = 9.5), mode 1 adds it to Max
    // (50 + 2 = 52), mode 2 takes it from Min (5 - 2 = 3) and mode 3 gives it alone. Mode 4 gives
    // the marker -1.5e40, which no int can hold, so the integer read stays at 7. Mode 7 acts like
    // mode 0. Any quality other than 0 leaves 7.5 and 7 as they are.
    const Case cases[] = {
        {0, 0, 9.5, 9}, {1, 0, 52.0, 52}, {2, 0, 3.0, 3},   {3, 0, 2.0, 2},  {4, 0, -1.5e40, 7},
        {7, 0, 9.5, 9}, {1, 64, 7.5, 7},  {3, 128, 7.5, 7}, {4, 64, 7.5, 7}, {2, 192, 7.5, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", quality " << c.quality);
        // The mode is part of the group, so the slot is set again for each case.
        ASSERT_EQ(set_group(0, trend_group({u"REAL", u"INT"}, c.mode, u"2")), 1);
        VXSetQuality(&real, c.quality, 0);
        VXSetQuality(&integer, c.quality, 0);
        EXPECT_EQ(TRReadDouble(0, 0, -1), c.real);
        EXPECT_EQ(TRReadInt(0, 1, -1), c.integer);
    }
}

TEST_F(TrendGroupsTest, ModeFourMakesEveryColumnButTextReal) {
    for (const int mode : {0, 4}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(set_group(0, trend_group({u"FLAG", u"INT", u"REAL", u"TEXT"}, mode)), 1);
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(0);
        ASSERT_NE(slot, nullptr);
        const std::vector<int> own = {0, 1, 2, 3};
        // The marker of mode 4 fits neither a boolean nor an integer column, so those become real
        // (2); text stays 3.
        const std::vector<int> marked = {2, 2, 2, 3};
        std::vector<int> types;
        for (int column = 0; column < 4; ++column)
            types.push_back(slot->GetColumnType(column));
        EXPECT_EQ(types, mode == 4 ? marked : own);
    }
}

TEST_F(TrendGroupsTest, TagRecordsStayPutWhileTheTableGrowsAndTheirGroupIsSetAgain) {
    ASSERT_EQ(set_group(0, trend_group({u"REAL", u"INT"})), 1);
    // This points at the table's own record, not at a copy, and is kept through all the changes
    // below.
    const CTrendTagInfo* info = TRGetTagInfo(u"INT");
    ASSERT_NE(info, nullptr);
    const CTrendGroup big = trend_group({u"REAL", u"INT", u"TEXT", u"FLAG", u"ARR[2]"});
    // Grows the table from 1 slot to 64, enough that slots stored by value in one growing block
    // would have been moved.
    for (int index = 1; index < 64; ++index)
        ASSERT_EQ(TRSetGroup(index, &big), 1);
    // Fewer tags, then more: the record of column 1 is the same one throughout.
    ASSERT_EQ(set_group(0, trend_group({u"REAL"})), 1);
    // Column 1 is out of use now, so the lookup must miss it although its record still exists.
    EXPECT_EQ(TRGetTagInfo(u"INT"), nullptr);
    ASSERT_EQ(TRSetGroup(0, &big), 1);
    // The addresses are compared: an equal record at a new place would leave callers with a dead
    // pointer.
    EXPECT_EQ(TRGetTagInfo(u"INT"), info);
    EXPECT_EQ(info->tag_name, u"INT");
    EXPECT_EQ(info->tag_reference.tag, integer.tag);
}

TEST_F(TrendGroupsTest, ASetGroupClosesTheHandlesItReplacesAndShutDownClosesTheRest) {
    // Only the addresses matter; they serve as five distinct handles that nothing opens.
    int tables[5] = {};
    CTrendGroup group = trend_group({u"REAL"});
    group.read_handle = &tables[0];
    group.write_handle = &tables[1];
    group.batch_handle = &tables[2];
    ASSERT_EQ(TRSetGroup(0, &group), 1);
    // The slot held no handles before, so there was nothing to replace.
    EXPECT_TRUE(closed_handles.empty());
    // The same read handle stays open; the new write handle replaces the old one.
    group.write_handle = &tables[3];
    // A null handle also replaces: the old batch handle must be closed although no new one comes
    // in.
    group.batch_handle = nullptr;
    ASSERT_EQ(TRSetGroup(0, &group), 1);
    // Compares the order as well, the write handle before the batch handle. &tables[0] is absent
    // because the new group carries the same read handle.
    EXPECT_EQ(closed_handles, (std::vector<void*>{&tables[1], &tables[2]}));
    // Cleared so that the checks below see only what Renew closes.
    closed_handles.clear();
    GetVoxtaneApp().m_history.Renew();
    EXPECT_TRUE(was_closed(&tables[0]));
    EXPECT_TRUE(was_closed(&tables[3]));
    // Two closes in all, so the handles already closed by the second TRSetGroup are not closed
    // again.
    EXPECT_EQ(closed_handles.size(), 2u);
}

} // namespace

namespace {

// One thread re-sets group 0 with fewer and more tags and grows the table while others
// look its tags up, read the records they got and read the group's values: a record or
// slot that moved or went would be read after it was freed.
using TrendGroupThreads = TrendGroupsTest;

TEST_F(TrendGroupThreads, ReSettingAndGrowingGroupsWhileOthersReadThem) {
    // INT is column 0 here but column 1 in the big group, so re-setting changes both which columns
    // exist and which tag a record describes.
    const CTrendGroup small = trend_group({u"INT"}, 3);
    const CTrendGroup big = trend_group({u"REAL", u"INT", u"TEXT", u"FLAG", u"ARR[2]"}, 0);
    ASSERT_EQ(TRSetGroup(0, &big), 1);
    // With quality 0 the reads go through the substitution too, whose mode and expression change
    // with the group.
    VXSetQuality(&real, 0, 0);
    constexpr int rounds = 400;
    std::atomic<int> found{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int round = 0; round < rounds; ++round) {
            TRSetGroup(0, round % 2 == 0 ? &small : &big);
            // Sets a new slot every eight rounds: rounds 0 to 7 use index 1, and round 399 uses
            // index 50.
            TRSetGroup(1 + round / 8, &big);
        }
        TRSetGroup(0, &big);
    });
    for (int reader = 0; reader < 3; ++reader) {
        threads.emplace_back([&] {
            for (int round = 0; round < rounds; ++round) {
                if (const CTrendTagInfo* info = TRGetTagInfo(u"INT")) {
                    // The record stays at its address, but the other thread may be rewriting its
                    // name, so the name is read under RuntimeLock.
                    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
                    // Both names are right: a record got as column 0 of the small group says INT,
                    // and says REAL once the big group is back.
                    if (info->tag_name == u"INT" || info->tag_name == u"REAL")
                        found.fetch_add(1);
                }
                // Columns 1 to 4 exist only while the big group is set; at other times the read
                // takes the path for a missing column.
                const double value = TRReadDouble(0, round % 5, -1);
                // False only for NaN. The value itself cannot be foretold, as it depends on which
                // group is in place.
                EXPECT_TRUE(value == value);
                TRReadInt(0, round % 2, -1);
                // Goes up to index 59 while the table ends at 50, so indexes past the end are
                // asked for as well.
                TRGetGroupBodyCount(round % 60);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Without this the test would pass even if no reader ever got a record.
    EXPECT_GT(found.load(), 0);
    EXPECT_NE(TRGetTagInfo(u"INT"), nullptr);
    // The highest index set is 1 + 399 / 8 = 50, which makes 51 slots.
    EXPECT_EQ(TRGetGroupCount(), 1 + (rounds - 1) / 8 + 1);
}

} // namespace
