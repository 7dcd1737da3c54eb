// The INI functions on real INI files, and the registry functions on the runtime's
// registry store in the product folder: typed values, the codes of what is refused, the
// controls found under CLSID, and a store that a failed rewrite leaves readable.
#include "builtins/configuration_functions.h"
#include "builtins/registry_store.h"
#include "exports/ap.h"
#include "platform/fault_injection.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/value_cases.h"
#include "tests/builtins/viewer_fixture.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CExpected;
using test_support::expect_outcome;

// The INI file and the registry store both lie in the product folder of the fixture's tags, so
// what one line of a test writes is there for the next to read.
class ConfigurationFunctionsTest : public BuiltinFixture {
public:
    std::u16string ini_path() const {
        return test_support::path_text(tags.product.root() / "settings.ini");
    }
    // An INI call with the fixture's file as its last argument.
    std::u16string with_file(std::u16string_view call) const {
        // The call comes with its opening parenthesis but without the closing one, which is added
        // here after the path: F("a" becomes F("a", "<path>").
        return std::u16string(call) + u", \"" + ini_path() + u"\")";
    }
    // Binary mode keeps CR and LF as they are stored. A file that does not exist reads as an empty
    // string, so a search in it finds nothing.
    std::string ini_text() const {
        std::ifstream in(tags.product.root() / "settings.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Gives a test direct access to the store that the script functions use, for values and keys
    // that are set up without a script call.
    static CRegistryStore store() { return CRegistryStore::Runtime(); }
};

TEST_F(ConfigurationFunctionsTest, ProfileStringsReadAndWritten) {
    // 300 characters are more than the 254 that a read gives back, so the cut can be seen below.
    const std::u16string long_value(300, u'v');
    test_support::write_text_file(tags.product.root() / "settings.ini",
                                  u"[Main]\r\nName=Pump\r\nLong=" + long_value + u"\r\n",
                                  test_support::TextEncoding::ansi);
    // Section and key are found whatever their case: main and NAME match [Main] and Name.
    EXPECT_EQ(evaluate(with_file(u"GETPRIVATEPROFILESTRING(\"main\", \"NAME\", \"d\"")).text(),
              u"Pump");
    EXPECT_EQ(evaluate(with_file(u"GETPRIVATEPROFILESTRING(\"Main\", \"None\", \"d\"")).text(),
              u"d");
    EXPECT_EQ(evaluate(with_file(u"GETPRIVATEPROFILESTRING(\"Main\", \"Long\", \"d\"")).text(),
              long_value.substr(0, 254));
    // A section that is not text gives an empty text, not the default "d", which is kept for a key
    // that is not found.
    EXPECT_EQ(evaluate(with_file(u"GETPRIVATEPROFILESTRING(1, \"Long\", \"d\"")).text(), u"");

    EXPECT_EQ(
        evaluate(with_file(u"WRITEPRIVATEPROFILESTRING(\"Main\", \"Speed\", \"7\"")).integer(), 1);
    EXPECT_EQ(evaluate(with_file(u"GETPRIVATEPROFILESTRING(\"Main\", \"Speed\", \"d\"")).text(),
              u"7");
}

TEST_F(ConfigurationFunctionsTest, ProfileStringsWithLineEndsAreRefused) {
    const std::u16string file = ini_path();
    // The handler is called by its number with ready-made values, so the line ends reach it as
    // real characters without passing through the expression compiler.
    const CMathValue file_argument = text(file);
    const struct {
        const char* label;
        std::u16string section;
        std::u16string key;
        std::u16string value;
    } cases[] = {
        {"value with CR LF", u"Main", u"Key", u"1\r\nAdded=1"},
        {"value with LF", u"Main", u"Key", u"1\n[Added]"},
        {"key with CR", u"Main", u"Added=1\rKey", u"1"},
        {"section with LF", u"Main]\n[Added", u"Key", u"1"},
    };
    // A line end inside a section, key or value would start a new line in the INI file: the value
    // 1, CR LF, Added=1 would leave a second key behind. Each case carries the word Added in the
    // part that would spill over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test_support::CBuiltinOutcome outcome =
            call(264, {text(c.section), text(c.key), text(c.value), file_argument});
        EXPECT_EQ(outcome.type(), 1);
        EXPECT_EQ(outcome.integer(), 0);
        EXPECT_EQ(outcome.quality(), 0);
        // The result code alone would not show a partial write, so the file itself is searched as
        // well. Its text is printed on failure.
        EXPECT_EQ(ini_text().find("Added"), std::string::npos) << ini_text();
    }
    // An integer as the value is refused like a line end, with 0 and quality 0; it is not turned
    // into the text "1".
    const test_support::CBuiltinOutcome not_text =
        call(264, {text(u"Main"), text(u"Key"), integer(1), file_argument});
    EXPECT_EQ(not_text.integer(), 0);
    EXPECT_EQ(not_text.quality(), 0);
}

TEST_F(ConfigurationFunctionsTest, RegistryValuesKeepTheirTypes) {
    // The rows run in order, and the first three store what the later ones read. Keys and value
    // names match in either case, so Name written under SOFTWARE\t is found under Software\T. Root
    // 6 gives -1, value type 5 gives -2, and root 5, a missing key or a missing value gives -3.
    // GETREGVALUETYPE answers with the type number that SETREGVALUE was given, 0 for a number and
    // 1 for a text.
    const CExpected writes[] = {
        {u"SETREGVALUE(2, \"Software\\T\", \"V\", 0, 4294967295)", 1, 0, nullptr, 192},
        {u"SETREGVALUE(2, \"Software\\T\", \"Minus\", 0, -1)", 1, 0, nullptr, 192},
        {u"SETREGVALUE(2, \"SOFTWARE\\t\", \"Name\", 1, \"Pump A\")", 1, 0, nullptr, 192},
        {u"SETREGVALUE(6, \"Software\\T\", \"V\", 0, 1)", 1, -1, nullptr, 192},
        {u"SETREGVALUE(2, \"Software\\T\", \"V\", 5, 1)", 1, -2, nullptr, 192},
        {u"SETREGVALUE(5, \"Software\\T\", \"V\", 0, 1)", 1, -3, nullptr, 192},
        {u"GETREGVALUETYPE(2, \"software\\t\", \"v\")", 1, 0, nullptr, 192},
        {u"GETREGVALUETYPE(2, \"Software\\T\", \"NAME\")", 1, 1, nullptr, 192},
        {u"GETREGVALUE(2, \"Software\\T\", \"Missing\")", 1, -3, nullptr, 192},
        {u"GETREGVALUE(2, \"Software\\Missing\", \"V\")", 1, -3, nullptr, 192},
        {u"GETREGVALUE(0, \"Software\\T\", \"V\")", 1, -3, nullptr, 192},
        {u"GETREGVALUE(6, \"Software\\T\", \"V\")", 1, -1, nullptr, 192},
        {u"GETREGVALUE(5, \"Software\\T\", \"V\")", 1, -3, nullptr, 192},
        {u"GETREGVALUETYPE(6, \"Software\\T\", \"V\")", 1, -1, nullptr, 192},
        {u"GETREGVALUE(2, \"Software\\T\", \"Name\")", 3, 0, u"Pump A", 192},
    };
    for (const CExpected& expected : writes)
        expect_outcome(expected, evaluate(expected.expression));
    // Numbers come back as reals, since 4294967295 does not fit a signed 32-bit integer. The value
    // is kept as 32 unsigned bits, so the -1 stored under Minus reads as 4294967295 too.
    for (const char16_t* name : {u"GETREGVALUE(2, \"Software\\T\", \"V\")",
                                 u"GETREGVALUE(2, \"Software\\T\", \"Minus\")"}) {
        const test_support::CBuiltinOutcome number = evaluate(name);
        EXPECT_EQ(number.type(), 2);
        EXPECT_EQ(number.real(), 4294967295.0);
    }
    // A long text with line ends comes back whole.
    const std::u16string long_text = std::u16string(1000, u'x') + u"\r\n\t\\end";
    // Function 260 writes and 261 reads. The text has 1007 characters and ends in CR, LF, a tab
    // and a backslash before "end", so both its length and its special characters must survive the
    // store.
    EXPECT_EQ(
        call(260, {integer(2), text(u"Software\\T"), text(u"Long"), integer(1), text(long_text)})
            .integer(),
        0);
    EXPECT_EQ(call(261, {integer(2), text(u"Software\\T"), text(u"Long")}).text(), long_text);
}

TEST_F(ConfigurationFunctionsTest, ValuesOfOtherTypesAreRefused) {
    // The value is put straight into the store as binary. It has to exist, because a missing value
    // would answer -3 and hide the -2 for a type that the script functions do not handle.
    ASSERT_TRUE(store().write_value(2, u"Software\\T", u"Bytes",
                                    {CRegistryValueType::binary, 0, u"\x01\x02"}));
    EXPECT_EQ(evaluate(u"GETREGVALUE(2, \"Software\\T\", \"Bytes\")").integer(), -2);
    EXPECT_EQ(evaluate(u"GETREGVALUETYPE(2, \"Software\\T\", \"Bytes\")").integer(), -2);
}

TEST_F(ConfigurationFunctionsTest, AStoreRewriteThatFailsLeavesTheOldStore) {
    // The first value must be in the store before the fault is set, or there would be no old state
    // to compare with.
    ASSERT_EQ(evaluate(u"SETREGVALUE(0, \"Software\\T\", \"V\", 0, 1)").integer(), 0);
    {
        // The fault is limited to this inner block. Once it ends, renaming works again and the
        // write of 3 below can succeed.
        const platform::scoped_file_fault fault(platform::file_operation::rename, 1,
                                                "Registry.dat");
        EXPECT_EQ(evaluate(u"SETREGVALUE(0, \"Software\\T\", \"V\", 0, 2)").integer(), -3);
        // Shows that the -3 came with the failed rename; without this check another cause of -3
        // would pass unnoticed.
        EXPECT_TRUE(fault.fired());
    }
    // The old value 1 is still readable: the refused 2 was not stored, and the store was not lost.
    EXPECT_EQ(evaluate(u"GETREGVALUE(0, \"Software\\T\", \"V\")").real(), 1.0);
    EXPECT_EQ(evaluate(u"SETREGVALUE(0, \"Software\\T\", \"V\", 0, 3)").integer(), 0);
    EXPECT_EQ(evaluate(u"GETREGVALUE(0, \"Software\\T\", \"V\")").real(), 3.0);
}

TEST_F(ConfigurationFunctionsTest, ControlsAreFoundUnderClassIds) {
    // Only the path is made here. The file is not written until the end of the test, which lets
    // the last two checks differ in that alone.
    const std::filesystem::path server = tags.product.root() / "control.ocx";
    const std::u16string server_text = test_support::path_text(server);
    const std::u16string control = u"CLSID\\{1234}";
    CRegistryStore registry = store();
    // The empty value name stands for the key's default value, where both the server path and the
    // ProgID are kept.
    ASSERT_TRUE(registry.write_value(1, control + u"\\InprocServer32", u"",
                                     CRegistryValue::of_text(server_text)));
    ASSERT_TRUE(registry.write_value(1, control + u"\\ProgID", u"",
                                     CRegistryValue::of_text(u"My.Control")));
    // The key needs no value: that it exists is what marks the class as a control.
    ASSERT_TRUE(registry.create_key(1, control + u"\\Control"));
    // A class without the Control or ToolboxBitmap32 key is no control.
    const std::u16string plain = u"CLSID\\{5678}";
    // This class has a server and a ProgID like the first one, so the missing Control key is the
    // only thing that can make the answers differ.
    ASSERT_TRUE(registry.write_value(1, plain + u"\\InprocServer32", u"",
                                     CRegistryValue::of_text(server_text)));
    ASSERT_TRUE(
        registry.write_value(1, plain + u"\\ProgID", u"", CRegistryValue::of_text(u"Plain.Class")));
    EXPECT_TRUE(IsActiveXControlKey(registry, control));
    EXPECT_FALSE(IsActiveXControlKey(registry, plain));

    // The ProgID is compared without regard to case, and spaces around it are dropped.
    EXPECT_EQ(evaluate(u"ISACTIVEXREG(0, \"my.CONTROL\")").integer(), 1);
    EXPECT_EQ(evaluate(u"ISACTIVEXREG(0, \"  My.Control \")").integer(), 1);
    EXPECT_EQ(evaluate(u"ISACTIVEXREG(0, \"Plain.Class\")").integer(), 0);
    EXPECT_EQ(evaluate(u"ISACTIVEXREG(0, \"Other.Control\")").integer(), 0);
    const std::u16string by_file = u"ISACTIVEXREG(1, \"" + server_text + u"\")";
    // Looking up by file needs more than the registration: the path is already under
    // InprocServer32, yet the answer stays 0 until the file exists on disk.
    EXPECT_EQ(evaluate(by_file.c_str()).integer(), 0);
    test_support::write_text_file(server, u"x", test_support::TextEncoding::ansi);
    EXPECT_EQ(evaluate(by_file.c_str()).integer(), 1);
}

TEST_F(ConfigurationFunctionsTest, RegSaveCeDoesNothing) {
    EXPECT_EQ(evaluate(u"REGSAVECE()").integer(), -5);
}

} // namespace
