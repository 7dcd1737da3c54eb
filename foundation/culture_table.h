// The culture table: the 227 fixed pairs of culture name and Windows locale identifier
// (LCID) behind both conversions that language set-up and the translation data use.
// The LCIDs are 16-bit language identifiers with sort identifier 0; the names keep the
// older forms with the script as a third part ("sr-SP-Latn") and "zh-CHS" / "zh-CHT".
//
//   LcidToCultureName(0x0807);     // u"de-CH"
//   CultureNameToLcid(u"EN-us");   // 0x0409
#pragma once

#include <cstdint>
#include <span>

struct CultureTableEntry {
    const char16_t* name;
    uint32_t lcid;
};

// The pairs in their fixed order (grouped by primary language); every name and every
// LCID occurs once.
std::span<const CultureTableEntry> CultureTable();

// The name paired with exactly this LCID (all 32 bits compared, so an LCID with a sort
// identifier is not found); the empty text for any other value. The text is constant.
const char16_t* LcidToCultureName(uint32_t lcid);

// The LCID of the pair whose name equals the text ignoring case; 0 for null, the empty
// text or an unlisted name (newer forms such as "en-029" are not listed).
uint32_t CultureNameToLcid(const char16_t* name);
