// The layer index of the active fill list: nearest members of its bit sets
// across word and summary boundaries, and layers gained by growing.
#include <gtest/gtest.h>

#include <vector>

#include "render/active_layers.h"

namespace qvz::test {
namespace {

// Each case fills a fresh set of 65536 indices and asks about one index. Both queries are strict:
// the index itself never counts, so a set holding only 70 answers -1 and false at 70.
TEST(LayerBits, NearestMembersAcrossWordAndSummaryBoundaries) {
    struct Case {
        const char* name;
        std::vector<uint32_t> members;
        uint32_t at;
        int32_t highestBelow;
        bool anyAbove;
    };
    // Words hold 64 indices and a summary word covers 64 words, or 4096 indices. So 63 and 64
    // straddle two words, 4095 and 4096 two summary words, while 10 and 3000 lie in words 0 and 46
    // under one summary word.
    const Case cases[] = {
        {"empty set", {}, 5000, -1, false},
        {"only the index itself", {70}, 70, -1, false},
        {"neighbours in one word", {3, 5, 7}, 5, 3, true},
        {"bit 63 below the next word", {63, 64}, 64, 63, false},
        {"bit 0 of a word above bit 63", {63, 64}, 63, -1, true},
        {"a word further down in the same summary", {10, 3000}, 3000, 10, false},
        {"across a summary word", {4095, 4096}, 4096, 4095, false},
        {"a summary word further down", {7, 65535}, 65535, 7, false},
        {"a summary word further up", {7, 65535}, 7, -1, true},
        {"index 0", {0}, 0, -1, false},
        {"last index", {0, 65535}, 65535, 0, false},
    };
    for (const Case& c : cases) {
        LayerBits bits;
        ASSERT_TRUE(bits.Resize(65536));
        for (uint32_t m : c.members) bits.Set(m);
        EXPECT_EQ(bits.HighestBelow(c.at), c.highestBelow) << c.name;
        EXPECT_EQ(bits.AnyAbove(c.at), c.anyAbove) << c.name;
    }
}

// Indices 100 and 101 share word 1, so its summary bit must survive the first clear and go with
// the second; a stale bit would lead the search from 9000 to an empty word.
TEST(LayerBits, ClearingTheLastMemberOfAWordEmptiesItsSummaryBit) {
    LayerBits bits;
    ASSERT_TRUE(bits.Resize(10000));
    bits.Set(100);
    bits.Set(101);
    bits.Set(9000);
    bits.Clear(100);
    EXPECT_EQ(bits.HighestBelow(9000), 101);
    bits.Clear(101);
    EXPECT_EQ(bits.HighestBelow(9000), -1);
    EXPECT_TRUE(bits.AnyAbove(5));
    bits.Clear(9000);
    EXPECT_FALSE(bits.AnyAbove(5));
}

TEST(ActiveLayers, GrowingKeepsActiveLayersAndClampsLaterLayersToTheLast) {
    ActiveLayers layers;
    ASSERT_TRUE(layers.Reserve(3));
    FillStyle low, high;
    low.id = 0x00010002;
    high.id = 0x00070001;  // beyond the three layers: counted in the last
    // The layer is the id's upper 16 bits, limited to the last layer held: 7 becomes 2 here, and 7
    // again after growing.
    EXPECT_EQ(layers.LayerOf(&low), 1u);
    EXPECT_EQ(layers.LayerOf(&high), 2u);
    layers.SetTop(1, &low);
    layers.AddHiding(1);
    ASSERT_TRUE(layers.Reserve(5000));
    EXPECT_EQ(layers.LayerOf(&high), 7u);
    EXPECT_EQ(layers.Top(1), &low);
    EXPECT_EQ(layers.ActiveBelow(4999), 1);
    EXPECT_TRUE(layers.HidingAbove(0));
    EXPECT_FALSE(layers.HidingAbove(1));
    // Layers gained by growing start without a top fill.
    EXPECT_EQ(layers.Top(4000), nullptr);
    // One call drops both the top and the hiding count.
    layers.Empty(1);
    EXPECT_EQ(layers.ActiveBelow(4999), -1);
    EXPECT_FALSE(layers.HidingAbove(0));
}

}  // namespace
}  // namespace qvz::test
