// Tests of tag integration references: the parts of a reference, the "\u002F" escape,
// the integration library bound on first use (a stand-in registered here, hidden
// otherwise), and the tag fields that read a tag's communication URL as a reference.
#include "tests/tags/tag_database_fixture.h"

#include "exports/vx.h"
#include "platform/module_table.h"
#include "platform/tag_integration_api.h"
#include "tags/tag_integration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;
using test_support::to_utf8;

std::string text(const CPelString<1>& value) {
    return to_utf8(value.GetString());
}

// The stand-in library: one source "Src1" and one device "Dev"; it records what it is
// asked.
class StandInSource final : public CTagIntegrationSource {
public:
    // A number missing from the map gives an empty text, so a test can take a property away by
    // erasing its entry.
    std::u16string Property(int number) override {
        const auto found = properties.find(number);
        return found != properties.end() ? found->second : u"";
    }
    // The value differs from the 4 that the keyword SOURCE parses to and the 3 of OPCUA, so a
    // reference of kind 2 built from either shows that the library's answer was taken.
    int Kind() override { return 2; }
    // The values are texts, as the library hands them out, and the reference turns some into
    // numbers: 7 becomes source_number 77, 20 keeps its sign, 21 becomes 2.5, and "22x" gives 22
    // because the reading stops at the first character that is no digit.
    std::map<int, std::u16string> properties = {
        {3, u"Drv"}, {4, u"Four"}, {5, u"Srv"},  {6, u"Six"},  {7, u"77"},
        {19, u"19"}, {20, u"-20"}, {21, u"2.5"}, {22, u"22x"},
    };
};

class StandInIntegration final : public CTagIntegrationInterface {
public:
    // The name is recorded before the answer is chosen, so refused names show up in devices_asked
    // too.
    int IsDevice(const char16_t* name, int flag) override {
        devices_asked.emplace_back(name);
        return std::u16string_view(name) == u"Dev" && flag == 0 ? 1 : 0;
    }
    // The returned pointer is to the member below and stays owned by this object; the caller must
    // not delete it.
    CTagIntegrationSource* GetSource(const char16_t* name) override {
        sources_asked.emplace_back(name);
        return std::u16string_view(name) == u"Src1" ? &source : nullptr;
    }
    void SetApplicationIniPath(const char16_t* path) override { ini_paths.emplace_back(path); }

    StandInSource source;
    std::vector<std::u16string> devices_asked;
    std::vector<std::u16string> sources_asked;
    std::vector<std::u16string> ini_paths;
};

// One object serves the whole process, so the pointer given out by get_instance, the address
// compared in the tests and the recorded names all belong to the same library.
StandInIntegration& stand_in() {
    static StandInIntegration integration;
    return integration;
}

CTagIntegrationInterface* get_instance() {
    return &stand_in();
}

// Registers the stand-in, shown or hidden; it stays hidden after each test.
void offer_library(bool shown) {
    platform::register_module(
        u"TagIntegrationAPI.dll",
        {{"TagIntegrationGetInstance", 0, platform::to_entry_point(&get_instance)}});
    platform::set_module_hidden(u"TagIntegrationAPI.dll", !shown);
    // Assigning over the object clears what an earlier test recorded but keeps its address, so a
    // pointer already handed out still points to a live object.
    stand_in() = StandInIntegration{};
}

class TagIntegrationTest : public ::testing::Test {
protected:
    // The database fixture is a local of the test body, so it is already destroyed when the
    // library is hidden here.
    void TearDown() override { offer_library(false); }
};

TEST(UnescapeSlashesTest, ReplacesEachEscapeFromLeftToRight) {
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"a\\u002Fb", u"a/b"},
        {u"\\u002F\\u002F", u"//"},
        {u"\\u002\\u002FF", u"\\u002/F"},
        {u"a\\u002fb", u"a\\u002fb"},
    };
    for (const auto& c : cases) {
        CPelString<1> value(c.text);
        EXPECT_EQ(UnescapeSlashes(value), static_cast<int>(std::u16string_view(c.expected).size()))
            << to_utf8(c.text);
        EXPECT_EQ(std::u16string(value.GetString()), c.expected) << to_utf8(c.text);
    }
}

