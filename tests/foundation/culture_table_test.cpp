// The culture table both ways: every one of the 227 pairs from its name and from its
// LCID, names in any case, the rows that tell this table from newer ones, and the
// values that are not in it (null, unlisted names, LCIDs with a sort identifier).
#include "foundation/culture_table.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>

using test_support::to_u16;
using test_support::to_utf8;

namespace {

// One expected row. Names are plain ASCII here and are converted to UTF-16 for the calls, or the
// results back to UTF-8 for the comparison.
struct Pair {
    const char* name;
    uint32_t lcid;
};

// The pairs as the table must hold them, in its order.
// clang-format off
constexpr Pair expected_pairs[] = {
    {"af", 0x0036}, {"af-ZA", 0x0436},
    {"sq", 0x001C}, {"sq-AL", 0x041C},
    {"ar", 0x0001}, {"ar-DZ", 0x1401}, {"ar-BH", 0x3C01}, {"ar-EG", 0x0C01}, {"ar-IQ", 0x0801},
    {"ar-JO", 0x2C01}, {"ar-KW", 0x3401}, {"ar-LB", 0x3001}, {"ar-LY", 0x1001},
    {"ar-MA", 0x1801}, {"ar-OM", 0x2001}, {"ar-QA", 0x4001}, {"ar-SA", 0x0401},
    {"ar-SY", 0x2801}, {"ar-TN", 0x1C01}, {"ar-AE", 0x3801}, {"ar-YE", 0x2401},
    {"hy", 0x002B}, {"hy-AM", 0x042B},
    {"az", 0x002C}, {"az-AZ-Cyrl", 0x082C}, {"az-AZ-Latn", 0x042C},
    {"eu", 0x002D}, {"eu-ES", 0x042D},
    {"be", 0x0023}, {"be-BY", 0x0423},
    {"bn-IN", 0x0445},
    {"bs-BA-Latn", 0x141A},
    {"bg", 0x0002}, {"bg-BG", 0x0402},
    {"ca", 0x0003}, {"ca-ES", 0x0403},
    {"zh-HK", 0x0C04}, {"zh-MO", 0x1404}, {"zh-CN", 0x0804}, {"zh-CHS", 0x0004},
    {"zh-SG", 0x1004}, {"zh-TW", 0x0404}, {"zh-CHT", 0x7C04},
    {"hr", 0x001A}, {"hr-BA", 0x101A}, {"hr-HR", 0x041A},
    {"cs", 0x0005}, {"cs-CZ", 0x0405},
    {"da", 0x0006}, {"da-DK", 0x0406},
    {"div", 0x0065}, {"div-MV", 0x0465},
    {"nl", 0x0013}, {"nl-BE", 0x0813}, {"nl-NL", 0x0413},
    {"en", 0x0009}, {"en-AU", 0x0C09}, {"en-BZ", 0x2809}, {"en-CA", 0x1009}, {"en-CB", 0x2409},
    {"en-IE", 0x1809}, {"en-JM", 0x2009}, {"en-NZ", 0x1409}, {"en-PH", 0x3409},
    {"en-ZA", 0x1C09}, {"en-TT", 0x2C09}, {"en-GB", 0x0809}, {"en-US", 0x0409},
    {"en-ZW", 0x3009},
    {"et", 0x0025}, {"et-EE", 0x0425},
    {"fo", 0x0038}, {"fo-FO", 0x0438},
    {"fi", 0x000B}, {"fi-FI", 0x040B},
    {"fr", 0x000C}, {"fr-BE", 0x080C}, {"fr-CA", 0x0C0C}, {"fr-FR", 0x040C}, {"fr-LU", 0x140C},
    {"fr-MC", 0x180C}, {"fr-CH", 0x100C},
    {"gl", 0x0056}, {"gl-ES", 0x0456},
    {"ka", 0x0037}, {"ka-GE", 0x0437},
    {"de", 0x0007}, {"de-AT", 0x0C07}, {"de-DE", 0x0407}, {"de-LI", 0x1407}, {"de-LU", 0x1007},
    {"de-CH", 0x0807},
    {"el", 0x0008}, {"el-GR", 0x0408},
    {"gu", 0x0047}, {"gu-IN", 0x0447},
    {"he", 0x000D}, {"he-IL", 0x040D},
    {"hi", 0x0039}, {"hi-IN", 0x0439},
    {"hu", 0x000E}, {"hu-HU", 0x040E},
    {"is", 0x000F}, {"is-IS", 0x040F},
    {"id", 0x0021}, {"id-ID", 0x0421},
    {"it", 0x0010}, {"it-IT", 0x0410}, {"it-CH", 0x0810},
    {"ja", 0x0011}, {"ja-JP", 0x0411},
    {"kn", 0x004B}, {"kn-IN", 0x044B},
    {"kk", 0x003F}, {"kk-KZ", 0x043F},
    {"sw", 0x0041}, {"sw-KE", 0x0441},
    {"kok", 0x0057}, {"kok-IN", 0x0457},
    {"ko", 0x0012}, {"ko-KR", 0x0412},
    {"ky", 0x0040}, {"ky-KG", 0x0440},
    {"lv", 0x0026}, {"lv-LV", 0x0426},
    {"lt", 0x0027}, {"lt-LT", 0x0427},
    {"mk", 0x002F}, {"mk-MK", 0x042F},
    {"ms", 0x003E}, {"ms-BN", 0x083E}, {"ms-MY", 0x043E},
    {"ml-IN", 0x044C},
    {"mt-MT", 0x043A},
    {"mi-NZ", 0x0481},
    {"mr", 0x004E}, {"mr-IN", 0x044E},
    {"mn", 0x0050}, {"mn-MN", 0x0450},
    {"ns-ZA", 0x046C},
    {"no", 0x0014}, {"nb-NO", 0x0414}, {"nn-NO", 0x0814},
    {"fa", 0x0029}, {"fa-IR", 0x0429},
    {"pl", 0x0015}, {"pl-PL", 0x0415},
    {"pt", 0x0016}, {"pt-BR", 0x0416}, {"pt-PT", 0x0816},
    {"pa", 0x0046}, {"pa-IN", 0x0446},
    {"quz-BO", 0x046B}, {"quz-EC", 0x086B}, {"quz-PE", 0x0C6B},
    {"ro", 0x0018}, {"ro-RO", 0x0418},
    {"ru", 0x0019}, {"ru-RU", 0x0419},
    {"smn-FI", 0x243B}, {"smj-NO", 0x103B}, {"smj-SE", 0x143B}, {"se-FI", 0x0C3B},
    {"se-NO", 0x043B}, {"se-SE", 0x083B}, {"sms-FI", 0x203B}, {"sma-NO", 0x183B},
    {"sma-SE", 0x1C3B},
    {"sa", 0x004F}, {"sa-IN", 0x044F},
    {"sr", 0x7C1A}, {"sr-BA-Cyrl", 0x1C1A}, {"sr-SP-Cyrl", 0x0C1A}, {"sr-BA-Latn", 0x181A},
    {"sr-SP-Latn", 0x081A},
    {"sk", 0x001B}, {"sk-SK", 0x041B},
    {"sl", 0x0024}, {"sl-SI", 0x0424},
    {"es", 0x000A}, {"es-AR", 0x2C0A}, {"es-BO", 0x400A}, {"es-CL", 0x340A}, {"es-CO", 0x240A},
    {"es-CR", 0x140A}, {"es-DO", 0x1C0A}, {"es-EC", 0x300A}, {"es-SV", 0x440A},
    {"es-GT", 0x100A}, {"es-HN", 0x480A}, {"es-MX", 0x080A}, {"es-NI", 0x4C0A},
    {"es-PA", 0x180A}, {"es-PY", 0x3C0A}, {"es-PE", 0x280A}, {"es-PR", 0x500A},
    {"es-ES", 0x040A}, {"es-UY", 0x380A}, {"es-VE", 0x200A},
    {"sv", 0x001D}, {"sv-FI", 0x081D}, {"sv-SE", 0x041D},
    {"syr", 0x005A}, {"syr-SY", 0x045A},
    {"ta", 0x0049}, {"ta-IN", 0x0449},
    {"tt", 0x0044}, {"tt-RU", 0x0444},
    {"te", 0x004A}, {"te-IN", 0x044A},
    {"th", 0x001E}, {"th-TH", 0x041E},
    {"tn-ZA", 0x0432},
    {"tr", 0x001F}, {"tr-TR", 0x041F},
    {"uk", 0x0022}, {"uk-UA", 0x0422},
    {"ur", 0x0020}, {"ur-PK", 0x0420},
    {"uz", 0x0043}, {"uz-UZ-Cyrl", 0x0843}, {"uz-UZ-Latn", 0x0443},
    {"vi", 0x002A}, {"vi-VN", 0x042A},
    {"cy-GB", 0x0452},
    {"xh-ZA", 0x0434},
    {"zu-ZA", 0x0435},
};
// clang-format on

std::string hex(uint32_t value) {
    // At least four digits, as in the list above, so failures can be looked up there: 0xC07 prints
    // as "0x0C07", while 0x10407 keeps its five digits. The longest result is "0x" with eight
    // digits and a NUL, 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

TEST(CultureTable, HoldsTheFixedPairsInOrderEachNameAndLcidOnce) {
    const auto table = CultureTable();
    // An ASSERT, not an EXPECT: the loop below uses one index for both lists and would run past
    // the shorter one if the sizes differed.
    ASSERT_EQ(table.size(), std::size(expected_pairs));
    // Catches a row removed from the table and from the expected list alike, which the comparison
    // of the two sizes would let pass.
    ASSERT_EQ(table.size(), 227u);
    // Both sets gather what has been seen so far, since a duplicate would make one direction of
    // the conversion ambiguous.
    std::set<std::u16string> folded_names;
    std::set<uint32_t> lcids;
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected_pairs[i].name);
        EXPECT_EQ(to_utf8(table[i].name), expected_pairs[i].name);
        EXPECT_EQ(hex(table[i].lcid), hex(expected_pairs[i].lcid));
        // Compares the names folded to lower case because the lookup ignores case: "en-us" and
        // "en-US" as two rows would be the same name to it.
        std::u16string folded = table[i].name;
        // The expected names are ASCII, so each character is within the range std::tolower
        // accepts.
        for (char16_t& character : folded)
            character = static_cast<char16_t>(std::tolower(character));
        // insert reports false in `second` when the value is already in the set.
        EXPECT_TRUE(folded_names.insert(folded).second) << "name twice";
        EXPECT_TRUE(lcids.insert(table[i].lcid).second) << "LCID twice";
    }
}

