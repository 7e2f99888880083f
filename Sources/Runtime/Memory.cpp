#include "Runtime/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include <malloc.h>
#include <sys/mman.h>

namespace moxly::rt {

namespace {

constexpr size_t kAlignment = 64;
constexpr size_t kPage = 4096;
// Cached blocks of at least this size keep their address but give their pages back to the system
// until they are used again: the working buffers of a long prompt would otherwise stay resident
// for as long as they wait, for the cost of faulting a few pages in when one is reused.
constexpr size_t kUnbackedCacheBlock = size_t(1) << 20;

struct State {
    std::mutex mutex;
    size_t active = 0;
    size_t peak = 0;
    size_t cached = 0;
    size_t limit = size_t(256) << 20;
    std::multimap<size_t, void*> free; // block size -> block

    void grow(size_t bytes)
    {
        active += bytes;
        peak = std::max(peak, active);
    }

    // Frees cached blocks, largest first, until the cache holds at most `target` bytes.
    void shrinkTo(size_t target)
    {
        while (cached > target && !free.empty()) {
            auto last = std::prev(free.end());
            cached -= last->first;
            std::free(last->second);
            free.erase(last);
        }
    }
};

State& state()
{
    static State* s = new State(); // lives until exit, after every static user
    return *s;
}

size_t roundedSize(size_t bytes)
{
    if (bytes == 0) bytes = 1;
    return (bytes + kPage - 1) / kPage * kPage;
}

} // namespace

size_t Memory::activeBytes() { std::lock_guard lock(state().mutex); return state().active; }
size_t Memory::peakBytes() { std::lock_guard lock(state().mutex); return state().peak; }
size_t Memory::cacheBytes() { std::lock_guard lock(state().mutex); return state().cached; }
size_t Memory::cacheLimit() { std::lock_guard lock(state().mutex); return state().limit; }

size_t Memory::setCacheLimit(size_t bytes)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    const size_t previous = s.limit;
    s.limit = bytes;
    s.shrinkTo(bytes);
    return previous;
}

void Memory::clearCache()
{
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        s.shrinkTo(0);
    }
    // Freed buffers stay with the allocator's arenas until trimmed; clearing is the moment to hand
    // them back to the system.
    ::malloc_trim(0);
}

void Memory::resetPeakBytes()
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.peak = s.active;
}

void* Memory::allocate(size_t bytes)
{
    const size_t size = roundedSize(bytes);
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // Working sizes repeat from one pass to the next, so an exact size match is the common case.
        auto it = s.free.find(size);
        if (it != s.free.end()) {
            void* block = it->second;
            s.cached -= size;
            s.free.erase(it);
            s.grow(size);
            return block;
        }
        s.grow(size);
    }
    // Large blocks start on a page so that their pages can be handed back while cached.
    void* block = std::aligned_alloc(size >= kUnbackedCacheBlock ? kPage : kAlignment, size);
    if (!block) {
        std::lock_guard lock(s.mutex);
        s.active -= size;
        throw std::bad_alloc();
    }
    return block;
}

void Memory::release(void* block, size_t bytes)
{
    if (!block) return;
    const size_t size = roundedSize(bytes);
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.active -= size;
    if (size > s.limit) {
        std::free(block);
        return;
    }
    if (size >= kUnbackedCacheBlock)
        ::madvise(block, size, MADV_DONTNEED);   // reads as zeros, never as stale data, when reused
    s.free.emplace(size, block);
    s.cached += size;
    s.shrinkTo(s.limit);
}

void Memory::addExternal(size_t bytes)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.grow(bytes);
}

void Memory::removeExternal(size_t bytes)
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.active -= std::min(bytes, s.active);
}

FloatBuffer::FloatBuffer(size_t count)
    : data_(static_cast<float*>(Memory::allocate(count * sizeof(float)))), size_(count), bytes_(count * sizeof(float))
{
}

FloatBuffer::~FloatBuffer()
{
    Memory::release(data_, bytes_);
}

FloatBuffer::FloatBuffer(FloatBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)), bytes_(std::exchange(other.bytes_, 0))
{
}

FloatBuffer& FloatBuffer::operator=(FloatBuffer&& other) noexcept
{
    if (this != &other) {
        Memory::release(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

} // namespace moxly::rt
