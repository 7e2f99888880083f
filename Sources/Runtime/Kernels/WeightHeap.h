#pragma once
// Memory for prepared weights, in huge pages. A decode step streams every weight once, and with
// small pages the page walks and the prefetchers' stops at each 4 KiB boundary cost a quarter of
// the read bandwidth. Most matrices of a layer are smaller than a huge page, so they are placed
// one after the other in shared blocks of huge pages; a block is given back when the last matrix
// in it is freed. Large matrices get a mapping of their own.
#include <cstddef>
#include <cstdint>

namespace moxly::rt {

class WeightHeap {
public:
    // At least `bytes` bytes, 64-byte aligned; throws std::bad_alloc.
    static uint8_t* allocate(size_t bytes);
    // Gives back what allocate(bytes) answered (null does nothing).
    static void release(uint8_t* p, size_t bytes);

    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kBlockBytes = size_t(32) << 20;   // a shared block
    static constexpr size_t kSmallest = size_t(64) << 10;     // smaller pieces come from malloc
};

} // namespace moxly::rt
