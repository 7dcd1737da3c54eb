// CDecimalPointsTable: value thresholds and the number of decimals a value of that size
// is shown with, kept in ascending order of threshold, and the formatting that uses
// them. Callers hold RuntimeLock.
//
//   table.Set(10, 2);                         // items -10 and 10
//   std::u16string text = table.Format(50, -1);   // "50.00"
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDecimalPointsItem {
public:
    CDecimalPointsItem(double threshold_value, int decimals_value)
        : threshold(threshold_value), decimals(decimals_value) {}
    virtual ~CDecimalPointsItem() = default;

    double threshold;
    int32_t decimals;
};

class CDecimalPointsTable {
public:
    virtual ~CDecimalPointsTable() = default;

    // Sets the item of the threshold, and of its negative when the threshold is positive.
    void Set(double threshold, int decimals);
    // Removes the item of the threshold (and of its negative when positive); false when
    // the threshold had none.
    bool Remove(double threshold);
    void Reset() { items_.clear(); }
    int Size() const { return static_cast<int>(items_.size()); }
    // Item n in ascending order of threshold, null out of range.
    const CDecimalPointsItem* At(int n) const;
    // The decimals of the value's size; `fallback` (6 when negative) when no item applies.
    int Lookup(double value, int fallback) const;
    // The value written with its decimals, rounded once more with the decimals of the
    // rounded value so that a value rounding up across a threshold uses its decimals.
    std::u16string Format(double value, int fallback) const;

private:
    void set_one(double threshold, int decimals);
    bool remove_one(double threshold);

    std::vector<std::unique_ptr<CDecimalPointsItem>> items_;
};
