// Tests of display units (per-tag and shared entries, the table's listing, tags keeping
// their entries over a close and an open) and of the decimal-points table with its
// formatting.
#include "tests/tags/reference_sample.h"

#include "tags/unit_table.h"

namespace {

using test_support::ReferenceSample;
using test_support::TagDatabaseFixture;
using test_support::to_utf8;

// Level and Idx get the same settings unit, so one shared entry has to reach both, while Label is
// left without it as the counterexample. The unit is set on the settings directly, so no entry of
// the unit table exists when a test begins.
class DisplayUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sample.opened, 1);
        ReferenceSample::header(u"Level")->settings.SetUnit(u"kg");
        ReferenceSample::header(u"Idx")->settings.SetUnit(u"kg");
    }
    static CUnitInfo unit_of(const char16_t* text) {
        CUnitInfo info{};
        const CVar var = ReferenceSample::var(text);
        VXGetVarDisplayUnitInfo(&var, &info);
        return info;
    }
    static void set_unit_of(const char16_t* text, const CUnitInfo& info) {
        const CVar var = ReferenceSample::var(text);
        VXSetVarDisplayUnitInfo(&var, &info);
    }
    ReferenceSample sample;
};

TEST_F(DisplayUnitTest, WithoutAnEntryATagShowsItsSettingsUnit) {
    const CUnitInfo info = unit_of(u"Level");
    EXPECT_EQ(std::u16string(info.unit), u"kg");
    EXPECT_EQ(info.divisor, 1.0);
    EXPECT_EQ(info.addend, 0.0);
    const CVar missing{};
    // The record is filled with other values first, so that the comparison with the default shows
    // that the failing call overwrites it.
    CUnitInfo out = MakeUnitInfo(u"x", 3, 4);
    EXPECT_EQ(VXGetVarDisplayUnitInfo(&missing, &out), 0);
    EXPECT_TRUE(UnitInfoEquals(out, DefaultUnitInfo()));
    EXPECT_EQ(VXGetVarDisplayUnitInfo(nullptr, &out), 0);
}

TEST_F(DisplayUnitTest, SharedEntryReachesEveryTagOfTheUnitAndAPrivateOneOnlyItsTag) {
    const CUnitInfo tons = MakeUnitInfo(u"t", 1000, 0);
    // The entry is set as "KG" while the tags have "kg": units are matched without regard to case.
    VXSetDisplayUnitInfo(u"KG", &tons);
    // The pointers are compared, not the contents: both tags must refer to one record of the table
    // rather than to equal copies.
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit,
              ReferenceSample::header(u"Idx")->display_unit);
    EXPECT_NE(ReferenceSample::header(u"Level")->display_unit, nullptr);
    EXPECT_EQ(ReferenceSample::header(u"Label")->display_unit, nullptr);

    const CUnitInfo grams = MakeUnitInfo(u"g", 0.001, 0);
    // A private entry takes the place of the shared one for Level only. Idx goes on showing tons,
    // and the table now holds two entries.
    set_unit_of(u"Level", grams);
    EXPECT_EQ(std::u16string(unit_of(u"Level").unit), u"g");
    EXPECT_EQ(std::u16string(unit_of(u"Idx").unit), u"t");
    EXPECT_EQ(VXGetSizeOfDisplayUnitTable(), 2);

    char16_t name[64] = {};
    CUnitInfo listed{};
    std::vector<std::u16string> names;
    // The table is walked by index until the call returns something other than 1, which marks the
    // end of the listing.
    for (int n = 0; VXGetInfoOfDisplayInfoTable(n, name, 64, &listed) == 1; ++n)
        names.emplace_back(name);
    // The private key names the element by its tag number (member 0 of a plain tag).
    const std::string number = std::to_string(ReferenceSample::tag(u"Level") * 8192);
    const std::u16string private_key = u"G\tTAG:" + std::u16string(number.begin(), number.end());
    // Names are listed in upper case and in order, so the private key beginning with "G" comes
    // before "KG".
    EXPECT_EQ(names, (std::vector<std::u16string>{private_key, u"KG"}));
    EXPECT_EQ(VXGetInfoOfDisplayInfoTable(2, name, 64, &listed), 0);
    // The size counts the terminating null, so a buffer of 3 receives two characters of the key. A
    // cut name still counts as success.
    EXPECT_EQ(VXGetInfoOfDisplayInfoTable(0, name, 3, &listed), 1);
    EXPECT_EQ(std::u16string(name), u"G\t");
}

