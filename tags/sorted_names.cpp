// Building of the sorted name indexes (see sorted_names.h).
#include "tags/sorted_names.h"

#include <algorithm>
#include <numeric>

void BuildSortedIndex(const std::vector<std::u16string>& names, std::vector<std::u16string>& sorted,
                      std::vector<uint16_t>& numbers) {
    std::vector<uint16_t> order(names.size());
    std::iota(order.begin(), order.end(), uint16_t{0});
    // Entry 0 stays first: it is empty and sorts before every name.
    if (!order.empty())
        std::stable_sort(order.begin() + 1, order.end(), [&](uint16_t a, uint16_t b) {
            return CompareTextNoCase(names[a], names[b]) < 0;
        });
    sorted.clear();
    sorted.reserve(order.size());
    for (uint16_t number : order)
        sorted.push_back(names[number]);
    numbers = std::move(order);
}
