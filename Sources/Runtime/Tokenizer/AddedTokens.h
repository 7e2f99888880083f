#pragma once
// Finds added tokens (written out in a text) leftmost first, longest among those starting at the
// same place.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxly::rt {

class AddedTokens {
public:
    struct Match {
        size_t offset;
        size_t length;
        int32_t id;
    };

    void add(const std::string& content, int32_t id);
    bool isEmpty() const { return count_ == 0; }

    // The first added token in `text` at or after `from`.
    std::optional<Match> findNext(std::string_view text, size_t from) const;

private:
    struct Entry {
        std::string content;
        int32_t id;
    };
    // Entries by first byte, longest first.
    std::array<std::vector<Entry>, 256> byFirstByte_;
    size_t count_ = 0;
};

} // namespace moxly::rt
