// Walking chains of record numbers: a chain without a repeat is followed to
// its end; one that comes back to a record it has met ends within about
// three times its length, wherever the loop starts, however long it is.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/chain.h"

namespace {

// Follows next[] from `first` as a reader does; returns the records given.
std::vector<uint32_t> Follow(const std::vector<uint32_t>& next, uint32_t first) {
    std::vector<uint32_t> given;
    vantor::store::ChainWalk walk(first);
    for (uint32_t r = first; r != 0 && given.size() < 100000;) {
        given.push_back(r);
        r = r < next.size() ? next[r] : 0;
        if (r != 0 && !walk.Moves(r)) break;
    }
    return given;
}

TEST(StoreChain, ChainWithoutRepeatIsFollowedToItsEnd) {
    std::vector<uint32_t> next(5001, 0);
    for (uint32_t r = 1; r < 5000; ++r) next[r] = r + 1;
    EXPECT_EQ(Follow(next, 1).size(), 5000u);
    // Descending and scattered orders are chains too.
    std::vector<uint32_t> down(101, 0);
    for (uint32_t r = 2; r <= 100; ++r) down[r] = r - 1;
    EXPECT_EQ(Follow(down, 100).size(), 100u);
}

TEST(StoreChain, LoopEndsSoonAfterItCloses) {
    struct Case {
        uint32_t lead;  // records before the loop
        uint32_t loop;  // records in the loop
    };
    for (Case c : {Case{0, 1}, Case{0, 2}, Case{3, 1}, Case{0, 7}, Case{10, 33}, Case{500, 500},
                   Case{1, 4096}, Case{1000, 1}}) {
        SCOPED_TRACE(testing::Message() << c.lead << " then a loop of " << c.loop);
        const uint32_t n = c.lead + c.loop;
        std::vector<uint32_t> next(n + 1, 0);
        for (uint32_t r = 1; r < n; ++r) next[r] = r + 1;
        next[n] = c.lead + 1;  // back to the first record of the loop
        const std::vector<uint32_t> given = Follow(next, 1);
        EXPECT_GE(given.size(), n) << "every record of the chain is given";
        EXPECT_LE(given.size(), 3 * n) << "the loop is noticed";
    }
}

}  // namespace
