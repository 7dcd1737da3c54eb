// The sorted name indexes of the tag database: the tag names, the field names, the class
// names and the member names of each class are kept in case-insensitive order with slot 0
// empty and searched by binary search.
//
//   std::vector<std::u16string> sorted; std::vector<uint16_t> numbers;
//   BuildSortedIndex(names, sorted, numbers);
//   int slot = 0; bool found = FindSortedName(sorted, u"MOTOR", slot);
#pragma once

#include "platform/text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The case-insensitive comparison of the sorting: negative, 0 or positive.
inline int CompareTextNoCase(std::u16string_view a, std::u16string_view b) {
    return platform::compare_ignoring_case(a, b);
}

// Binary search over slots 1..entries-1 of a sorted index whose slot i holds name_at(i);
// slot 0 is never compared. Found: true and the slot; not found: false and the slot where
// the text belongs (1 for an index without names).
template <class NameAt>
bool FindSortedName(int entries, std::u16string_view text, int& slot, NameAt&& name_at) {
    slot = 1;
    if (entries < 2)
        return false;
    int low = 1;
    int high = entries - 1;
    while (low <= high) {
        const int middle = (low + high + 1) / 2;
        const int order = CompareTextNoCase(text, name_at(middle));
        if (order == 0) {
            slot = middle;
            return true;
        }
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    slot = low;
    return false;
}

inline bool FindSortedName(const std::vector<std::u16string>& sorted, std::u16string_view text,
                           int& slot) {
    return FindSortedName(static_cast<int>(sorted.size()), text, slot,
                          [&](int index) -> std::u16string_view { return sorted[index]; });
}

// Sorts the 1-based names (entry 0 empty) into `sorted` with the number of each slot in
// `numbers`; the empty entry 0 lands in slot 0.
void BuildSortedIndex(const std::vector<std::u16string>& names, std::vector<std::u16string>& sorted,
                      std::vector<uint16_t>& numbers);
