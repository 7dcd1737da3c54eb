// The 227 pairs of the culture table and the two lookups over them. The table is
// constant data: both conversions touch no shared state and take no lock.
#include "foundation/culture_table.h"

#include "platform/text.h"

#include <iterator>
#include <string_view>

namespace {

// clang-format off
constexpr CultureTableEntry culture_pairs[] = {
    {u"af", 0x0036}, {u"af-ZA", 0x0436},
    {u"sq", 0x001C}, {u"sq-AL", 0x041C},
    {u"ar", 0x0001}, {u"ar-DZ", 0x1401}, {u"ar-BH", 0x3C01}, {u"ar-EG", 0x0C01}, {u"ar-IQ", 0x0801},
    {u"ar-JO", 0x2C01}, {u"ar-KW", 0x3401}, {u"ar-LB", 0x3001}, {u"ar-LY", 0x1001},
    {u"ar-MA", 0x1801}, {u"ar-OM", 0x2001}, {u"ar-QA", 0x4001}, {u"ar-SA", 0x0401},
    {u"ar-SY", 0x2801}, {u"ar-TN", 0x1C01}, {u"ar-AE", 0x3801}, {u"ar-YE", 0x2401},
    {u"hy", 0x002B}, {u"hy-AM", 0x042B},
    {u"az", 0x002C}, {u"az-AZ-Cyrl", 0x082C}, {u"az-AZ-Latn", 0x042C},
    {u"eu", 0x002D}, {u"eu-ES", 0x042D},
    {u"be", 0x0023}, {u"be-BY", 0x0423},
    {u"bn-IN", 0x0445},
    {u"bs-BA-Latn", 0x141A},
    {u"bg", 0x0002}, {u"bg-BG", 0x0402},
    {u"ca", 0x0003}, {u"ca-ES", 0x0403},
    {u"zh-HK", 0x0C04}, {u"zh-MO", 0x1404}, {u"zh-CN", 0x0804}, {u"zh-CHS", 0x0004},
    {u"zh-SG", 0x1004}, {u"zh-TW", 0x0404}, {u"zh-CHT", 0x7C04},
    {u"hr", 0x001A}, {u"hr-BA", 0x101A}, {u"hr-HR", 0x041A},
    {u"cs", 0x0005}, {u"cs-CZ", 0x0405},
    {u"da", 0x0006}, {u"da-DK", 0x0406},
    {u"div", 0x0065}, {u"div-MV", 0x0465},
    {u"nl", 0x0013}, {u"nl-BE", 0x0813}, {u"nl-NL", 0x0413},
    {u"en", 0x0009}, {u"en-AU", 0x0C09}, {u"en-BZ", 0x2809}, {u"en-CA", 0x1009}, {u"en-CB", 0x2409},
    {u"en-IE", 0x1809}, {u"en-JM", 0x2009}, {u"en-NZ", 0x1409}, {u"en-PH", 0x3409},
    {u"en-ZA", 0x1C09}, {u"en-TT", 0x2C09}, {u"en-GB", 0x0809}, {u"en-US", 0x0409},
    {u"en-ZW", 0x3009},
    {u"et", 0x0025}, {u"et-EE", 0x0425},
    {u"fo", 0x0038}, {u"fo-FO", 0x0438},
    {u"fi", 0x000B}, {u"fi-FI", 0x040B},
    {u"fr", 0x000C}, {u"fr-BE", 0x080C}, {u"fr-CA", 0x0C0C}, {u"fr-FR", 0x040C}, {u"fr-LU", 0x140C},
    {u"fr-MC", 0x180C}, {u"fr-CH", 0x100C},
    {u"gl", 0x0056}, {u"gl-ES", 0x0456},
    {u"ka", 0x0037}, {u"ka-GE", 0x0437},
    {u"de", 0x0007}, {u"de-AT", 0x0C07}, {u"de-DE", 0x0407}, {u"de-LI", 0x1407}, {u"de-LU", 0x1007},
    {u"de-CH", 0x0807},
    {u"el", 0x0008}, {u"el-GR", 0x0408},
    {u"gu", 0x0047}, {u"gu-IN", 0x0447},
    {u"he", 0x000D}, {u"he-IL", 0x040D},
    {u"hi", 0x0039}, {u"hi-IN", 0x0439},
    {u"hu", 0x000E}, {u"hu-HU", 0x040E},
    {u"is", 0x000F}, {u"is-IS", 0x040F},
    {u"id", 0x0021}, {u"id-ID", 0x0421},
    {u"it", 0x0010}, {u"it-IT", 0x0410}, {u"it-CH", 0x0810},
    {u"ja", 0x0011}, {u"ja-JP", 0x0411},
    {u"kn", 0x004B}, {u"kn-IN", 0x044B},
    {u"kk", 0x003F}, {u"kk-KZ", 0x043F},
    {u"sw", 0x0041}, {u"sw-KE", 0x0441},
    {u"kok", 0x0057}, {u"kok-IN", 0x0457},
    {u"ko", 0x0012}, {u"ko-KR", 0x0412},
    {u"ky", 0x0040}, {u"ky-KG", 0x0440},
    {u"lv", 0x0026}, {u"lv-LV", 0x0426},
    {u"lt", 0x0027}, {u"lt-LT", 0x0427},
    {u"mk", 0x002F}, {u"mk-MK", 0x042F},
    {u"ms", 0x003E}, {u"ms-BN", 0x083E}, {u"ms-MY", 0x043E},
    {u"ml-IN", 0x044C},
    {u"mt-MT", 0x043A},
    {u"mi-NZ", 0x0481},
    {u"mr", 0x004E}, {u"mr-IN", 0x044E},
    {u"mn", 0x0050}, {u"mn-MN", 0x0450},
    {u"ns-ZA", 0x046C},
    {u"no", 0x0014}, {u"nb-NO", 0x0414}, {u"nn-NO", 0x0814},
    {u"fa", 0x0029}, {u"fa-IR", 0x0429},
    {u"pl", 0x0015}, {u"pl-PL", 0x0415},
    {u"pt", 0x0016}, {u"pt-BR", 0x0416}, {u"pt-PT", 0x0816},
    {u"pa", 0x0046}, {u"pa-IN", 0x0446},
    {u"quz-BO", 0x046B}, {u"quz-EC", 0x086B}, {u"quz-PE", 0x0C6B},
    {u"ro", 0x0018}, {u"ro-RO", 0x0418},
    {u"ru", 0x0019}, {u"ru-RU", 0x0419},
    {u"smn-FI", 0x243B}, {u"smj-NO", 0x103B}, {u"smj-SE", 0x143B}, {u"se-FI", 0x0C3B},
    {u"se-NO", 0x043B}, {u"se-SE", 0x083B}, {u"sms-FI", 0x203B}, {u"sma-NO", 0x183B},
    {u"sma-SE", 0x1C3B},
    {u"sa", 0x004F}, {u"sa-IN", 0x044F},
    {u"sr", 0x7C1A}, {u"sr-BA-Cyrl", 0x1C1A}, {u"sr-SP-Cyrl", 0x0C1A}, {u"sr-BA-Latn", 0x181A},
    {u"sr-SP-Latn", 0x081A},
    {u"sk", 0x001B}, {u"sk-SK", 0x041B},
    {u"sl", 0x0024}, {u"sl-SI", 0x0424},
    {u"es", 0x000A}, {u"es-AR", 0x2C0A}, {u"es-BO", 0x400A}, {u"es-CL", 0x340A}, {u"es-CO", 0x240A},
    {u"es-CR", 0x140A}, {u"es-DO", 0x1C0A}, {u"es-EC", 0x300A}, {u"es-SV", 0x440A},
    {u"es-GT", 0x100A}, {u"es-HN", 0x480A}, {u"es-MX", 0x080A}, {u"es-NI", 0x4C0A},
    {u"es-PA", 0x180A}, {u"es-PY", 0x3C0A}, {u"es-PE", 0x280A}, {u"es-PR", 0x500A},
    {u"es-ES", 0x040A}, {u"es-UY", 0x380A}, {u"es-VE", 0x200A},
    {u"sv", 0x001D}, {u"sv-FI", 0x081D}, {u"sv-SE", 0x041D},
    {u"syr", 0x005A}, {u"syr-SY", 0x045A},
    {u"ta", 0x0049}, {u"ta-IN", 0x0449},
    {u"tt", 0x0044}, {u"tt-RU", 0x0444},
    {u"te", 0x004A}, {u"te-IN", 0x044A},
    {u"th", 0x001E}, {u"th-TH", 0x041E},
    {u"tn-ZA", 0x0432},
    {u"tr", 0x001F}, {u"tr-TR", 0x041F},
    {u"uk", 0x0022}, {u"uk-UA", 0x0422},
    {u"ur", 0x0020}, {u"ur-PK", 0x0420},
    {u"uz", 0x0043}, {u"uz-UZ-Cyrl", 0x0843}, {u"uz-UZ-Latn", 0x0443},
    {u"vi", 0x002A}, {u"vi-VN", 0x042A},
    {u"cy-GB", 0x0452},
    {u"xh-ZA", 0x0434},
    {u"zu-ZA", 0x0435},
};
// clang-format on

static_assert(std::size(culture_pairs) == 227);

} // namespace

std::span<const CultureTableEntry> CultureTable() {
    return culture_pairs;
}

const char16_t* LcidToCultureName(uint32_t lcid) {
    for (const CultureTableEntry& entry : culture_pairs) {
        if (entry.lcid == lcid)
            return entry.name;
    }
    return u"";
}

uint32_t CultureNameToLcid(const char16_t* name) {
    if (name == nullptr)
        return 0;
    const std::u16string_view text(name);
    for (const CultureTableEntry& entry : culture_pairs) {
        if (platform::equal_ignoring_case(entry.name, text))
            return entry.lcid;
    }
    return 0;
}
