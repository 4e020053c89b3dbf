// Chunk pools and the size-class allocator: class selection, chunk release
// rules, alignment, and exhaustion that returns null and leaves state as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geom/pool.h"

namespace qvz {
namespace {

// Requests on both sides of a limit (16 and 17, 32 and 33) pin it: a request equal to a class's
// size still fits. Zero bytes get class 0, and 1025 is past the last class, giving -1.
TEST(SizeClasses, RequestsPickTheFirstClassThatFits) {
    struct Case {
        size_t request;
        int sizeClass;
    };
    const Case cases[] = {{0, 0},   {1, 0},   {16, 0},  {17, 1},   {32, 1},  {33, 2},
                          {128, 3}, {129, 4}, {512, 5}, {1024, 6}, {1025, -1}};
    for (const Case& c : cases) EXPECT_EQ(SizeClassOf(c.request), c.sizeClass) << c.request;
}

TEST(AllocBlock, PayloadsAreAlignedAndUsable) {
    // 1025 and 70000 have no size class, so alignment and freeing are also checked for blocks
    // outside the class pools.
    const size_t sizes[] = {1, 16, 17, 100, 1024, 1025, 70000};
    for (size_t size : sizes) {
        auto* block = static_cast<uint8_t*>(AllocBlock(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << size;
        for (size_t i = 0; i < size; i++) block[i] = uint8_t(i);
        FreeBlock(block);
    }
    FreeBlock(nullptr);
}

TEST(AllocBlock, LastFreeOfAClassChunkReleasesIt) {
    // Class 6 holds 25 items a chunk and nothing else in this test uses it.
    size_t before = SizeClassChunkCount(6);
    std::vector<void*> blocks;
    // 1000 bytes fall in class 6, so 25 blocks fill one chunk and the 26th opens another. The +2
    // below holds only if no class 6 chunk has a free item at the start.
    for (int i = 0; i < 26; i++) blocks.push_back(AllocBlock(1000));
    EXPECT_EQ(SizeClassChunkCount(6), before + 2);
    FreeBlock(blocks.back());
    blocks.pop_back();
    EXPECT_EQ(SizeClassChunkCount(6), before + 1);
    for (void* block : blocks) FreeBlock(block);
    EXPECT_EQ(SizeClassChunkCount(6), before);
}

TEST(AllocBlock, PlainBlocksComeFromThePlatformAndFreeInEitherMode) {
    void* pooled = AllocBlock(100);
    size_t held = PlatformBytesInUse();
    SetPlainBlocks(true);
    void* plain = AllocBlock(100);
    ASSERT_NE(plain, nullptr);
    EXPECT_GE(PlatformBytesInUse(), held + 100) << "drawn from the platform";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plain) % 16, 0u);
    // Each block is freed under the opposite mode to the one it was allocated in, so FreeBlock has
    // to go by the block and not by the current setting.
    FreeBlock(pooled);
    SetPlainBlocks(false);
    FreeBlock(plain);
    EXPECT_EQ(PlatformBytesInUse(), held) << "given back to the platform";
}

TEST(AllocBlock, OverflowingAndOverBudgetRequestsFail) {
    EXPECT_EQ(AllocBlock(SIZE_MAX), nullptr);
    // Adding 16 bytes to SIZE_MAX - 8 would wrap round to 7, so a size check made after such an
    // addition would let it through.
    EXPECT_EQ(AllocBlock(SIZE_MAX - 8), nullptr);
    EXPECT_EQ(AllocBlock(MemoryBudget() + 1), nullptr);
}

TEST(ChunkPool, RendererPoolKeepsEmptyChunksUntilTrimmed) {
    // 40 is not a multiple of 16, so aligned items must lie at least 48 bytes apart. At 600 items
    // a chunk, the 601st opens a second one.
    ChunkPool edges(40, 600, true);
    std::vector<void*> items;
    for (int i = 0; i < 601; i++) {
        void* item = PoolAlloc(edges);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(item) % 16, 0u);
        items.push_back(item);
    }
    EXPECT_EQ(PoolChunkCount(edges), 2u);
    for (void* item : items) PoolFree(edges, item);
    EXPECT_EQ(PoolChunkCount(edges), 2u);
    PoolTrim(edges);
    EXPECT_EQ(PoolChunkCount(edges), 0u);
}

TEST(ChunkPool, ItemsComeInAddressOrderAndDriftBackToOldChunks) {
    ChunkPool pool(8, 4, true);
    std::vector<char*> items;
    for (int i = 0; i < 8; i++) items.push_back(static_cast<char*>(PoolAlloc(pool)));
    for (int i = 1; i < 4; i++) EXPECT_GT(items[i], items[i - 1]);
    // Freeing an item of the first chunk makes it current again.
    PoolFree(pool, items[1]);
    EXPECT_EQ(PoolAlloc(pool), items[1]);
    PoolClear(pool);
    EXPECT_EQ(PoolChunkCount(pool), 0u);
}

TEST(ChunkPool, FreeCountFollowsEveryChunk) {
    ChunkPool pool(24, 4, false);
    std::vector<void*> items;
    for (int i = 0; i < 10000; i++) items.push_back(PoolAlloc(pool));
    EXPECT_EQ(PoolChunkCount(pool), 2500u);
    EXPECT_EQ(pool.freeItems, 0u);
    for (size_t i = 0; i < items.size(); i += 2) PoolFree(pool, items[i]);
    EXPECT_EQ(pool.freeItems, 5000u);
    // The loop above freed two items in every chunk of four and emptied none. The odd indexes
    // below 5000 now empty the first 1250 chunks: of 7500 free items, 5000 leave with those chunks
    // and 2500 stay.
    for (size_t i = 1; i < items.size() / 2; i += 2) PoolFree(pool, items[i]);
    EXPECT_EQ(PoolChunkCount(pool), 1250u);  // chunks emptied go back at once
    EXPECT_EQ(pool.freeItems, 2500u);
    PoolClear(pool);
    EXPECT_EQ(pool.freeItems, 0u);
}

TEST(ChunkPool, ZeroPayloadItemsDoNotOverlap) {
    ChunkPool pool(0, 3, false);
    void* a = PoolAlloc(pool);
    void* b = PoolAlloc(pool);
    void* c = PoolAlloc(pool);
    // `c` stays live so that the chunk, which this pool releases when empty, survives and can hand
    // out the same addresses again.
    PoolFree(pool, b);
    PoolFree(pool, a);
    EXPECT_EQ(PoolAlloc(pool), a);
    EXPECT_EQ(PoolAlloc(pool), b);
    PoolFree(pool, a);
    PoolFree(pool, b);
    PoolFree(pool, c);
    EXPECT_EQ(PoolChunkCount(pool), 0u);
}

TEST(ChunkPool, ExhaustionReturnsNullAndLeavesThePoolUsable) {
    ChunkPool pool(64, 10, true);
    void* first = PoolAlloc(pool);
    ASSERT_NE(first, nullptr);
    std::vector<void*> items{first};
    for (int i = 1; i < 10; i++) items.push_back(PoolAlloc(pool));
    size_t budget = MemoryBudget();
    // With the budget equal to what is in use, any new chunk fails. The checks before the budget
    // is restored are EXPECT, not ASSERT, so a failure cannot skip that step and starve later
    // tests.
    SetMemoryBudget(PlatformBytesInUse());
    EXPECT_EQ(PoolAlloc(pool), nullptr);
    EXPECT_EQ(AllocBlock(5000), nullptr);
    EXPECT_EQ(PoolChunkCount(pool), 1u);
    PoolFree(pool, items.back());
    items.pop_back();
    void* again = PoolAlloc(pool);  // served from the existing chunk
    EXPECT_NE(again, nullptr);
    items.push_back(again);
    SetMemoryBudget(budget);
    EXPECT_NE(PoolAlloc(pool), nullptr);
    EXPECT_EQ(PoolChunkCount(pool), 2u);
}

}  // namespace
}  // namespace qvz
