#pragma once
// Byte-level BPE: a vocabulary of byte strings and ranked merges. Encodes one pre-token at a time,
// remembering recent results in a bounded cache shared by all threads.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace moxly::rt {

class BpeModel {
public:
    // `vocab`: vocabulary strings (byte-level alphabet) and ids; `merges`: pairs of vocabulary
    // strings, ranked by position. Throws TokenizerError when a merge names an unknown token or a
    // byte has no token.
    BpeModel(std::unordered_map<std::string, int32_t> vocab,
             const std::vector<std::pair<std::string, std::string>>& merges, bool ignoreMerges,
             size_t cacheCapacity);
    ~BpeModel();

    // Appends the ids of one pre-token given as raw bytes.
    void encodePiece(std::string_view bytes, std::vector<int32_t>& out) const;

    size_t mergeCount() const { return merges_.size(); }
    // The id of a vocabulary string.
    std::optional<int32_t> idOf(const std::string& text) const
    {
        const auto it = vocab_.find(text);
        return it == vocab_.end() ? std::nullopt : std::optional<int32_t>(it->second);
    }

private:
    struct Cache;
    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using BytesMap = std::unordered_map<std::string, int32_t, TransparentHash, std::equal_to<>>;

    void mergeAll(std::string_view bytes, std::vector<int32_t>& out) const;
    static uint64_t pairKey(int32_t left, int32_t right)
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(left)) << 32) | static_cast<uint32_t>(right);
    }

    std::unordered_map<std::string, int32_t> vocab_;
    std::array<int32_t, 256> byteIds_{};
    BytesMap wholePieces_; // raw bytes -> id, consulted first when merges are ignored
    std::unordered_map<uint64_t, std::pair<uint32_t, int32_t>> merges_; // pair -> (rank, merged id)
    bool ignoreMerges_ = false;
    std::unique_ptr<Cache> cache_;
};

} // namespace moxly::rt