TEST_F(TagIntegrationTest, ReferencesParseIntoTheirParts) {
    offer_library(false);
    TagDatabaseFixture fixture;
    ASSERT_EQ(GetTagIntegrationInstance(), nullptr);
    // "DRIVER/D/" is 9 characters long, and 9 + 1015 = 1024, so the item ends exactly at the limit
    // and "/Beyond" lies wholly behind it.
    const std::u16string long_item(1015, u'a');
    const std::u16string long_reference = u"DRIVER/D/" + long_item + u"/Beyond";
    const std::string long_item_text = to_utf8(long_item);
    struct Case {
        const char* name;
        const char16_t* reference;
        int kind;
        const char* driver;
        const char* server;
        const char* item;
        double first;
        double second;
        int access;
        int scan;
        const char* original;
    } const cases[] = {
        {"all parts", u"DRIVER/Modbus/40001/1.5/2e3/Write/Screen/Tank1", 1, "Modbus", "", "40001",
         1.5, 2000, 1, 0, "Tank1"},
        {"keyword by prefix", u"DRIVERX/Modbus/40001", 1, "Modbus", "", "40001", 0, 0, 0, 0, ""},
        {"runs of slashes", u"DRIVER//Modbus///40001/", 1, "Modbus", "", "40001", 0, 0, 0, 0, ""},
        {"opc", u"opc/Server/Item/x/-1/read/ALWAYS/T", 2, "", "Server", "Item", 0, -1, 0, 1, "T"},
        {"opc ua any case", u"OpcUa/Src/Item", 3, "", "", "Item", 0, 0, 0, 0, ""},
        {"other modes", u"OPC/S/I/0/0/Both/Never/T", 2, "", "S", "I", 0, 0, 2, 2, "T"},
        {"escape in a part", u"DRIVER/D\\u002F1/a\\u002Fb/0/0/Read/Always/x\\u002Fy", 1, "D/1", "",
         "a/b", 0, 0, 0, 1, "x/y"},
        {"escape in the keyword", u"DRIVER\\u002F/D/I", 1, "D", "", "I", 0, 0, 0, 0, ""},
        {"ninth part ignored", u"DRIVER/D/I/1/2/Read/Always/Tank/Ninth", 1, "D", "", "I", 1, 2, 0,
         1, "Tank"},
        {"source without library", u"SOURCE/Src1/Item", 4, "", "", "Item", 0, 0, 0, 0, ""},
        {"no keyword", u"Other/Src1/Item", 0, "", "", "Item", 0, 0, 0, 0, ""},
        {"empty", u"", 0, "", "", "", 0, 0, 0, 0, ""},
        {"beyond 1024 characters", long_reference.c_str(), 1, "D", "", long_item_text.c_str(), 0, 0,
         0, 0, ""},
    };
    for (const Case& c : cases) {
        const TagIntegrationRef reference(c.reference);
        EXPECT_EQ(reference.kind, c.kind) << c.name;
        EXPECT_EQ(text(reference.driver_name), c.driver) << c.name;
        EXPECT_EQ(text(reference.server_name), c.server) << c.name;
        EXPECT_EQ(text(reference.item), c.item) << c.name;
        EXPECT_EQ(reference.first_real, c.first) << c.name;
        EXPECT_EQ(reference.second_real, c.second) << c.name;
        EXPECT_EQ(reference.access, c.access) << c.name;
        EXPECT_EQ(reference.scan_mode, c.scan) << c.name;
        EXPECT_EQ(text(reference.original_tag), c.original) << c.name;
        // These two fields have no part in the reference text; they are filled from the library's
        // source, which is hidden here.
        EXPECT_EQ(text(reference.source_text_4), "") << c.name;
        EXPECT_EQ(reference.source_number, 0) << c.name;
    }
}

TEST_F(TagIntegrationTest, SourcesResolveThroughTheLibrary) {
    // The library must be on offer before the fixture is built, because the path checked below is
    // handed over during the fixture's start-up.
    offer_library(true);
    TagDatabaseFixture fixture;
    ASSERT_EQ(GetTagIntegrationInstance(), &stand_in());
    EXPECT_EQ(stand_in().ini_paths, std::vector<std::u16string>{test_support::path_text(
                                        fixture.product.application_file())})
        << "start-up hands the application file to the library";

    const TagIntegrationRef source(u"SOURCE/Src1/Item/1/2/Write/Always/Tank");
    EXPECT_EQ(source.kind, 2) << "the source's kind replaces the keyword's";
    EXPECT_EQ(text(source.driver_name), "Drv");
    EXPECT_EQ(text(source.server_name), "Srv");
    EXPECT_EQ(text(source.source_text_4), "Four");
    EXPECT_EQ(text(source.source_text_6), "Six");
    EXPECT_EQ(source.source_number, 77);
    EXPECT_EQ(source.source_value_19, 19);
    EXPECT_EQ(source.source_value_20, -20);
    EXPECT_EQ(source.source_value_21, 2.5f);
    EXPECT_EQ(source.source_value_22, 22);
    EXPECT_EQ(text(source.item), "Item");
    EXPECT_EQ(text(source.original_tag), "Tank");

    const TagIntegrationRef unknown(u"SOURCE/Missing/Item");
    EXPECT_EQ(unknown.kind, 4) << "an unknown source leaves the parsed kind";
    EXPECT_EQ(text(unknown.server_name), "");
    // Building the reference is what asks the library, so this one matters although its fields are
    // not read: a reference without a known keyword still has its second part looked up as a
    // source.
    const TagIntegrationRef other(u"Other/Src\\u002F2");
    const TagIntegrationRef opc_ua(u"OPCUA/Src1");
    EXPECT_EQ(opc_ua.kind, 2);
    const TagIntegrationRef driver(u"DRIVER/Src1");
    EXPECT_EQ(text(driver.server_name), "") << "a driver's name is not a source";
    // The list proves three things at once: the names arrive in the order of construction, the
    // escape is decoded before the question ("Src/2"), and the DRIVER reference asked nothing.
    EXPECT_EQ(stand_in().sources_asked,
              (std::vector<std::u16string>{u"Src1", u"Missing", u"Src/2", u"Src1"}));
}

