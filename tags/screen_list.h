// CScreenList: the screens that the viewer registered, each a CScreenNode with its
// mnemonics parsed once from the list text given when the screen was first added.
// Names are normalised: screens upper-cased without ".SCR" or ".SCC", mnemonics
// upper-cased with a leading "#". Callers hold RuntimeLock.
//
//   TagsRuntime().m_screens.Add(u"main.scr", u"#Limit: 100 #Tag: Tank1");
//   const CMneumonicValue* limit = TagsRuntime().m_screens.Find(u"MAIN", u"limit");
#pragma once

#include "tags/mneumonic_value.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CScreenNode {
public:
    // Parses the mnemonic list text (items from each "#"; invalid items are skipped).
    void ParseList(std::u16string_view list);
    std::unordered_map<std::u16string, CMneumonicValue> mnemonics;
};

class CScreenList {
public:
    // Registers the screen; a new screen's mnemonics come from the list text, a screen
    // already registered keeps its own.
    void Add(std::u16string_view screen, std::u16string_view list);
    void Remove(std::u16string_view screen);
    const CScreenNode* FindScreen(std::u16string_view screen) const;
    // The screen's value of the mnemonic, null when either is missing.
    const CMneumonicValue* Find(std::u16string_view screen, std::u16string_view mnemonic) const;
    // The registered screens' names as normalised, in name order.
    std::vector<std::u16string> Names() const;
    // Deletes every registered screen with its mnemonics.
    void DeleteAllNodes() { nodes_.clear(); }

private:
    std::map<std::u16string, std::unique_ptr<CScreenNode>> nodes_;
};

std::u16string NormalisedScreenName(std::u16string_view screen);
std::u16string NormalisedMnemonicName(std::u16string_view mnemonic);

// VXGetMneumonicValue: copies the screen's value of the mnemonic; false when a name is
// null or empty or the screen lacks it. The caller holds RuntimeLock.
bool FindMneumonicValue(std::u16string_view mnemonic, const char16_t* screen,
                        CMneumonicValue& value);