TEST_F(DisplayUnitTest, SettingATagToItsDefaultOrToTheSharedRecordReusesThem) {
    const CUnitInfo tons = MakeUnitInfo(u"t", 1000, 0);
    // Blanks around the unit are ignored, so this reaches the tags with "kg".
    VXSetDisplayUnitInfo(u" kg ", &tons);
    // Unit, divisor 1 and addend 0 equal what Level shows by its own settings, apart from case.
    // The tag therefore goes back to having no entry, though a shared one exists for its unit.
    set_unit_of(u"Level", MakeUnitInfo(u"KG", 1, 0));
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit, nullptr);
    EXPECT_EQ(std::u16string(unit_of(u"Level").unit), u"kg");
    // The record equals the shared entry, again apart from case, so Level is pointed at that entry
    // instead of getting a private copy.
    set_unit_of(u"Level", MakeUnitInfo(u"T", 1000, 0));
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit,
              ReferenceSample::header(u"Idx")->display_unit);
    // An empty unit means the default whatever the numbers are. The size of 1 below shows that
    // none of the three settings left a private entry behind.
    set_unit_of(u"Level", MakeUnitInfo(u"", 5, 5));
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit, nullptr);
    EXPECT_EQ(VXGetSizeOfDisplayUnitTable(), 1);

    CUnitInfo found{};
    EXPECT_EQ(VXGetDisplayUnitInfo(u"  kg\t", &found), 1);
    EXPECT_TRUE(UnitInfoEquals(found, tons));
    EXPECT_EQ(VXGetDisplayUnitInfo(u"lb", &found), 0);
    // A null record and a name made only of blanks are both ignored, so the count stays at 1.
    VXSetDisplayUnitInfo(u"kg", nullptr);
    VXSetDisplayUnitInfo(u"   ", &tons);
    EXPECT_EQ(VXGetSizeOfDisplayUnitTable(), 1);
    // An empty unit text resets the entry and detaches the tags.
    const CUnitInfo none = DefaultUnitInfo();
    VXSetDisplayUnitInfo(u"kg", &none);
    EXPECT_EQ(ReferenceSample::header(u"Idx")->display_unit, nullptr);
}

// The listing of the display-unit table: each entry's name and record.
std::vector<std::pair<std::u16string, CUnitInfo>> unit_table_listing() {
    std::vector<std::pair<std::u16string, CUnitInfo>> listing;
    char16_t name[64] = {};
    CUnitInfo info{};
    for (int n = 0; VXGetInfoOfDisplayInfoTable(n, name, 64, &info) == 1; ++n)
        listing.emplace_back(name, info);
    return listing;
}

// Builds the name under which the table keeps a private entry: the unit, a tab, "TAG:" and tag *
// 8192 + member. Tag 2 with member 1, for example, gives 16385. The unit must be passed in upper
// case, as the table keeps it.
std::u16string private_key(std::u16string_view unit, int tag, int member) {
    const std::string number = std::to_string(tag * 8192 + member);
    return std::u16string(unit) + u"\tTAG:" + std::u16string(number.begin(), number.end());
}

// The table lives as long as the runtime; after a close and an open the tags point at
// the entries the table lists for them, by the same rules as a new setting.
class DisplayUnitReopenTest : public ::testing::Test {
protected:
    // Writes a new tag file with M1 and the given names, then opens the database. Each name gets
    // "kg" as its settings unit, so the shared entry applies to it unless a test sets something
    // else. The database must be closed before a second call.
    void open(std::initializer_list<std::u16string_view> tags) {
        // Each tag line after the first starts with "#" to end the blocks before it.
        std::vector<std::u16string> lines = {u"Application tags", u"0|M1|0|4|Motor|Motor"};
        for (std::u16string_view name : tags) {
            lines.push_back(u"#|" + std::u16string(name) + u"|0|2|-|");
            lines.emplace_back(u"<[0]>|1|0|0|0|0|0|0|100|kg|0||");
            lines.emplace_back(u"#A");
        }
        std::u16string text;
        for (const std::u16string& line : lines)
            text += line + u"\r\n";
        fixture.write_database_file("tagl.txt", text);
        ASSERT_EQ(DBOpen(), 1);
    }
    // Besides returning the record it expects the call to succeed, so a tag lost by the reopen
    // fails here with its name.
    static CUnitInfo unit_of(const char16_t* text) {
        CUnitInfo info{};
        const CVar var = ReferenceSample::var(text);
        EXPECT_EQ(VXGetVarDisplayUnitInfo(&var, &info), 1) << to_utf8(text);
        return info;
    }
    static void set_unit_of(const char16_t* text, const CUnitInfo& info) {
        const CVar var = ReferenceSample::var(text);
        VXSetVarDisplayUnitInfo(&var, &info);
    }
    static void expect_unit(const char16_t* text, const CUnitInfo& expected) {
        EXPECT_TRUE(UnitInfoEquals(unit_of(text), expected))
            << to_utf8(text) << " shows " << to_utf8(unit_of(text).unit);
    }

