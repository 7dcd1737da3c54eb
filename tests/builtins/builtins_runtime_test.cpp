// The built-in library's room: RAND's generator gives the same sequence to any number of
// threads at once, and shut-down renews the room, seeding a fresh generator.
#include "builtins/builtins_runtime.h"
#include "builtins/random_generator.h"
#include "platform/clock.h"

#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

// Checks the random generator alone, shared between threads, and as the built-in library keeps it.
// A seed fixes the whole sequence, so the tests compare draws either with known numbers or with a
// second generator given the same seed. The last test needs the tick source replaced, because the
// renewed generator is seeded from it.
TEST(RandomGeneratorTest, TheSequenceStaysInRangeAndFollowsTheSeed) {
    CRandomGenerator random(1);
    EXPECT_EQ(random.next(), 41);
    EXPECT_EQ(random.next(), 18467);
    EXPECT_EQ(random.next(), 6334);
    random.seed(1);
    EXPECT_EQ(random.next(), 41);
    for (int i = 0; i < 100000; ++i) {
        const int number = random.next();
        ASSERT_GE(number, 0);
        ASSERT_LE(number, CRandomGenerator::largest);
    }
}

TEST(RandomGeneratorTest, ThreadsDrawingAtOnceShareOneSequenceWithoutRepeatingAStep) {
    constexpr int threads = 4;
    constexpr int draws = 20000;
    CRandomGenerator expected(77);
    std::vector<int> sequence;
    for (int i = 0; i < threads * draws; ++i)
        sequence.push_back(expected.next());
    CRandomGenerator shared(77);
    std::vector<std::vector<int>> drawn(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&shared, &drawn, t] {
            for (int i = 0; i < draws; ++i)
                drawn[t].push_back(shared.next());
        });
    for (std::thread& worker : workers)
        worker.join();
    std::vector<int> all;
    for (const std::vector<int>& part : drawn)
        all.insert(all.end(), part.begin(), part.end());
    // Which thread gets which number varies from run to run, so both lists are sorted; a step
    // drawn twice or lost would still make them differ.
    std::sort(all.begin(), all.end());
    std::sort(sequence.begin(), sequence.end());
    EXPECT_EQ(all, sequence);
}

TEST(BuiltinsRuntimeTest, ShutDownRenewsTheRoomWithAFreshlySeededGenerator) {
    platform::set_tick_source_for_testing([] { return 4242u; });
    {
        test_support::ProductFolder product;
        test_support::QuietRuntime runtime(product);
        // Seed 1 would make the next draw 41. The runtime's end at the closing brace must replace
        // this generator with one seeded from the tick 4242.
        BuiltinsRuntime().m_random.seed(1);
    }
    const int after_renewal = BuiltinsRuntime().m_random.next();
    platform::set_tick_source_for_testing({});
    CRandomGenerator fresh(4242);
    EXPECT_EQ(after_renewal, fresh.next());
    EXPECT_NE(after_renewal, CRandomGenerator(1).next());
}

} // namespace
