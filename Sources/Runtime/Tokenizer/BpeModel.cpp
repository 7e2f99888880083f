#include "Runtime/Tokenizer/BpeModel.h"

#include "Runtime/Tokenizer/ByteLevel.h"
#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <mutex>
#include <algorithm>

namespace moxly::rt {

namespace {

constexpr size_t kShards = 16;
constexpr size_t kLongestCachedPiece = 256;

struct Merge {
    uint32_t rank;
    uint32_t pos;
    int32_t id;
    // Lowest rank first, then leftmost.
    bool operator<(const Merge& other) const
    {
        return rank != other.rank ? rank > other.rank : pos > other.pos;
    }
};

struct Symbol {
    int32_t id;
    int32_t prev;
    int32_t next;
    bool live;
};

} // namespace

struct BpeModel::Cache {
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::vector<int32_t>, TransparentHash, std::equal_to<>> entries;
    };
    std::array<Shard, kShards> shards;
    size_t perShard = 0;

    Shard& shardFor(std::string_view key) { return shards[TransparentHash{}(key) % kShards]; }
};

BpeModel::BpeModel(std::unordered_map<std::string, int32_t> vocab,
                   const std::vector<std::pair<std::string, std::string>>& merges, bool ignoreMerges,
                   size_t cacheCapacity)
    : vocab_(std::move(vocab))
    , ignoreMerges_(ignoreMerges)
    , cache_(std::make_unique<Cache>())
{
    cache_->perShard = cacheCapacity / kShards;
    byteIds_.fill(-1);
    for (const auto& [text, id] : vocab_) {
        if (const auto raw = ByteLevel::toBytes(text)) {
            if (raw->size() == 1)
                byteIds_[static_cast<unsigned char>((*raw)[0])] = id;
            if (ignoreMerges_)
                wholePieces_[*raw] = id;
        }
    }
    for (int b = 0; b < 256; ++b) {
        if (byteIds_[b] < 0)
            throw TokenizerError("the vocabulary has no token for the byte " + std::to_string(b)
                                 + " (only byte-level vocabularies are supported)");
    }

    merges_.reserve(merges.size());
    const auto idOf = [&](const std::string& text, size_t rank) {
        const auto it = vocab_.find(text);
        if (it == vocab_.end())
            throw TokenizerError("merge " + std::to_string(rank + 1) + " names the token \"" + repairUtf8(text)
                                 + "\", which is not in the vocabulary");
        return it->second;
    };
    for (size_t rank = 0; rank < merges.size(); ++rank) {
        const auto& [left, right] = merges[rank];
        const int32_t leftId = idOf(left, rank);
        const int32_t rightId = idOf(right, rank);
        const int32_t mergedId = idOf(left + right, rank);
        merges_[pairKey(leftId, rightId)] = {static_cast<uint32_t>(rank), mergedId};
    }
}

BpeModel::~BpeModel() = default;

void BpeModel::encodePiece(std::string_view bytes, std::vector<int32_t>& out) const
{
    if (bytes.empty())
        return;
    if (bytes.size() == 1) {
        out.push_back(byteIds_[static_cast<unsigned char>(bytes[0])]);
        return;
    }
    if (ignoreMerges_) {
        if (const auto it = wholePieces_.find(bytes); it != wholePieces_.end()) {
            out.push_back(it->second);
            return;
        }
    }
    const bool cacheable = cache_->perShard > 0 && bytes.size() <= kLongestCachedPiece;
    if (cacheable) {
        auto& shard = cache_->shardFor(bytes);
        std::lock_guard lock(shard.mutex);
        if (const auto it = shard.entries.find(bytes); it != shard.entries.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
            return;
        }
    }
    const size_t first = out.size();
    mergeAll(bytes, out);
    if (cacheable) {
        auto& shard = cache_->shardFor(bytes);
        std::lock_guard lock(shard.mutex);
        if (shard.entries.size() >= cache_->perShard)
            shard.entries.clear();
        shard.entries.emplace(std::string(bytes), std::vector<int32_t>(out.begin() + first, out.end()));
    }
}

void BpeModel::mergeAll(std::string_view bytes, std::vector<int32_t>& out) const
{
    thread_local std::vector<Symbol> symbols;
    thread_local std::vector<Merge> heap;
    symbols.clear();
    heap.clear();
    const auto n = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < n; ++i)
        symbols.push_back(Symbol{byteIds_[static_cast<unsigned char>(bytes[i])], i - 1, i + 1 < n ? i + 1 : -1, true});

    const auto push = [&](int32_t pos) {
        const Symbol& left = symbols[pos];
        if (left.next < 0)
            return;
        const auto it = merges_.find(pairKey(left.id, symbols[left.next].id));
        if (it != merges_.end())
        {
            heap.push_back(Merge{it->second.first, static_cast<uint32_t>(pos), it->second.second});
            std::push_heap(heap.begin(), heap.end());
        }
    };
    for (int32_t i = 0; i + 1 < n; ++i)
        push(i);

    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        const Merge top = heap.back();
        heap.pop_back();
        Symbol& left = symbols[top.pos];
        if (!left.live || left.next < 0)
            continue;
        Symbol& right = symbols[left.next];
        // Skip entries made stale by an earlier merge on either side.
        const auto it = merges_.find(pairKey(left.id, right.id));
        if (it == merges_.end() || it->second.second != top.id)
            continue;
        left.id = top.id;
        right.live = false;
        left.next = right.next;
        if (left.next >= 0)
            symbols[left.next].prev = static_cast<int32_t>(top.pos);
        if (left.prev >= 0)
            push(left.prev);
        push(static_cast<int32_t>(top.pos));
    }
    for (int32_t i = 0; i >= 0 && i < n; i = symbols[i].next)
        out.push_back(symbols[i].id);
}

} // namespace moxly::rt
