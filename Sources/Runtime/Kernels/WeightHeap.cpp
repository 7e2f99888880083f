#include "Runtime/Kernels/WeightHeap.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <new>

#include <sys/mman.h>

namespace moxly::rt {

namespace {

// Maps `bytes` (a multiple of the huge page) at a huge-page boundary, marked for huge pages.
uint8_t* mapHuge(size_t bytes)
{
    const size_t reserved = bytes + WeightHeap::kHugePage;
    void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + WeightHeap::kHugePage - 1) & ~uintptr_t(WeightHeap::kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + reserved, used = aligned + bytes;
    if (end > used)
        munmap(reinterpret_cast<void*>(used), end - used);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t*>(aligned);
}

size_t roundUp(size_t bytes, size_t to)
{
    return (bytes + to - 1) / to * to;
}

// Shared blocks, by start address: how many pieces live in each. Pieces are handed out from the
// newest block only.
struct Blocks {
    std::mutex mutex;
    std::map<uintptr_t, size_t> live;
    uint8_t* current = nullptr;
    size_t used = 0;
};

Blocks& blocks()
{
    static Blocks* b = new Blocks;   // outlives every static weight matrix
    return *b;
}

constexpr size_t kAlignment = 64;

} // namespace

uint8_t* WeightHeap::allocate(size_t bytes)
{
    bytes = roundUp(std::max<size_t>(bytes, 1), kAlignment);
    if (bytes < kSmallest) {
        void* p = std::aligned_alloc(kAlignment, bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<uint8_t*>(p);
    }
    if (bytes > kBlockBytes / 2)
        return mapHuge(roundUp(bytes, kHugePage));
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    if (!b.current || b.used + bytes > kBlockBytes) {
        b.current = mapHuge(kBlockBytes);
        b.used = 0;
        b.live[reinterpret_cast<uintptr_t>(b.current)] = 0;
    }
    uint8_t* p = b.current + b.used;
    b.used += bytes;
    ++b.live[reinterpret_cast<uintptr_t>(b.current)];
    return p;
}

void WeightHeap::release(uint8_t* p, size_t bytes)
{
    if (!p)
        return;
    bytes = roundUp(std::max<size_t>(bytes, 1), kAlignment);
    if (bytes < kSmallest) {
        std::free(p);
        return;
    }
    if (bytes > kBlockBytes / 2) {
        munmap(p, roundUp(bytes, kHugePage));
        return;
    }
    Blocks& b = blocks();
    std::lock_guard lock(b.mutex);
    auto it = b.live.upper_bound(reinterpret_cast<uintptr_t>(p));
    if (it == b.live.begin())
        return;   // not ours: cannot happen
    it = std::prev(it);
    if (--it->second > 0)
        return;
    auto* block = reinterpret_cast<uint8_t*>(it->first);
    if (block == b.current) {
        // The newest block is kept while empty only if it is the one being filled: start it over.
        b.current = nullptr;
        b.used = 0;
    }
    b.live.erase(it);
    munmap(block, kBlockBytes);
}

} // namespace moxly::rt
