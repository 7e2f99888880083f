#pragma once
// Memory accounting for the runtime: bytes in use (weights, key-value caches, working buffers),
// the peak since the last reset, and a cache of released working buffers that later passes reuse
// instead of allocating again. The cache never holds more than its limit.
#include <cstddef>
#include <cstdint>

namespace moxly::rt {

class Memory {
public:
    static size_t activeBytes();
    static size_t peakBytes();
    static size_t cacheBytes();
    static size_t cacheLimit();
    // Sets the limit of the buffer cache and trims it to fit; answers the previous limit.
    static size_t setCacheLimit(size_t bytes);
    static void clearCache();
    static void resetPeakBytes();

    // Working buffers: 64-byte aligned, reused from the cache when a block of a close size is free.
    static void* allocate(size_t bytes);
    static void release(void* block, size_t bytes);
    // Memory the runtime holds outside the pool (weights prepared at load).
    static void addExternal(size_t bytes);
    static void removeExternal(size_t bytes);
};

// A float array from the pool, released when it goes out of scope. Contents start undefined.
class FloatBuffer {
public:
    FloatBuffer() = default;
    explicit FloatBuffer(size_t count);
    ~FloatBuffer();
    FloatBuffer(FloatBuffer&& other) noexcept;
    FloatBuffer& operator=(FloatBuffer&& other) noexcept;
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;

    float* data() { return data_; }
    const float* data() const { return data_; }
    size_t size() const { return size_; }
    float& operator[](size_t i) { return data_[i]; }
    const float& operator[](size_t i) const { return data_[i]; }

private:
    float* data_ = nullptr;
    size_t size_ = 0;
    size_t bytes_ = 0;
};

} // namespace moxly::rt
