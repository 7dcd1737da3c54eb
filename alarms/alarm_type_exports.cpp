// ALGetTypeName and ALGetTypeNumber: the names of the seven alarm types, by their type
// bit, from the string table. The tag list reader takes an empty name as an invalid
// alarm type.
#include "exports/al.h"

#include "foundation/export_guard.h"
#include "foundation/resource_strings.h"
#include "platform/text.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace {

struct CAlarmTypeName {
    int bit;
    int resource;
};

constexpr CAlarmTypeName alarm_type_names[] = {{16, 210}, {1, 211},  {2, 212}, {8, 213},
                                               {4, 214},  {32, 215}, {64, 216}};

std::u16string_view alarm_type_name(int type) {
    for (const CAlarmTypeName& entry : alarm_type_names) {
        if (entry.bit == type)
            return ResourceString(entry.resource);
    }
    return {};
}

// Upper-cased name to type bit, made once by the first caller (a function-local static
// is built exactly once however many threads ask at the same time).
const std::map<std::u16string, int>& type_numbers_by_name() {
    static const std::map<std::u16string, int> numbers = [] {
        std::map<std::u16string, int> made;
        for (const CAlarmTypeName& entry : alarm_type_names) {
            const std::u16string name = platform::upper_copy(ResourceString(entry.resource));
            if (!name.empty())
                made.emplace(name, entry.bit);
        }
        return made;
    }();
    return numbers;
}

} // namespace

extern "C" VX_EXPORT char16_t* ALGetTypeName(int type, char16_t* buffer, int size) {
    return run_guarded(u"ALGetTypeName", buffer, [&] {
        if (buffer == nullptr || size < 1)
            return buffer;
        const std::u16string_view name = alarm_type_name(type);
        const size_t kept = std::min(name.size(), static_cast<size_t>(size - 1));
        std::copy_n(name.data(), kept, buffer);
        buffer[kept] = 0;
        return buffer;
    });
}

extern "C" VX_EXPORT int ALGetTypeNumber(const char16_t* name) {
    return run_guarded(u"ALGetTypeNumber", -1, [name] {
        const std::u16string wanted = platform::upper_copy(name == nullptr ? u"" : name);
        const auto& numbers = type_numbers_by_name();
        const auto found = numbers.find(wanted);
        return found == numbers.end() ? -1 : found->second;
    });
}
