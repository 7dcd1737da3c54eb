// CRandomGenerator: the pseudo-random sequence behind RAND, integers 0..32767 from a
// 32-bit linear congruential state. Calls may come from any thread at once: the state
// advances by one compare-exchange, so no two calls take the same step.
//
//   CRandomGenerator random(platform::tick_count());
//   double fraction = random.next() / 32767.0;
#pragma once

#include <atomic>
#include <cstdint>

class CRandomGenerator {
public:
    static constexpr int largest = 32767;

    explicit CRandomGenerator(uint32_t seed) : state_(seed) {}

    // Starts the sequence again from `seed`.
    void seed(uint32_t seed) { state_.store(seed, std::memory_order_relaxed); }

    // The next number of the sequence, 0..largest.
    int next() {
        uint32_t current = state_.load(std::memory_order_relaxed);
        uint32_t advanced = step(current);
        while (!state_.compare_exchange_weak(current, advanced, std::memory_order_relaxed))
            advanced = step(current);
        return static_cast<int>((advanced >> 16) & largest);
    }

private:
    static uint32_t step(uint32_t state) { return state * 214013u + 2531011u; }

    std::atomic<uint32_t> state_;
};