TEST(CultureTable, ConvertsEveryPairBothWays) {
    // Goes through the expected list rather than the table, so a row missing from the table fails
    // here instead of being skipped.
    for (const Pair& pair : expected_pairs) {
        SCOPED_TRACE(std::string(pair.name) + " " + hex(pair.lcid));
        const std::u16string name = to_u16(pair.name);
        // Compared as UTF-8 so that a failure shows readable names.
        EXPECT_EQ(to_utf8(LcidToCultureName(pair.lcid)), pair.name);
        EXPECT_EQ(hex(CultureNameToLcid(name.c_str())), hex(pair.lcid));

        // Both spellings are needed, as the table itself mixes cases: folding only the argument or
        // only the stored name would still pass for some rows, for instance "af" in lower case.
        std::u16string upper = name, lower = name;
        for (char16_t& character : upper)
            character = static_cast<char16_t>(std::toupper(character));
        for (char16_t& character : lower)
            character = static_cast<char16_t>(std::tolower(character));
        EXPECT_EQ(hex(CultureNameToLcid(upper.c_str())), hex(pair.lcid)) << "upper case";
        EXPECT_EQ(hex(CultureNameToLcid(lower.c_str())), hex(pair.lcid)) << "lower case";
        // The LCID with a sort identifier in its upper bits is another value.
        EXPECT_EQ(to_utf8(LcidToCultureName(pair.lcid | 0x10000u)), "") << "sort identifier 1";
    }
}