    TagDatabaseFixture fixture;
    const CUnitInfo grams = MakeUnitInfo(u"g", 0.001, 0);
    const CUnitInfo tons = MakeUnitInfo(u"t", 1000, 0);
    const CUnitInfo turns = MakeUnitInfo(u"rps", 60, 0);
    const CUnitInfo kilograms = MakeUnitInfo(u"kg", 1, 0);

    void SetUp() override {
        // The class file has to be there before the open, since M1 is a tag of the class Motor and
        // its members come from this file.
        fixture.write_database_file(
            "class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed", u"Running|x|0|Running"});
        open({u"Level", u"Weight", u"Cleared"});
        // The shared entry is set first and reaches the three plain tags. Then Level and M1.Speed
        // get private entries, and Cleared is set to its own default, which takes it off the
        // shared entry.
        VXSetDisplayUnitInfo(u"kg", &tons);
        set_unit_of(u"Level", grams);
        set_unit_of(u"M1.Speed", turns);
        set_unit_of(u"Cleared", kilograms);
    }
};

TEST_F(DisplayUnitReopenTest, TagsShowAfterAReopenWhatTheTableListsForThem) {
    const auto listing = unit_table_listing();
    // The three entries are the shared "KG" and the private ones of Level and M1.Speed. Clearing a
    // tag adds none.
    ASSERT_EQ(listing.size(), 3u);
    // The numbers are needed for the private keys, so they are read while the database is open.
    const int level = TagDatabaseFixture::tag(u"Level");
    const int motor = TagDatabaseFixture::tag(u"M1");
    DBClose(0);
    ASSERT_EQ(DBOpen(), 1);

    expect_unit(u"Level", grams);
    expect_unit(u"Weight", tons);
    // Cleared still shows its settings unit although "KG" holds tons, so the clearing has to
    // outlast the close.
    expect_unit(u"Cleared", kilograms);
    expect_unit(u"M1.Speed", turns);
    expect_unit(u"M1.Running", DefaultUnitInfo());
    // The headers are made anew by the open. Comparing pointers with what Find returns shows that
    // they refer to the records in the table itself.
    EXPECT_EQ(ReferenceSample::header(u"Weight")->display_unit, TagsRuntime().m_units.Find(u"KG"));
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit,
              TagsRuntime().m_units.Find(private_key(u"G", level, 0)));
    // Speed is member 1 of M1, so its key ends in the tag number * 8192 + 1.
    EXPECT_EQ(ReferenceSample::header(u"M1")->Member(1)->display_unit,
              TagsRuntime().m_units.Find(private_key(u"RPS", motor, 1)));
    const auto again = unit_table_listing();
    ASSERT_EQ(again.size(), listing.size()) << "no entry is added by a reopen";
    for (size_t n = 0; n < listing.size(); ++n) {
        EXPECT_EQ(again[n].first, listing[n].first);
        EXPECT_TRUE(UnitInfoEquals(again[n].second, listing[n].second));
    }
}

TEST_F(DisplayUnitReopenTest, ChangesWhileClosedAndAFailedOpenAreFollowed) {
    DBClose(0);
    // A shared entry changed while closed reaches its tags at the open.
    const CUnitInfo pounds = MakeUnitInfo(u"lb", 0.4536, 0);
    VXSetDisplayUnitInfo(u"KG", &pounds);
    // Without its tag file the open fails and returns 0. The table of units must come through this
    // unharmed, as the next open relies on it.
    std::filesystem::remove(fixture.product.application_subfolder("database") / "tagl.txt");
    EXPECT_EQ(DBOpen(), 0);
    // The tags come back in another order and without Cleared. Weight must follow the shared entry
    // as changed in the meantime, and Level must keep its private one.
    open({u"Weight", u"Level"});
    expect_unit(u"Weight", pounds);
    expect_unit(u"Level", grams);
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit,
              TagsRuntime().m_units.Find(private_key(u"G", TagDatabaseFixture::tag(u"Level"), 0)))
        << "a tag of another number gets the private entry of its number";
    // A tag cleared to its default before the close stays cleared.
    set_unit_of(u"Level", DefaultUnitInfo());
    DBClose(0);
    open({u"Level"});
    expect_unit(u"Level", kilograms);
    EXPECT_EQ(ReferenceSample::header(u"Level")->display_unit, nullptr);
}

