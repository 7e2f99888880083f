#pragma once
// The key-value cache of one sequence: for every layer, the keys (after the rotary embedding)
// and values of every position fed so far. The offset counts positions whose forward pass has
// been started, so it is right even while an evaluation is still running; trimming and
// resetting wait for running passes first. A handle: copies share one cache.
#include "Runtime/Array.h"
#include "Runtime/Memory.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace moxly::rt {

class KVCache {
public:
    KVCache() = default; // no layers; a model makes real ones

    bool isValid() const { return state_ != nullptr; }
    int layerCount() const;
    int64_t offset() const;
    std::vector<int64_t> layerOffsets() const; // one per layer, in layer order
    bool isTrimmable() const;                 // every layer is a plain, full cache
    bool canTrim(int64_t n) const;            // trimmable and holds at least n positions
    int64_t trim(int64_t n);                  // drops the last n positions; answers how many it dropped
    void reset();                             // empty again
    size_t bytes() const;                     // memory the stored keys and values take

private:
    friend class Transformer;
    friend class LanguageModel;

    struct State {
        int64_t layers = 0;
        int64_t kvHeads = 0;
        int64_t headDim = 0;
        // One block for every layer: [layer][keys, values][kvHeads][capacity][headDim]. Being one
        // large block, it gives its pages back to the system when it is released.
        FloatBuffer store;
        int64_t capacity = 0;
        int64_t stored = 0;     // positions whose keys and values are written
        mutable std::mutex mutex;
        int64_t offset = 0;     // stored + positions of passes started and not yet finished
        Array tail;             // the last pass started on this cache

        void reserve(int64_t positions);
        float* rows(int64_t layer, int64_t part, int64_t head)
        {
            return store.data() + ((layer * 2 + part) * kvHeads + head) * capacity * headDim;
        }
        float* keys(int64_t layer, int64_t head) { return rows(layer, 0, head); }
        float* values(int64_t layer, int64_t head) { return rows(layer, 1, head); }
    };

    KVCache(int64_t layers, int64_t kvHeads, int64_t headDim);
    void waitForPending() const;

    std::shared_ptr<State> state_;
};

} // namespace moxly::rt
