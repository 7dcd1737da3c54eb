// Parsing of tag integration references and the binding of the integration library.
#include "tags/tag_integration.h"

#include "platform/tag_integration_api.h"
#include "platform/text.h"
#include "tags/tag_seams.h"
#include "tags/tags_runtime.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Takes a reference apart at its slashes and stores up to eight parts by position, the first
// giving the kind and the others names, numbers and modes. When the second part is not a driver or
// server name, it is looked up as a source in the integration library, whose properties then fill
// the members. The library is loaded once, on the first such lookup, through the binding held by
// the tags runtime. If the library or the source is not there, parsing goes on and those members
// stay as they were.
constexpr size_t parsed_length = 1024;
// Six literal characters, a backslash followed by u002F; the doubled backslash keeps the compiler
// from reading an escape.
constexpr std::u16string_view slash_escape = u"\\u002F";

// The parts of the text between runs of "/" (no empty part).
std::vector<std::u16string_view> split_parts(std::u16string_view text) {
    std::vector<std::u16string_view> parts;
    size_t position = 0;
    while (position < text.size()) {
        while (position < text.size() && text[position] == u'/')
            ++position;
        const size_t start = position;
        while (position < text.size() && text[position] != u'/')
            ++position;
        // Empty parts vanish, so "a//b" gives two parts and an omitted part moves the later ones
        // up by one position.
        if (position > start)
            parts.push_back(text.substr(start, position - start));
    }
    return parts;
}

bool starts_ignoring_case(std::u16string_view text, std::u16string_view keyword) {
    return text.size() >= keyword.size() &&
           platform::equal_ignoring_case(text.substr(0, keyword.size()), keyword);
}

int kind_of(std::u16string_view keyword) {
    if (starts_ignoring_case(keyword, u"DRIVER"))
        return 1;
    // Must come before the OPC test, because the match is by prefix and "OPCUA" would otherwise be
    // taken as kind 2.
    if (starts_ignoring_case(keyword, u"OPCUA"))
        return 3;
    if (starts_ignoring_case(keyword, u"OPC"))
        return 2;
    if (starts_ignoring_case(keyword, u"SOURCE"))
        return 4;
    return 0;
}

int access_of(std::u16string_view text) {
    if (platform::equal_ignoring_case(text, u"Read"))
        return 0;
    return platform::equal_ignoring_case(text, u"Write") ? 1 : 2;
}

int scan_mode_of(std::u16string_view text) {
    if (platform::equal_ignoring_case(text, u"Always"))
        return 1;
    return platform::equal_ignoring_case(text, u"Screen") ? 0 : 2;
}

} // namespace

int UnescapeSlashes(CPelString<1>& text) {
    std::u16string_view view(text.GetString(), static_cast<size_t>(text.GetLength()));
    size_t from = 0;
    for (size_t found = view.find(slash_escape, from); found != std::u16string_view::npos;
         found = view.find(slash_escape, from)) {
        const int index = static_cast<int>(found);
        text.Delete(index, static_cast<int>(slash_escape.size()));
        text.Insert(index, u"/");
        // The view is taken again after each edit, since its length and perhaps its buffer are out
        // of date.
        view = std::u16string_view(text.GetString(), static_cast<size_t>(text.GetLength()));
        from = found + 1;
    }
    return text.GetLength();
}

// Keeps the pointer, not a copy, so the text must live as long as source_text is used.
TagIntegrationRef::TagIntegrationRef(const char16_t* text) : source_text(text) {
    Parse();
}

int TagIntegrationRef::Parse() {
    // A null text leaves the members untouched and gives the same 1 as a parsed one.
    if (source_text == nullptr)
        return 1;
    std::u16string_view text(source_text, platform::wide_length(source_text));
    if (text.size() > parsed_length)
        text = text.substr(0, parsed_length);
    const std::vector<std::u16string_view> parts = split_parts(text);
    for (size_t number = 1; number <= parts.size() && number <= 8; ++number) {
        if (number == 1) {
            kind = kind_of(parts[0]);
            continue;
        }
        CPelString<1> part(parts[number - 1]);
        UnescapeSlashes(part);
        const std::u16string_view value(part.GetString(), static_cast<size_t>(part.GetLength()));
        switch (number) {
        case 2:
            // Kinds 0, 3 and 4 all take the source lookup.
            if (kind == 1)
                driver_name = value;
            else if (kind == 2)
                server_name = value;
            else
                ReadSource(value);
            break;
        case 3:
            item = value;
            break;
        case 4:
            first_real = platform::text_to_double(value);
            break;
        case 5:
            second_real = platform::text_to_double(value);
            break;
        case 6:
            access = access_of(value);
            break;
        case 7:
            scan_mode = scan_mode_of(value);
            break;
        // Only part 8 arrives here; the loop ignores further parts.
        default:
            original_tag = value;
            break;
        }
    }
    return 1;
}

void TagIntegrationRef::ReadSource(std::u16string_view name) {
    CTagIntegrationInterface* integration = GetTagIntegrationInstance();
    if (integration == nullptr)
        return;
    // The library takes a terminated string, which a view does not guarantee.
    const std::u16string source_name(name);
    CTagIntegrationSource* source = integration->GetSource(source_name.c_str());
    if (source == nullptr)
        return;
    // Replaces the kind read from the keyword, so later code sees the kind of the source itself.
    kind = source->Kind();
    server_name = source->Property(5);
    source_text_6 = source->Property(6);
    source_number = platform::text_to_int(source->Property(7));
    driver_name = source->Property(3);
    source_text_4 = source->Property(4);
    source_value_19 = platform::text_to_int(source->Property(19));
    source_value_20 = platform::text_to_int(source->Property(20));
    source_value_22 = platform::text_to_int(source->Property(22));
    source_value_21 = static_cast<float>(platform::text_to_double(source->Property(21)));
}

CTagIntegrationBinding::~CTagIntegrationBinding() {
    if (module_ != 0)
        platform::free_module(module_);
}

platform::EntryPoint CTagIntegrationBinding::GetInstanceEntry() {
    // Held during the load, so that two threads asking first do not both load the module.
    std::lock_guard hold(lock_);
    if (!load_tried_) {
        // Set before the attempt: a failed load is not tried again for the life of the binding.
        load_tried_ = true;
        module_ = platform::load_module(u"TagIntegrationAPI.dll");
        if (module_ != 0)
            get_instance_ = platform::get_entry_point(module_, "TagIntegrationGetInstance");
    }
    return get_instance_;
}

CTagIntegrationInterface* GetTagIntegrationInstance() {
    const platform::EntryPoint entry = TagsRuntime().m_tagIntegration.GetInstanceEntry();
    if (entry == nullptr)
        return nullptr;
    // The instance is requested anew on each call; only the entry point is remembered.
    return platform::from_entry_point<TagIntegrationGetInstanceEntry>(entry)();
}
