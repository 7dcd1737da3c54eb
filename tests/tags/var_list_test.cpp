// Tests of CVarList, the reference list with a hash index behind the retentive pending
// list and the CHANGED watch list: a long run of adds and removals checked step by step
// against a plain list, so that removals inside probe runs and across the end of the
// table, and the growth of the index, keep every reference findable exactly once.
#include "tags/var_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

CVar var_of(int number) {
    CVar var{};
    var.tag = static_cast<uint16_t>(1 + number % 700);
    var.index = static_cast<int16_t>(-(number / 700));
    var.offset = static_cast<uint16_t>(number % 3);
    return var;
}

bool same(const CVar& a, const CVar& b) {
    return a.tag == b.tag && a.index == b.index && a.member == b.member && a.field == b.field &&
           a.flags == b.flags && a.offset == b.offset;
}

// The plain list CVarList must behave as: append when absent, and on removal the last
// entry takes the place of the removed one.
struct CModel {
    std::vector<CVar> entries;

    size_t find(const CVar& var) const {
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](const CVar& entry) { return same(entry, var); });
        return static_cast<size_t>(at - entries.begin());
    }
    bool add(const CVar& var) {
        if (find(var) != entries.size())
            return false;
        entries.push_back(var);
        return true;
    }
    bool remove(const CVar& var) {
        const size_t at = find(var);
        if (at == entries.size())
            return false;
        entries[at] = entries.back();
        entries.pop_back();
        return true;
    }
};

void expect_equal(const CVarList& list, const CModel& model, int universe, int step) {
    ASSERT_EQ(list.Size(), model.entries.size()) << "step " << step;
    for (size_t i = 0; i < model.entries.size(); ++i)
        ASSERT_TRUE(same(list.Entries()[i], model.entries[i])) << "step " << step << " entry " << i;
    for (int number = 0; number < universe; ++number)
        ASSERT_EQ(list.Contains(var_of(number)), model.find(var_of(number)) != model.entries.size())
            << "step " << step << " reference " << number;
}

TEST(VarList, AddsAndRemovalsKeepEveryReferenceFindableOnce) {
    constexpr int universe = 3000;
    std::mt19937 random(12);
    CVarList list;
    CModel model;
    for (int step = 0; step < 40000; ++step) {
        // Mostly adds at first, so the index grows through several sizes, then mostly
        // removals, so it empties again.
        const bool add =
            std::uniform_int_distribution<int>(0, 99)(random) < (step < 20000 ? 70 : 30);
        const CVar var = var_of(std::uniform_int_distribution<int>(0, universe - 1)(random));
        if (add)
            ASSERT_EQ(list.Add(var), model.add(var)) << "step " << step;
        else
            ASSERT_EQ(list.Remove(var), model.remove(var)) << "step " << step;
        if (step % 3989 == 0)
            expect_equal(list, model, universe, step);
    }
    expect_equal(list, model, universe, -1);
}

TEST(VarList, ClearForgetsEveryReferenceAndTheListFillsAgain) {
    CVarList list;
    for (int number = 0; number < 100; ++number)
        EXPECT_TRUE(list.Add(var_of(number)));
    EXPECT_FALSE(list.Add(var_of(5)));
    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_FALSE(list.Contains(var_of(5)));
    EXPECT_FALSE(list.Remove(var_of(5)));
    EXPECT_TRUE(list.Add(var_of(5)));
    EXPECT_TRUE(list.Contains(var_of(5)));
    EXPECT_EQ(list.Size(), 1u);
}

TEST(VarList, ReferencesDifferingInAnyByteAreDistinct) {
    CVar base{};
    base.tag = 7;
    CVar variants[6] = {base, base, base, base, base, base};
    variants[1].index = -1;
    variants[2].member = 1;
    variants[3].field = 1;
    variants[4].flags = 1;
    variants[5].offset = 1;
    CVarList list;
    for (const CVar& var : variants)
        EXPECT_TRUE(list.Add(var));
    EXPECT_EQ(list.Size(), 6u);
    EXPECT_TRUE(list.Remove(variants[3]));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(list.Contains(variants[i]), i != 3) << "variant " << i;
}

} // namespace
