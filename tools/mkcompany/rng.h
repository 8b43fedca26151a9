#pragma once
// The generator's random source: xoshiro256** seeded through splitmix64. Its
// sequence depends only on the seed, so a company is the same on every run
// and every machine (no standard-library distributions, whose results vary
// between implementations).

#include <cstddef>
#include <cstdint>

namespace vantor::mkcompany {

class Rng {
public:
    explicit Rng(uint64_t seed) {
        for (uint64_t& s : state_) {
            seed += 0x9E3779B97F4A7C15ull;
            uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s = z ^ (z >> 31);
        }
    }

    uint64_t Next() {
        const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
        const uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = Rotl(state_[3], 45);
        return result;
    }

    // A value in [0, n); 0 when n is 0.
    uint32_t Below(uint32_t n) {
        if (n == 0) return 0;
        return static_cast<uint32_t>(((Next() >> 32) * n) >> 32);
    }
    // A value in [lo, hi].
    int32_t Between(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(Below(static_cast<uint32_t>(hi - lo + 1)));
    }
    // True with the given chance in percent.
    bool Percent(uint32_t p) { return Below(100) < p; }

    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }

private:
    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t state_[4];
};

}  // namespace vantor::mkcompany
