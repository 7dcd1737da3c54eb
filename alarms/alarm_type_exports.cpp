// ALGetTypeName: the names of the seven alarm types, by their type bit. The tag list
// reader takes an empty name as an invalid alarm type.
#include "exports/al.h"

#include "foundation/export_guard.h"

#include <algorithm>
#include <string_view>

namespace {

std::u16string_view alarm_type_name(int type) {
    switch (type) {
    case 1:
        return u"HiHi";
    case 2:
        return u"Hi";
    case 4:
        return u"Lo";
    case 8:
        return u"LoLo";
    case 16:
        return u"Change";
    case 32:
        return u"Deviation+";
    case 64:
        return u"Deviation-";
    default:
        return u"";
    }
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
