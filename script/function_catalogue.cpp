// The function catalogue: filled from the fixed list, looked up by upper-case name.
#include "script/function_catalogue.h"

#include "platform/text.h"
#include "script/builtin_function_list.h"
#include "script/script_runtime.h"

namespace {

// Turns the fixed list into names and counts indexed by function number, plus a map from
// upper-case name to number. build must run first: until then find fails and no number is in
// range. name gives an empty string for a number out of range or skipped, and both admits rules
// test that before they index the counts.
const std::u16string no_name;

} // namespace

void FunctionCatalogue::build() {
    // Rebuilt from nothing, so that a second start-up in the process holds one copy.
    names_.assign(builtin_function_numbers, std::u16string());
    counts_.assign(builtin_function_numbers, 0);
    for (const CBuiltinFunctionEntry& entry : BuiltinFunctionList) {
        names_[entry.number] = entry.name;
        counts_[entry.number] = entry.count;
    }
    name_map_.clear();
    // Numbers are taken in ascending order, so of two entries whose names differ only in case the
    // higher number is the one find returns.
    for (int number = 0; number < count(); ++number) {
        if (!names_[number].empty())
            name_map_[platform::upper_copy(names_[number])] = number;
    }
}

const std::u16string& FunctionCatalogue::name(int number) const {
    if (number < 0 || number >= count())
        return no_name;
    return names_[number];
}

int32_t FunctionCatalogue::argument_count(int number) const {
    if (number < 0 || number >= count())
        return 0;
    return counts_[number];
}

bool FunctionCatalogue::find(std::u16string_view name, int& number) const {
    const auto found = name_map_.find(platform::upper_copy(name));
    if (found == name_map_.end())
        return false;
    number = found->second;
    return true;
}

bool FunctionCatalogue::compiler_admits(int number, int arguments) const {
    if (name(number).empty())
        return false;
    // A count of -1 also has 0xFFFF in its low half and so passes here. A count of 0x10002 admits
    // 2 arguments here but not in executor_admits, which compares the whole value.
    const uint16_t low = static_cast<uint16_t>(counts_[number] & 0xFFFF);
    return low == 0xFFFF || low == arguments;
}

bool FunctionCatalogue::executor_admits(int number, int arguments) const {
    if (name(number).empty())
        return false;
    const int32_t expected = counts_[number];
    return expected == handler_checks_count || expected == any_count || expected == arguments;
}

void BuildFunctionCatalogue() {
    ScriptRuntime().m_catalogue.build();
}
