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

    // Appends the ids of the added tokens in `text` to `out`, and hands each stretch between
    // them to `encodeGap(stretch, out)`, in text order.
    template <typename EncodeGap>
    void encode(std::string_view text, std::vector<int32_t>& out, EncodeGap&& encodeGap) const
    {
        size_t at = 0;
        while (at < text.size()) {
            const auto match = findNext(text, at);
            const size_t end = match ? match->offset : text.size();
            if (end > at)
                encodeGap(text.substr(at, end - at), out);
            if (!match)
                break;
            out.push_back(match->id);
            at = match->offset + match->length;
        }
    }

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