TEST_F(TagIntegrationTest, FailedLoadIsNotTriedAgain) {
    offer_library(false);
    TagDatabaseFixture fixture;
    EXPECT_EQ(GetTagIntegrationInstance(), nullptr);
    // The library could be loaded from here on, so the second null shows that the first failure is
    // remembered while this fixture lives.
    platform::set_module_hidden(u"TagIntegrationAPI.dll", false);
    EXPECT_EQ(GetTagIntegrationInstance(), nullptr);
    EXPECT_TRUE(stand_in().ini_paths.empty());
}

TEST_F(TagIntegrationTest, MissingEntryPointGivesNoInterface) {
    offer_library(true);
    platform::set_entry_point_hidden(u"TagIntegrationAPI.dll", "TagIntegrationGetInstance", true);
    {
        // The inner block ends the fixture's life while the entry point is still hidden.
        TagDatabaseFixture fixture;
        EXPECT_EQ(GetTagIntegrationInstance(), nullptr);
    }
    // TearDown hides the module but does not touch the entry point, so it has to be shown again
    // here for later tests.
    platform::set_entry_point_hidden(u"TagIntegrationAPI.dll", "TagIntegrationGetInstance", false);
}

// The tag fields OriginalTag, Address, CommType and Device, with and without the library.
class TagIntegrationFieldTest : public TagIntegrationTest {
protected:
    // The reference stands in the settings record that "#A" closes, behind two empty fields. Plain
    // has no such record and so no reference. A failed ASSERT leaves this helper but not the
    // calling test, which then goes on with a closed database.
    void open(TagDatabaseFixture& fixture) {
        fixture.write_database_file(
            "tagl.txt",
            {u"Application tags", u"0|Dev.Speed|0|2|-|Speed",
             u"<[0]>|1|0|0|0|0|0|0|100|||DRIVER/Modbus/4\\u002F1/0/100/Read/Always/Orig|", u"#A",
             u"#1|Src.Flow|0|2|-|Flow", u"<[0]>|1|0|0|0|0|0|0|100|||SOURCE/Src1/F1|", u"#A",
             u"#2|Plain|0|1|-|p"});
        ASSERT_EQ(DBOpen(), 1);
    }
    // A reference that does not resolve gives a marker of its own, so the tests can tell it from a
    // field that resolves to an empty text.
    static std::string field(const char16_t* reference) {
        CVar var{};
        if (!DBGetVar(&var, reference))
            return "<unresolved>";
        char16_t buffer[256] = {};
        VXReadString(&var, buffer, 256);
        return to_utf8(buffer);
    }
};

TEST_F(TagIntegrationFieldTest, FieldsReadTheReferenceWithoutTheLibrary) {
    offer_library(false);
    TagDatabaseFixture fixture;
    open(fixture);
    EXPECT_EQ(field(u"Dev.Speed->OriginalTag"), "Orig");
    EXPECT_EQ(field(u"Dev.Speed->Address"), "4/1");
    EXPECT_EQ(field(u"Dev.Speed->CommType"), "1");
    EXPECT_EQ(field(u"Src.Flow->CommType"), "4");
    EXPECT_EQ(field(u"Dev.Speed->Device"), "") << "no tag is a device without the library";
    // A tag without a reference gives an empty text and not "0", the kind of an unknown keyword.
    EXPECT_EQ(field(u"Plain->CommType"), "");
}

TEST_F(TagIntegrationFieldTest, FieldsAskTheLibrary) {
    offer_library(true);
    TagDatabaseFixture fixture;
    open(fixture);
    EXPECT_EQ(field(u"Src.Flow->CommType"), "2");
    EXPECT_EQ(field(u"Src.Flow->Address"), "F1");
    EXPECT_EQ(field(u"Dev.Speed->Device"), "Dev");
    EXPECT_EQ(field(u"Src.Flow->Device"), "");
    EXPECT_EQ(field(u"Plain->Device"), "");
    // The library is asked about the part of the name before the dot. Plain has no dot, so it
    // gives an empty device without a question, and reading CommType and Address asks about no
    // device.
    EXPECT_EQ(stand_in().devices_asked, (std::vector<std::u16string>{u"Dev", u"Src"}));
}

} // namespace
