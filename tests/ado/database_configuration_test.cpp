// Tests of the configuration files of the database library: what a document fills in,
// what it refuses (DOCTYPE and entities, unknown names, a password, bad numbers), and
// that a PostgreSQL connection text holding a password is refused with a trace.
#include "siblings/ado/database_configuration.h"

#include "tests/ado/database_fixture.h"
#include "tests/support/runtime_helpers.h"

namespace ado_test {
namespace {

TEST(DatabaseConfigurationTest, ADocumentFillsBothHalves) {
    const std::string document =
        "<?xml version=\"1.0\"?>\n<DatabaseConfiguration>\n"
        "  <Primary engine=\"sqlite\" database=\"History.db\" table=\"Alarms &amp; more\"/>\n"
        "  <Secondary engine=\"postgresql\" database=\"service=history\" table=\"Alarms\"\n"
        "             create=\"0\" timeout=\"30\" useDefaults=\"1\"/>\n"
        "</DatabaseConfiguration>\n";
    HvADODBConfig config;
    std::string error;
    ASSERT_TRUE(parse_database_configuration(document, config, error)) << error;
    EXPECT_EQ(config.primary.connection1.view(), u"sqlite");
    EXPECT_EQ(config.primary.connection2.view(), u"History.db");
    EXPECT_EQ(config.primary.table_name.view(), u"Alarms & more");
    EXPECT_EQ(config.primary.create_missing_table, 1);
    EXPECT_EQ(config.primary.connect_timeout, 120);
    EXPECT_EQ(config.secondary.connection1.view(), u"postgresql");
    EXPECT_EQ(config.secondary.connection2.view(), u"service=history");
    EXPECT_EQ(config.secondary.create_missing_table, 0);
    EXPECT_EQ(config.secondary.connect_timeout, 30);
    EXPECT_EQ(config.secondary.use_defaults, 1);

    HvADODBConfig primary_only;
    ASSERT_TRUE(parse_database_configuration(
        "<DatabaseConfiguration><Primary table=\"t\"/></DatabaseConfiguration>", primary_only,
        error))
        << error;
    EXPECT_EQ(primary_only.primary.connection1.view(), u"sqlite") << "the embedded default";
    EXPECT_TRUE(primary_only.secondary.connection1.empty()) << "a half left out is not used";
}

TEST(DatabaseConfigurationTest, RefusedDocuments) {
    struct Case {
        const char* name;
        std::string document;
        const char* error;
    };
    const Case cases[] = {
        {"DOCTYPE", "<!DOCTYPE DatabaseConfiguration><DatabaseConfiguration/>", "DOCTYPE"},
        {"internal entity",
         "<!DOCTYPE d [<!ENTITY e \"x\">]><DatabaseConfiguration><Primary table=\"&e;\"/>"
         "</DatabaseConfiguration>",
         "DOCTYPE"},
        {"external entity",
         "<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<DatabaseConfiguration><Primary table=\"t\">&e;</Primary></DatabaseConfiguration>",
         "DOCTYPE"},
        {"password attribute",
         "<DatabaseConfiguration><Primary table=\"t\" password=\"x\"/></DatabaseConfiguration>",
         "unknown attribute password"},
        {"unknown element", "<DatabaseConfiguration><Tertiary/></DatabaseConfiguration>",
         "unknown element"},
        {"nested half",
         "<DatabaseConfiguration><Primary><Primary/></Primary></DatabaseConfiguration>",
         "unknown element"},
        {"other root", "<Configuration/>", "not a DatabaseConfiguration"},
        {"unknown engine",
         "<DatabaseConfiguration><Primary engine=\"oracle\"/></DatabaseConfiguration>",
         "unknown engine"},
        {"bad number", "<DatabaseConfiguration><Primary timeout=\"12s\"/></DatabaseConfiguration>",
         "not a number"},
        {"negative number",
         "<DatabaseConfiguration><Primary create=\"-1\"/></DatabaseConfiguration>", "not a number"},
        {"text content", "<DatabaseConfiguration>words</DatabaseConfiguration>", "text outside"},
        {"not well formed", "<DatabaseConfiguration>", "line"},
        {"empty", "", "line"},
    };
    for (const Case& c : cases) {
        HvADODBConfig config;
        std::string error;
        EXPECT_FALSE(parse_database_configuration(c.document, config, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(DatabaseConfigurationTest, HalvesUsingTheDefaultsTakeTheDefaultsFile) {
    CDatabaseFixture fixture(sqlite_engine());
    fixture.WriteConfiguration(u"DatabaseDefaults.xml", fixture.Half("defaults.db", "unused"));
    fixture.WriteConfiguration(u"EventHistory.xml",
                               "useDefaults=\"1\" engine=\"postgresql\" database=\"elsewhere\" "
                               "table=\"" +
                                   fixture.Table("events") + "\"");
    void* table = fixture.Open(u"EventHistory.xml");
    ASSERT_NE(table, nullptr) << "engine and database come from the defaults";
    EXPECT_EQ(HvADOAdd(table, row_values(test_row(1)).data()), 1);
    HvADOClose(table);
    EXPECT_GT(std::filesystem::file_size(fixture.folder() / "defaults.db"), 0u);
}

// Passwords stay out of the configuration: libpq takes them from its password file.
TEST(DatabaseConfigurationTest, AConnectionTextHoldingAPasswordIsRefusedWithATrace) {
    CDatabaseFixture fixture(postgresql_engine());
    const std::string server = postgresql_engine().database(fixture.folder(), "");
    const std::string table = "table=\"" + fixture.Table("secret") + "\"";
    struct Case {
        const char* name;
        std::string database;
    };
    const Case cases[] = {
        {"key and value", server + " password=secret"},
        {"URI", "postgresql://vxtest:secret@127.0.0.1:1/postgres"},
    };
    for (const Case& c : cases) {
        fixture.WriteConfiguration(u"Secret.xml", "engine=\"postgresql\" database=\"" + c.database +
                                                      "\" " + table);
        test_support::TraceCapture trace;
        EXPECT_EQ(fixture.Open(u"Secret.xml"), nullptr) << c.name;
        EXPECT_TRUE(trace.holds(u"holds a password")) << c.name;
    }
    fixture.WriteConfiguration(u"Plain.xml",
                               "engine=\"postgresql\" database=\"" + server + "\" " + table);
    void* plain = fixture.Open(u"Plain.xml");
    EXPECT_NE(plain, nullptr) << "the same text without the password opens";
    HvADOClose(plain);
}

} // namespace
} // namespace ado_test