// Rows picked because a newer culture list or a simple rule would give something else. The script
// stands last, as in "sr-SP-Latn", and two neutral cultures, "sr" (0x7C1A) and "zh-CHT" (0x7C04),
// have identifiers well above the small numbers of the other neutrals.
TEST(CultureTable, TellingRows) {
    struct Case {
        const char* what;
        const char16_t* name;
        uint32_t lcid;
    } const cases[] = {
        {"Spanish of Spain", u"es-ES", 0x040A},
        {"neutral Norwegian", u"no", 0x0014},
        {"Norwegian Bokmal", u"nb-NO", 0x0414},
        {"Norwegian Nynorsk", u"nn-NO", 0x0814},
        {"neutral Serbian, neutral-script identifier", u"sr", 0x7C1A},
        {"traditional Chinese, neutral-script identifier", u"zh-CHT", 0x7C04},
        {"simplified Chinese", u"zh-CHS", 0x0004},
        {"script as third part", u"sr-SP-Latn", 0x081A},
        {"script as third part", u"az-AZ-Cyrl", 0x082C},
        {"script as third part", u"uz-UZ-Latn", 0x0443},
        {"neutral German", u"de", 0x0007},
        {"Swiss German", u"de-CH", 0x0807},
    };
    // Each row is checked in both directions, so a name accepted only as an alias would fail on
    // the way back from its LCID.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hex(CultureNameToLcid(c.name)), hex(c.lcid));
        EXPECT_EQ(LcidToCultureName(c.lcid), std::u16string(c.name));
    }
    // "no" is the neutral of both Norwegian cultures: they share its primary language.
    EXPECT_EQ(CultureNameToLcid(u"nb-NO") & 0x3FF, CultureNameToLcid(u"no"));
    // The low ten bits of an LCID are its primary language. 0x0814 & 0x3FF and 0x0414 & 0x3FF both
    // give 0x0014, the value of "no".
    EXPECT_EQ(CultureNameToLcid(u"nn-NO") & 0x3FF, CultureNameToLcid(u"no"));
}

