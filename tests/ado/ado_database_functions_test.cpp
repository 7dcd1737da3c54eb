// The database functions of the expression language, evaluated as scripts call them, on
// the tables of the embedded engine: column lists taken from class and base-type tags,
// the lists read from tag arrays, and the argument codes with their qualities.
#include "tests/ado/table_engines_fixture.h"

#include "tests/builtins/builtin_fixture.h"

#include <string>
#include <vector>

namespace ado_test {
namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;

class AdoDatabaseFunctionsTest : public ::testing::Test {
protected:
    AdoDatabaseFunctionsTest() : fixture(sqlite_engine()) {}
    void SetUp() override {
        ASSERT_EQ(fixture.opened, 1);
        motors = fixture.Table("motors");
        fixture.MakeTable(0, motors, {{u"A", u"1.5", u"10", u"x"}, {u"B", u"2.5", u"20", u"y"}},
                          motor_columns);
        levels = fixture.Table("levels");
        fixture.MakeTable(0, levels, {{u"0.5"}, {u"1.5"}, {u"2.5"}}, level_columns);
    }
    // Evaluates the expression with `%m` standing for the motors table and `%l` for the
    // levels table.
    CBuiltinOutcome Evaluate(std::u16string expression) const {
        for (const auto& [mark, table] :
             {std::pair<std::u16string, std::u16string>{u"%m", motors}, {u"%l", levels}}) {
            for (size_t at = expression.find(mark); at != std::u16string::npos;
                 at = expression.find(mark))
                expression.replace(at, mark.size(), table);
        }
        return BuiltinFixture::evaluate(expression);
    }

