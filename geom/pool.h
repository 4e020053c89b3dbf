// Fixed-size item pools and the one size-class allocator every subsystem uses.
// Both report exhaustion by returning null; platform memory is drawn under a
// process-wide budget so that exhaustion is reported instead of the process
// being killed. Payloads are 16-byte aligned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvz {

struct PoolChunk;

// Items of one size, carved from chunks of a fixed number of items. Each item
// is preceded by a 16-byte word pointing back to its chunk.
struct ChunkPool {
    size_t itemSize = 0;          // bytes per item, chunk word included
    uint32_t itemsPerChunk = 0;
    bool keepEmpty = false;       // keep emptied chunks until PoolTrim
    uint32_t nextChunkNumber = 0; // chunks ever made
    size_t freeItems = 0;         // free items over all chunks
    PoolChunk* firstChunk = nullptr;
    PoolChunk* lastChunk = nullptr;
    PoolChunk* currentChunk = nullptr;

    ChunkPool() = default;
    ChunkPool(size_t payloadSize, uint32_t perChunk, bool keepEmptyChunks);
    ChunkPool(const ChunkPool&) = delete;
    ChunkPool& operator=(const ChunkPool&) = delete;
    ~ChunkPool();
};

// Configures an unused pool; no chunk is made before the first allocation.
void PoolSetup(ChunkPool& pool, size_t payloadSize, uint32_t itemsPerChunk, bool keepEmpty);
void* PoolAlloc(ChunkPool& pool);
void PoolFree(ChunkPool& pool, void* item);
// Releases every chunk that has no item in use.
void PoolTrim(ChunkPool& pool);
// Releases every chunk whatever it holds.
void PoolClear(ChunkPool& pool);
size_t PoolChunkCount(const ChunkPool& pool);

// Requests up to 1024 bytes come from seven size classes (16..1024 bytes);
// larger ones straight from the platform. Null on exhaustion or overflow.
// Each thread keeps a few freed blocks per class and reuses them without a
// lock; any thread may free any block.
void* AllocBlock(size_t size);
void FreeBlock(void* block);
// With plain blocks on, every block comes straight from the platform, so a
// memory checker sees each one (a block resting in a class chunk hides its
// use after free); blocks drawn either way may be freed in either mode.
void SetPlainBlocks(bool plain);
// Size class index of a request, or -1 when it goes to the platform.
int SizeClassOf(size_t size);
// Chunks currently held by one size class (for tests and statistics), after
// the calling thread's spare blocks of that class are handed back.
size_t SizeClassChunkCount(int sizeClass);

// Platform memory: every chunk and large block is drawn from here.
void* PlatformAlloc(size_t size);
void PlatformFree(void* memory, size_t size);
// Memory a library draws for itself, counted against the budget without
// being allocated here: false (nothing charged) when it does not fit.
bool ChargeBudget(size_t bytes);
void RefundBudget(size_t bytes);
void SetMemoryBudget(size_t bytes);
size_t MemoryBudget();
size_t PlatformBytesInUse();

constexpr size_t DEFAULT_MEMORY_BUDGET = size_t(1) << 30;

// Releases the chunks of the size classes at process end.
void ShutdownMemory();

}  // namespace qvz