TEST(CultureTable, ValuesOutsideTheTable) {
    // Each value is close to a valid one, so that a lookup which masks bits or picks the nearest
    // row would be caught. 0x17C1A differs from the row 0x7C1A only in bit 16, and 0x0480 is one
    // below the row 0x0481.
    const struct {
        const char* what;
        uint32_t lcid;
    } lcids[] = {
        {"Spanish, modern sort", 0x0C0A},
        {"zero", 0},
        {"German with a sort identifier", 0x10407},
        {"the largest value", 0xFFFFFFFF},
        {"neutral Serbian with another sort", 0x17C1A},
        {"an unused language", 0x0480},
    };
    // An unknown LCID gives an empty name, not a neutral or default culture: 0x0C0A must not fall
    // back to "es".
    for (const auto& c : lcids)
        EXPECT_EQ(to_utf8(LcidToCultureName(c.lcid)), "") << c.what;

    // Names must match in full. "en-U" and "en-USA" lie on either side of "en-US", blanks are not
    // trimmed, and "bn" is refused although "bn-IN" is in the table.
    const struct {
        const char* what;
        const char16_t* name;
    } names[] = {
        {"empty", u""},
        {"newer form of a region", u"en-029"},
        {"newer script form", u"sr-Latn-CS"},
        {"newer Chinese neutral", u"zh-Hans"},
        {"underscore", u"en_US"},
        {"trailing blank", u"en-US "},
        {"leading blank", u" en-US"},
        {"prefix of a name", u"en-U"},
        {"name and more", u"en-USA"},
        {"primary of a specific-only culture", u"bn"},
    };
    // 0 is the answer for an unknown name, and it cannot be confused with a result because no row
    // has that LCID.
    for (const auto& c : names)
        EXPECT_EQ(hex(CultureNameToLcid(c.name)), hex(0)) << c.what;
    // Null is handled like an unknown name, so callers need no check of their own before asking.
    EXPECT_EQ(CultureNameToLcid(nullptr), 0u) << "null";
    // Upper and lower case alternate within one name here, which the all-upper and all-lower
    // spellings of the earlier test do not cover.
    EXPECT_EQ(CultureNameToLcid(u"eN-uS"), 0x0409u) << "mixed case";
}

} // namespace
