// Chunk pools and the size-class allocator. Invariant: an item's chunk word
// always names the chunk it was carved from, and a chunk's free list holds
// exactly its items that are not in use (blocks resting in a thread's spare
// cache count as in use).
#include "geom/pool.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace qvz {

namespace {

constexpr size_t ALIGNMENT = 16;
// Each item starts with this many bytes holding its chunk pointer, so the
// payload that follows stays 16-byte aligned.
constexpr size_t ITEM_HEADER = 16;
// Each AllocBlock payload starts with this many bytes holding its size.
constexpr size_t BLOCK_HEADER = 16;
// Set in the size word of a block that a size class would hold but that
// came from the platform (plain blocks).
constexpr size_t PLAIN_BLOCK = size_t(1) << 63;

constexpr size_t RoundUp(size_t n) { return (n + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }

struct FreeItem {
    FreeItem* next;
};

std::atomic<size_t> g_budget{DEFAULT_MEMORY_BUDGET};
std::atomic<size_t> g_inUse{0};
std::atomic<bool> g_plainBlocks{false};

}  // namespace

struct alignas(16) PoolChunk {
    ChunkPool* owner;
    PoolChunk* next;
    PoolChunk* previous;
    FreeItem* freeItems;
    size_t platformBytes;
    uint32_t inUse;
    uint32_t number;
};

static_assert(sizeof(PoolChunk) % ALIGNMENT == 0, "chunk header keeps items aligned");

bool ChargeBudget(size_t bytes) {
    size_t held = g_inUse.load(std::memory_order_relaxed);
    do {
        if (bytes > g_budget.load(std::memory_order_relaxed) ||
            held > g_budget.load(std::memory_order_relaxed) - bytes)
            return false;
    } while (!g_inUse.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
}

void RefundBudget(size_t bytes) { g_inUse.fetch_sub(bytes, std::memory_order_relaxed); }

void* PlatformAlloc(size_t size) {
    if (size == 0) size = 1;
    if (!ChargeBudget(size)) return nullptr;
    void* memory = std::aligned_alloc(ALIGNMENT, RoundUp(size));
    if (!memory) RefundBudget(size);
    return memory;
}

void PlatformFree(void* memory, size_t size) {
    if (!memory) return;
    if (size == 0) size = 1;
    std::free(memory);
    RefundBudget(size);
}

void SetMemoryBudget(size_t bytes) { g_budget.store(bytes, std::memory_order_relaxed); }
size_t MemoryBudget() { return g_budget.load(std::memory_order_relaxed); }
size_t PlatformBytesInUse() { return g_inUse.load(std::memory_order_relaxed); }

ChunkPool::ChunkPool(size_t payloadSize, uint32_t perChunk, bool keepEmptyChunks) {
    PoolSetup(*this, payloadSize, perChunk, keepEmptyChunks);
}

ChunkPool::~ChunkPool() { PoolClear(*this); }

void PoolSetup(ChunkPool& pool, size_t payloadSize, uint32_t itemsPerChunk, bool keepEmpty) {
    // A free item keeps its list link in the payload, so the payload holds one.
    if (payloadSize < sizeof(FreeItem)) payloadSize = sizeof(FreeItem);
    pool.itemSize = RoundUp(payloadSize + ITEM_HEADER);
    pool.itemsPerChunk = itemsPerChunk ? itemsPerChunk : 1;
    pool.keepEmpty = keepEmpty;
}

static char* FirstItemOf(PoolChunk* chunk) { return reinterpret_cast<char*>(chunk + 1); }

static PoolChunk* NewChunk(ChunkPool& pool) {
    if (pool.itemSize > (SIZE_MAX - sizeof(PoolChunk)) / pool.itemsPerChunk) return nullptr;
    size_t bytes = sizeof(PoolChunk) + pool.itemSize * pool.itemsPerChunk;
    void* memory = PlatformAlloc(bytes);
    if (!memory) return nullptr;
    auto* chunk = new (memory) PoolChunk{&pool, nullptr, pool.lastChunk, nullptr, bytes, 0,
                                         pool.nextChunkNumber++};
    // Chain the items in address order: build the list back to front.
    char* items = FirstItemOf(chunk);
    for (uint32_t i = pool.itemsPerChunk; i-- > 0;) {
        char* item = items + size_t(i) * pool.itemSize;
        *reinterpret_cast<PoolChunk**>(item) = chunk;
        auto* free = reinterpret_cast<FreeItem*>(item + ITEM_HEADER);
        free->next = chunk->freeItems;
        chunk->freeItems = free;
    }
    if (pool.lastChunk)
        pool.lastChunk->next = chunk;
    else
        pool.firstChunk = chunk;
    pool.lastChunk = chunk;
    pool.freeItems += pool.itemsPerChunk;
    return chunk;
}

static void UnlinkChunk(ChunkPool& pool, PoolChunk* chunk) {
    if (chunk->previous)
        chunk->previous->next = chunk->next;
    else
        pool.firstChunk = chunk->next;
    if (chunk->next)
        chunk->next->previous = chunk->previous;
    else
        pool.lastChunk = chunk->previous;
    if (pool.currentChunk == chunk) pool.currentChunk = pool.firstChunk;
    pool.freeItems -= pool.itemsPerChunk - chunk->inUse;
    PlatformFree(chunk, chunk->platformBytes);
}

void* PoolAlloc(ChunkPool& pool) {
    if (pool.itemSize == 0) return nullptr;
    PoolChunk* chunk = pool.currentChunk;
    if (!chunk || !chunk->freeItems) {
        // Only walk the list when some chunk has a free item: filling a
        // large pool then stays linear.
        chunk = pool.freeItems > 0 ? pool.firstChunk : nullptr;
        while (chunk && !chunk->freeItems) chunk = chunk->next;
        if (!chunk) chunk = NewChunk(pool);
        if (!chunk) return nullptr;
        pool.currentChunk = chunk;
    }
    FreeItem* item = chunk->freeItems;
    chunk->freeItems = item->next;
    chunk->inUse++;
    pool.freeItems--;
    return item;
}

static PoolChunk* ChunkOfItem(void* item) {
    return *reinterpret_cast<PoolChunk**>(static_cast<char*>(item) - ITEM_HEADER);
}

void PoolFree(ChunkPool& pool, void* item) {
    if (!item) return;
    PoolChunk* chunk = ChunkOfItem(item);
    auto* free = static_cast<FreeItem*>(item);
    free->next = chunk->freeItems;
    chunk->freeItems = free;
    chunk->inUse--;
    pool.freeItems++;
    if (chunk->inUse == 0 && !pool.keepEmpty) {
        UnlinkChunk(pool, chunk);
        return;
    }
    // Allocations drift back to the oldest chunks.
    if (!pool.currentChunk || chunk->number < pool.currentChunk->number) pool.currentChunk = chunk;
}

void PoolTrim(ChunkPool& pool) {
    PoolChunk* chunk = pool.firstChunk;
    while (chunk) {
        PoolChunk* next = chunk->next;
        if (chunk->inUse == 0) UnlinkChunk(pool, chunk);
        chunk = next;
    }
}

void PoolClear(ChunkPool& pool) {
    while (pool.firstChunk) UnlinkChunk(pool, pool.firstChunk);
    pool.currentChunk = nullptr;
}

size_t PoolChunkCount(const ChunkPool& pool) {
    size_t count = 0;
    for (PoolChunk* chunk = pool.firstChunk; chunk; chunk = chunk->next) count++;
    return count;
}

namespace {

constexpr int SIZE_CLASS_COUNT = 7;
constexpr size_t CLASS_SIZES[SIZE_CLASS_COUNT] = {16, 32, 64, 128, 256, 512, 1024};
constexpr uint32_t CLASS_ITEMS_PER_CHUNK[SIZE_CLASS_COUNT] = {1200, 800, 400, 200, 100, 50, 25};
// Spare blocks a thread keeps per class (about 112 KiB in all); an empty
// cache is refilled with half as many at once from free items.
constexpr uint32_t CACHE_LIMIT[SIZE_CLASS_COUNT] = {256, 256, 256, 128, 64, 32, 16};

struct SizeClasses {
    std::mutex lock;
    ChunkPool pools[SIZE_CLASS_COUNT];
    SizeClasses() {
        for (int i = 0; i < SIZE_CLASS_COUNT; i++)
            PoolSetup(pools[i], CLASS_SIZES[i] + BLOCK_HEADER, CLASS_ITEMS_PER_CHUNK[i], false);
    }
};

// Never destroyed: blocks may still be freed by static destructors at exit.
SizeClasses& Classes() {
    static SizeClasses* classes = new SizeClasses;
    return *classes;
}

// Each thread keeps a few freed blocks of every class and hands them out
// again without taking the lock. Cached blocks still count as in use in
// their chunks; a thread returns them when its cache overflows, when it
// asks for chunk statistics and when it ends. A block may be freed on a
// thread other than the one that drew it: it simply joins that thread's
// cache, and every chunk operation still happens under the lock. The cache
// is plain data (no construction on first use); a separate guard returns
// its blocks at thread end and closes it for frees that come later.
struct ThreadCache {
    FreeItem* spare[SIZE_CLASS_COUNT];
    uint32_t count[SIZE_CLASS_COUNT];
    bool guarded;
    bool closed;
};

thread_local ThreadCache t_cache{};

// Returns the spare blocks of one class, keeping `keep` of them.
[[gnu::noinline]] void ReturnSpare(int sizeClass, uint32_t keep) {
    ThreadCache& cache = t_cache;
    if (cache.count[sizeClass] <= keep) return;
    SizeClasses& classes = Classes();
    std::lock_guard<std::mutex> guard(classes.lock);
    while (cache.count[sizeClass] > keep) {
        FreeItem* item = cache.spare[sizeClass];
        cache.spare[sizeClass] = item->next;
        cache.count[sizeClass]--;
        PoolFree(classes.pools[sizeClass], item);
    }
}

void ReturnAllSpare() {
    for (int i = 0; i < SIZE_CLASS_COUNT; i++) ReturnSpare(i, 0);
}

bool CacheOpen();

// Takes one block under the lock and, when the thread's cache is open,
// moves up to half its limit of already free items into it as well (no
// chunk is made for them).
[[gnu::noinline]] char* RefillAndTake(int sizeClass) {
    SizeClasses& classes = Classes();
    ChunkPool& pool = classes.pools[sizeClass];
    std::lock_guard<std::mutex> guard(classes.lock);
    char* block = static_cast<char*>(PoolAlloc(pool));
    if (!block || !CacheOpen()) return block;
    ThreadCache& cache = t_cache;
    for (uint32_t i = CACHE_LIMIT[sizeClass] / 2; i > 0 && pool.freeItems > 0; i--) {
        auto* item = static_cast<FreeItem*>(PoolAlloc(pool));
        item->next = cache.spare[sizeClass];
        cache.spare[sizeClass] = item;
        cache.count[sizeClass]++;
    }
    return block;
}

struct CacheGuard {
    ~CacheGuard() {
        ReturnAllSpare();
        t_cache.closed = true;
    }
};

// True when the calling thread's cache may keep a block.
bool CacheOpen() {
    ThreadCache& cache = t_cache;
    if (cache.closed) return false;
    if (!cache.guarded) {
        thread_local CacheGuard guard;
        cache.guarded = true;
    }
    return true;
}

}  // namespace

// Classes double from 16 bytes: the class is the bit length of size - 1, less 4.
int SizeClassOf(size_t size) {
    if (size <= CLASS_SIZES[0]) return 0;
    if (size > CLASS_SIZES[SIZE_CLASS_COUNT - 1]) return -1;
    return int(64 - __builtin_clzll(uint64_t(size - 1))) - 4;
}

size_t SizeClassChunkCount(int sizeClass) {
    if (sizeClass < 0 || sizeClass >= SIZE_CLASS_COUNT) return 0;
    ReturnSpare(sizeClass, 0);
    SizeClasses& classes = Classes();
    std::lock_guard<std::mutex> guard(classes.lock);
    return PoolChunkCount(classes.pools[sizeClass]);
}

void SetPlainBlocks(bool plain) { g_plainBlocks.store(plain, std::memory_order_relaxed); }

void* AllocBlock(size_t size) {
    int sizeClass = SizeClassOf(size);
    if (sizeClass >= 0 && g_plainBlocks.load(std::memory_order_relaxed)) {
        auto* block = static_cast<char*>(PlatformAlloc(size + BLOCK_HEADER));
        if (!block) return nullptr;
        *reinterpret_cast<size_t*>(block) = size | PLAIN_BLOCK;
        return block + BLOCK_HEADER;
    }
    char* block;
    if (sizeClass >= 0) {
        ThreadCache& cache = t_cache;
        if (FreeItem* item = cache.spare[sizeClass]) {
            cache.spare[sizeClass] = item->next;
            cache.count[sizeClass]--;
            block = reinterpret_cast<char*>(item);
        } else {
            block = RefillAndTake(sizeClass);
        }
    } else {
        if (size > SIZE_MAX - BLOCK_HEADER) return nullptr;
        block = static_cast<char*>(PlatformAlloc(size + BLOCK_HEADER));
    }
    if (!block) return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    return block + BLOCK_HEADER;
}

void FreeBlock(void* payload) {
    if (!payload) return;
    char* block = static_cast<char*>(payload) - BLOCK_HEADER;
    size_t size = *reinterpret_cast<size_t*>(block);
    if (size & PLAIN_BLOCK) {
        PlatformFree(block, (size & ~PLAIN_BLOCK) + BLOCK_HEADER);
        return;
    }
    int sizeClass = SizeClassOf(size);
    if (sizeClass >= 0) {
        if (!CacheOpen()) {
            SizeClasses& classes = Classes();
            std::lock_guard<std::mutex> guard(classes.lock);
            PoolFree(classes.pools[sizeClass], block);
            return;
        }
        ThreadCache& cache = t_cache;
        auto* item = reinterpret_cast<FreeItem*>(block);
        item->next = cache.spare[sizeClass];
        cache.spare[sizeClass] = item;
        // Overflow returns half at once, so the lock is taken rarely.
        if (++cache.count[sizeClass] > CACHE_LIMIT[sizeClass]) ReturnSpare(sizeClass, CACHE_LIMIT[sizeClass] / 2);
    } else {
        PlatformFree(block, size + BLOCK_HEADER);
    }
}

void ShutdownMemory() {
    ReturnAllSpare();
    SizeClasses& classes = Classes();
    std::lock_guard<std::mutex> guard(classes.lock);
    for (ChunkPool& pool : classes.pools) PoolClear(pool);
}

}  // namespace qvz