    // The class Motor's members, in member order.
    const CTableColumnList motor_columns{{u"Name", u"Level", u"Count", u"When"},
                                         {hvado_text, hvado_double, hvado_integer, hvado_text}};
    const CTableColumnList level_columns{{u"Lv"}, {hvado_double}};
    TableEnginesFixture fixture;
    std::u16string motors, levels;
};

TEST_F(AdoDatabaseFunctionsTest, CallsGiveTheirCodesAndQualities) {
    fixture.SetList(u"Names", {u"lv"});
    fixture.SetList(u"Types", {u"2"});
    const struct {
        const char16_t* expression;
        int result;
        int quality;
    } cases[] = {
        // A class tag without a list: a column per named member, a row per element.
        {u"ADOGETDATA(0, \"M\", \"%m\", \"\")", 2, 192},
        // A real array without a list: one column named after the tag.
        {u"ADOGETDATA(0, \"Lv\", \"%l\", \"Lv >= 1\")", 2, 192},
        // A list whose first name differs in case from the base-type tag's name.
        {u"ADOGETDATA(0, \"Lv\", \"%l\", \"\", 1, \"Names\")", -25, 0},
        {u"ADOGETDATA(0, \"Lv\", \"%l\")", -17, 0},
        {u"ADOGETDATA(0, \"Lv\", \"%l\", \"\", 1)", -17, 0},
        {u"ADOGETDATA(0, 5, \"%l\", \"\")", -2, 0},
        {u"ADOGETDATA(0, \"Lv\", \"%l\", 3)", -4, 0},
        {u"ADOGETDATA(0, \"Lv\", \"missing\", \"\")", -21, 192},
        {u"ADOSETDATA(0, \"Lv\", \"%l\", \"\", 7, \"Names\")", -6, 0},
        {u"ADOSETDATA(0, \"Lv\", \"%l\", \"\", 1, \"Names\", \"Upd\", 1.5)", -8, 0},
        // A text first argument, although its value is not used.
        {u"ADOTRANSFERLOAD(\"x\", 0, \"%m\", \"%m\", \"\", 1, \"Names\", \"Types\")", -1, 0},
        {u"ADOTRANSFERLOAD(0, 0, \"%m\", 3, \"\", 1, \"Names\", \"Types\")", -1, 0},
        {u"ADOTRANSFERUPDATE(0, 0, \"%m\", \"%m\", \"\", 1, \"Names\", \"Types\", 1, 2, 0)", -1, 0},
        // A number where the table belongs.
        {u"ADODELETE(0, 5, \"\", 1, \"Names\", \"Types\")", -2, 0},
        {u"ADODELETE(0, \"%l\", \"Lv = = 1\", 1, \"Names\", \"Types\")", -22, 192},
        {u"ADOINSERT(0, 0, \"%l\", 1, \"Names\", \"Types\", 4)", -7, 0},
    };
    for (const auto& each : cases) {
        const CBuiltinOutcome outcome = Evaluate(each.expression);
        const std::string name = test_support::to_utf8(each.expression);
        EXPECT_EQ(outcome.compile_error, 0) << name;
        EXPECT_EQ(outcome.type(), 1) << name;
        EXPECT_EQ(outcome.integer(), each.result) << name;
        EXPECT_EQ(outcome.quality(), each.quality) << name;
    }
    EXPECT_EQ(fixture.Text(u"M", 0, u"Name"), "A");
    EXPECT_EQ(fixture.Text(u"M", 1, u"Level"), "2.5");
    EXPECT_EQ(fixture.Text(u"M", 1, u"Count"), "20");
    EXPECT_EQ(fixture.Text(u"Lv", 0), "1.5");
    EXPECT_EQ(fixture.Text(u"Lv", 1), "2.5");
    EXPECT_EQ(fixture.Rows(0, levels, level_columns).size(), 3u) << "nothing deleted";
}

TEST_F(AdoDatabaseFunctionsTest, SetDataMatchesClassMembersIgnoringCase) {
    fixture.SetText(u"M", 0, u"9.5", u"Level");
    fixture.SetText(u"M", 0, u"A", u"Name");
    fixture.SetList(u"Names", {u"name", u"LEVEL"});
    EXPECT_EQ(Evaluate(u"ADOSETDATA(0, \"M\", \"%m\", \"Name = 'A'\", 2, \"Names\")").integer(), 1);
    EXPECT_EQ(fixture.Rows(0, motors, motor_columns),
              (std::vector<std::string>{"A|9.5|10|x", "B|2.5|20|y"}));
    fixture.SetList(u"Names", {u"Name", u"Speedy"});
    const CBuiltinOutcome unknown = Evaluate(u"ADOSETDATA(0, \"M\", \"%m\", \"\", 2, \"Names\")");
    EXPECT_EQ(unknown.integer(), -25);
    EXPECT_EQ(unknown.quality(), 0);
}

TEST_F(AdoDatabaseFunctionsTest, SetDataWithUpdateColumnsUpdatesOnlyThose) {
    fixture.SetList(u"Names", {u"Name", u"Level", u"Count", u"When"});
    fixture.SetList(u"Upd", {u"2", u"3"}); // 1-based: Level and Count
    for (int element = 0; element < 2; ++element) {
        fixture.SetText(u"M", element, u"Z", u"Name");
        fixture.SetText(u"M", element, element == 0 ? u"7.5" : u"8.5", u"Level");
        fixture.SetText(u"M", element, element == 0 ? u"70" : u"80", u"Count");
        fixture.SetText(u"M", element, u"z", u"When");
    }
    const CBuiltinOutcome outcome =
        Evaluate(u"ADOSETDATA(0, \"M\", \"%m\", \"\", 4, \"Names\", \"Upd\", 2)");
    EXPECT_EQ(outcome.integer(), 2);
    EXPECT_EQ(outcome.quality(), 192);
    EXPECT_EQ(fixture.Rows(0, motors, motor_columns),
              (std::vector<std::string>{"A|7.5|70|x", "B|8.5|80|y"}));
}

TEST_F(AdoDatabaseFunctionsTest, InsertReadsItsValuesFromATagArray) {
    fixture.SetList(u"Names", {u"Name", u"Level", u"Count", u"When"});
    fixture.SetList(u"Types", {u"3", u"2", u"1", u"3"});
    fixture.SetList(u"Values", {u"C", u"3.25", u"30", u"w"});
    EXPECT_EQ(Evaluate(u"ADOINSERT(0, 0, \"%m\", 4, \"Names\", \"Types\", \"Values\")").integer(),
              1);
    EXPECT_EQ(Evaluate(u"ADODELETE(0, \"%m\", \"Count >= 20\", 4, \"Names\", \"Types\")").integer(),
              2);
    EXPECT_EQ(fixture.Rows(0, motors, motor_columns), (std::vector<std::string>{"A|1.5|10|x"}));
    // A count beyond the lists' arrays: the missing names are empty, so no table opens.
    EXPECT_EQ(Evaluate(u"ADOINSERT(0, 0, \"%m\", 9, \"Names\", \"Types\", \"Values\")").integer(),
              -21);
}

} // namespace
} // namespace ado_test
