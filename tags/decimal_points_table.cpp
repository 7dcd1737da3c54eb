// The decimal-points table: its ordered items, the look-up by size of a value and the
// two-pass formatting.
#include "tags/decimal_points_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Keeps a sorted list of thresholds and writes numbers with the decimals that the list gives for
// their size. Set and Remove treat a positive threshold and its negative as a pair, so that Lookup
// can work outwards from zero on either side. Format asks Lookup twice, because rounding can move
// a value into another threshold's range.
std::string format_fixed(double value, int decimals) {
    // The first call only measures, without the terminating zero: 3.14159 with 2 decimals gives 4,
    // so the buffer needs 5.
    const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    text.resize(static_cast<size_t>(length));
    return text;
}

} // namespace

void CDecimalPointsTable::Set(double threshold, int decimals) {
    set_one(threshold, decimals);
    if (threshold > 0)
        set_one(-threshold, decimals);
}

bool CDecimalPointsTable::Remove(double threshold) {
    const bool removed = remove_one(threshold);
    if (threshold > 0)
        remove_one(-threshold);
    // Tells only whether the threshold itself had an item; the result for its negative is dropped.
    return removed;
}

void CDecimalPointsTable::set_one(double threshold, int decimals) {
    auto position = items_.begin();
    for (; position != items_.end(); ++position) {
        if ((*position)->threshold == threshold) {
            (*position)->decimals = decimals;
            return;
        }
        // Stopping at the first larger threshold keeps the list ascending, which Lookup relies on:
        // 5 goes between -10 and 10.
        if ((*position)->threshold > threshold)
            break;
    }
    items_.insert(position, std::make_unique<CDecimalPointsItem>(threshold, decimals));
}

bool CDecimalPointsTable::remove_one(double threshold) {
    for (auto position = items_.begin(); position != items_.end(); ++position) {
        if ((*position)->threshold == threshold) {
            items_.erase(position);
            return true;
        }
    }
    return false;
}

const CDecimalPointsItem* CDecimalPointsTable::At(int n) const {
    return n >= 0 && n < Size() ? items_[static_cast<size_t>(n)].get() : nullptr;
}

int CDecimalPointsTable::Lookup(double value, int fallback) const {
    const CDecimalPointsItem* found = nullptr;
    // With items at -100, -10, 10 and 100, the value 50 takes the item 10 and -50 takes -10; 5
    // finds none and gets the fallback.
    for (const auto& item : items_) {
        const double threshold = item->threshold;
        if (value >= 0 && threshold >= 0 && threshold <= value)
            found = item.get(); // ascending: the last one is the largest
        if (value < 0 && threshold <= 0 && threshold >= value && found == nullptr)
            found = item.get(); // ascending: the first one is the smallest
    }
    if (found != nullptr)
        return found->decimals;
    return fallback < 0 ? 6 : fallback;
}

std::u16string CDecimalPointsTable::Format(double value, int fallback) const {
    const std::string first = format_fixed(value, Lookup(value, fallback));
    // With 2 decimals from 0 and 1 from 10, 9.996 first becomes "10.00"; read back as 10 it then
    // gives "10.0".
    const double rounded = std::strtod(first.c_str(), nullptr);
    const std::string second = format_fixed(rounded, Lookup(rounded, fallback));
    return std::u16string(second.begin(), second.end());
}
