// The screens and their mnemonics (see screen_list.h): name normalisation and the
// parse of a screen's mnemonic list text.
#include "tags/screen_list.h"

#include "platform/text.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

namespace {

// Keeps the registered screens in a map from normalised name to node, and turns a screen's list
// text into typed values once, on first registration. Add hands the text to ParseList, which cuts
// it into items; parse_item splits name from value and parse_value decides the type. Lookups
// normalise their arguments with the same functions as the storing side, which is what makes case,
// a missing "#" and the screen's file extension irrelevant. The lookups return pointers into the
// map, so they hold only while the screen stays registered.
std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && platform::is_wide_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && platform::is_wide_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The value of one item: a tag it resolves to, a quoted text, or a number.
CMneumonicValue parse_value(std::u16string_view text) {
    CMneumonicValue value;
    // A text that starts with a letter but does not parse as a tag falls through to the branches
    // below, where var is cleared again because the failed parse may have written to it.
    if (!text.empty() && platform::is_wide_alpha(text.front()) &&
        ParseVarText(value.var, text, nullptr)) {
        value.kind = CMneumonicValue::kind_tag;
    } else if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') {
        value.var = CVar{};
        value.kind = CMneumonicValue::kind_text;
        value.text = text.substr(1, text.size() - 2);
    } else {
        value.var = CVar{};
        value.number = platform::text_to_double(text);
    }
    // Looks at the whole value text, so a "[" inside a quoted text sets the flag too.
    value.array_flag = text.find(u'[') != std::u16string_view::npos ? 1 : 0;
    return value;
}

// One item "#name: value"; false when it is no mnemonic.
bool parse_item(std::u16string_view item, std::u16string& name, CMneumonicValue& value) {
    item = trim(item);
    // Rejects a lone "#" and an item such as "#: 5" that has no name before its colon.
    if (item.size() < 2 || item.front() != u'#' || item[1] == u':')
        return false;
    const size_t colon = item.find(u':');
    name = NormalisedMnemonicName(item.substr(0, colon));
    value = CMneumonicValue();
    // A name without a colon, or with nothing after it, is still a mnemonic and is stored with a
    // default-constructed value.
    if (colon == std::u16string_view::npos)
        return true;
    const std::u16string_view text = trim(item.substr(colon + 1));
    if (!text.empty())
        value = parse_value(text);
    return true;
}

} // namespace

std::u16string NormalisedScreenName(std::u16string_view screen) {
    std::u16string name = platform::upper_copy(screen);
    const size_t dot = name.rfind(u'.');
    // Only an extension at the very end counts: "main.scr" has 8 characters and its dot at 4, so 4
    // + 4 matches and "MAIN" remains. Upper-casing came first, so the comparison covers lower-case
    // extensions.
    if (dot != std::u16string::npos && dot + 4 == name.size() &&
        (name.compare(dot, 4, u".SCR") == 0 || name.compare(dot, 4, u".SCC") == 0))
        name.resize(dot);
    return name;
}

std::u16string NormalisedMnemonicName(std::u16string_view mnemonic) {
    std::u16string name(mnemonic);
    // "limit" and "#Limit" both become "#LIMIT"; an empty name becomes "#".
    if (name.empty() || name.front() != u'#')
        name.insert(name.begin(), u'#');
    platform::make_upper(name);
    return name;
}

// Items run from one "#" to the next outside double quotes.
void CScreenNode::ParseList(std::u16string_view list) {
    // Text ahead of the first "#" is dropped.
    size_t start = list.find(u'#');
    while (start != std::u16string_view::npos) {
        size_t end = start + 1;
        bool quoted = false;
        // In "#Limit: 100 #Tag: Tank1" the first item runs from 0 to the "#" at 12, and the second
        // from there to the end. A "#" between quotes does not end an item; a quote left open
        // makes the item run to the end of the list.
        for (; end < list.size() && (quoted || list[end] != u'#'); ++end)
            if (list[end] == u'"')
                quoted = !quoted;
        std::u16string name;
        CMneumonicValue value;
        if (parse_item(list.substr(start, end - start), name, value))
            mnemonics.insert_or_assign(std::move(name), std::move(value));
        start = end < list.size() ? end : std::u16string_view::npos;
    }
}

void CScreenList::Add(std::u16string_view screen, std::u16string_view list) {
    auto [place, added] = nodes_.try_emplace(NormalisedScreenName(screen));
    // To give a registered screen another list, it must be removed before it is added again.
    if (!added)
        return;
    place->second = std::make_unique<CScreenNode>();
    place->second->mnemonics.reserve(17);
    place->second->ParseList(list);
}

void CScreenList::Remove(std::u16string_view screen) {
    // Frees the node with its mnemonics, so pointers got earlier from FindScreen or Find must not
    // be used afterwards. An unknown name changes nothing.
    nodes_.erase(NormalisedScreenName(screen));
}

const CScreenNode* CScreenList::FindScreen(std::u16string_view screen) const {
    const auto found = nodes_.find(NormalisedScreenName(screen));
    return found != nodes_.end() ? found->second.get() : nullptr;
}

const CMneumonicValue* CScreenList::Find(std::u16string_view screen,
                                         std::u16string_view mnemonic) const {
    const CScreenNode* node = FindScreen(screen);
    if (node == nullptr)
        return nullptr;
    const auto found = node->mnemonics.find(NormalisedMnemonicName(mnemonic));
    return found != node->mnemonics.end() ? &found->second : nullptr;
}

std::vector<std::u16string> CScreenList::Names() const {
    std::vector<std::u16string> names;
    for (const auto& [name, node] : nodes_)
        names.push_back(name);
    return names;
}

bool FindMneumonicValue(std::u16string_view mnemonic, const char16_t* screen,
                        CMneumonicValue& value) {
    if (mnemonic.empty() || screen == nullptr || screen[0] == 0)
        return false;
    const CMneumonicValue* found = TagsRuntime().m_screens.Find(screen, mnemonic);
    if (found == nullptr)
        return false;
    // Copies the value, so the caller's result outlives a later removal of the screen.
    value = *found;
    return true;
}