class DecimalPointsTest : public ::testing::Test {
protected:
    // The decimal-points table is reset before and after each test, so thresholds set by one test
    // do not reach another.
    void SetUp() override { VXResetNumberOfDecimalPoints(); }
    void TearDown() override { VXResetNumberOfDecimalPoints(); }
    // Formats with the given fallback for values that no threshold covers, and expects success
    // each time. The size must not exceed the 64 characters of the local buffer.
    static std::string format(double value, int fallback = -1, int size = 64) {
        char16_t text[64] = {};
        EXPECT_EQ(VXFormatValueUsingDecimalPoints(value, text, size, fallback), 1);
        return to_utf8(text);
    }
    ReferenceSample sample;
};

TEST_F(DecimalPointsTest, PositiveThresholdsAreMirroredAndListedInOrder) {
    // With an empty table a value gets 6 decimals.
    EXPECT_EQ(VXGetNumberOfDecimalPoints(5), 6);
    EXPECT_EQ(VXSetNumberOfDecimalPoints(100, 1), 1);
    // The positive threshold 100 is entered as -100 too, hence two entries, and the listing starts
    // with the lowest.
    EXPECT_EQ(VXGetSizeOfDecimalPointsTable(), 2);
    double threshold = 0;
    int decimals = 0;
    EXPECT_EQ(VXGetInfoOfDecimalPointsTable(0, &threshold, &decimals), 1);
    EXPECT_EQ(threshold, -100.0);
    EXPECT_EQ(decimals, 1);
    EXPECT_EQ(VXGetInfoOfDecimalPointsTable(2, &threshold, nullptr), 0);
    // A negative threshold is not mirrored, so this adds one entry only.
    EXPECT_EQ(VXSetNumberOfDecimalPoints(-5, 3), 1);
    EXPECT_EQ(VXGetSizeOfDecimalPointsTable(), 3);
    // Decimals of -1 remove a threshold together with its mirror, which leaves -5 alone. Removing
    // it once more finds nothing and returns 0.
    EXPECT_EQ(VXSetNumberOfDecimalPoints(100, -1), 1);
    EXPECT_EQ(VXGetSizeOfDecimalPointsTable(), 1);
    EXPECT_EQ(VXSetNumberOfDecimalPoints(100, -1), 0);
    EXPECT_EQ(VXGetInfoOfDecimalPointsTable(0, &threshold, &decimals), 1);
    EXPECT_EQ(threshold, -5.0);
}

TEST_F(DecimalPointsTest, ValuesAreFormattedWithTheDecimalsOfTheirSize) {
    VXSetNumberOfDecimalPoints(10, 2);
    VXSetNumberOfDecimalPoints(100, 1);
    // The thresholds are -100, -10, 10 and 100. 50 lies past 10 and gets 2 decimals, 150 gets 1. 5
    // lies between -10 and 10, so the fallback decides: -1 gives 6 decimals, 0 gives none. 99.996
    // would round to 100.00 with 2 decimals, so it takes the 1 decimal of the threshold 100.
    struct Case {
        double value;
        int fallback;
        const char* text;
    } const cases[] = {
        {150, -1, "150.0"},  {50, -1, "50.00"}, {-50, -1, "-50.00"}, {-150, -1, "-150.0"},
        {5, -1, "5.000000"}, {5, 0, "5"},       {-5, 3, "-5.000"},   {99.996, -1, "100.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.value, c.fallback), c.text) << c.value;
    EXPECT_EQ(VXGetNumberOfDecimalPoints(-150), 1);
    EXPECT_EQ(VXGetNumberOfDecimalPoints(50), 2);
}

TEST_F(DecimalPointsTest, RoundingAcrossAThresholdUsesThatThresholdsDecimals) {
    VXSetNumberOfDecimalPoints(0, 1);
    VXSetNumberOfDecimalPoints(10, 0);
    // With the 1 decimal of threshold 0 the value rounds to 10.0, which reaches threshold 10 and
    // so is shown with no decimals. 9.94 rounds to 9.9 and stays below it.
    EXPECT_EQ(format(9.99), "10");
    EXPECT_EQ(format(9.94), "9.9");
    // Threshold 0 serves negative values as well; the fallback would have given 6 decimals.
    EXPECT_EQ(format(-0.5), "-0.5");
}

TEST_F(DecimalPointsTest, TheTextIsCutToTheBuffer) {
    VXSetNumberOfDecimalPoints(10, 2);
    // The size includes the terminating null: 4 leaves room for "12." and 1 for an empty text.
    // Both still succeed, whereas a null buffer or a size of 0 returns 0.
    EXPECT_EQ(format(12.345, -1, 4), "12.");
    EXPECT_EQ(format(12.345, -1, 1), "");
    char16_t text[4] = {};
    EXPECT_EQ(VXFormatValueUsingDecimalPoints(1, nullptr, 4, 0), 0);
    EXPECT_EQ(VXFormatValueUsingDecimalPoints(1, text, 0, 0), 0);
}

} // namespace
