#include "Runtime/KVCache.h"

#include <algorithm>
#include <cstring>

namespace moxly::rt {

namespace {
constexpr int64_t kGrowStep = 256;
}

KVCache::KVCache(int64_t layers, int64_t kvHeads, int64_t headDim)
    : state_(std::make_shared<State>())
{
    state_->layers = layers;
    state_->kvHeads = kvHeads;
    state_->headDim = headDim;
}

void KVCache::State::reserve(int64_t positions)
{
    if (positions <= capacity) return;
    const int64_t newCapacity = (positions + kGrowStep - 1) / kGrowStep * kGrowStep;
    FloatBuffer grown(size_t(layers * 2 * kvHeads * newCapacity * headDim));
    const size_t bytes = size_t(stored * headDim) * sizeof(float);
    for (int64_t row = 0; row < layers * 2 * kvHeads && stored > 0; ++row)
        std::memcpy(grown.data() + row * newCapacity * headDim, store.data() + row * capacity * headDim, bytes);
    store = std::move(grown);
    capacity = newCapacity;
}

void KVCache::waitForPending() const
{
    Array tail;
    {
        std::lock_guard lock(state_->mutex);
        tail = state_->tail;
    }
    if (tail.isValid()) {
        try {
            tail.eval();
        } catch (...) {
            // a failed pass stored nothing and gave its positions back
        }
    }
}

int KVCache::layerCount() const
{
    return state_ ? int(state_->layers) : 0;
}

int64_t KVCache::offset() const
{
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->offset;
}

std::vector<int64_t> KVCache::layerOffsets() const
{
    return std::vector<int64_t>(size_t(layerCount()), offset());
}

bool KVCache::isTrimmable() const
{
    return state_ != nullptr;
}

bool KVCache::canTrim(int64_t n) const
{
    return isTrimmable() && n >= 0 && n <= offset();
}

int64_t KVCache::trim(int64_t n)
{
    if (!state_ || n <= 0) return 0;
    waitForPending();
    std::lock_guard lock(state_->mutex);
    const int64_t dropped = std::min(n, state_->stored);
    state_->stored -= dropped;
    state_->offset = state_->stored;
    return dropped;
}

void KVCache::reset()
{
    if (!state_) return;
    waitForPending();
    std::lock_guard lock(state_->mutex);
    state_->stored = 0;
    state_->offset = 0;
    state_->capacity = 0;
    state_->store = FloatBuffer();
    state_->tail = Array();
}

size_t KVCache::bytes() const
{
    if (!state_) return 0;
    waitForPending();
    std::lock_guard lock(state_->mutex);
    return size_t(state_->capacity * state_->kvHeads * state_->headDim) * 2 * sizeof(float) * size_t(state_->layers);
}

} // namespace moxly::rt
