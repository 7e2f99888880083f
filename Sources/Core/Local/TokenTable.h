#pragma once
// The loaded model's token texts, sorted by their UTF-8 bytes, for "which tokens begin with this
// text" lookups during token healing. Built once per load, read-only afterwards (safe to share
// between threads).
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moxly::rt {
class TokenizerInterface;
}

namespace moxly {

class TokenTable {
public:
    using TextOfToken = std::function<std::optional<std::string>(int32_t id)>;

    // The empty table: no entries, vocabSize 0.
    TokenTable() = default;

    // Examines every id below `count`; ids whose text is absent, empty or contains U+FFFD are left out.
    TokenTable(int count, const TextOfToken& textOfToken);
    // The same from texts already gathered, position = id; vocabSize = texts.size().
    explicit TokenTable(const std::vector<std::optional<std::string>>& textOfId);

    // Ids of every entry whose text starts with `prefix` (UTF-8 bytes), in table order.
    std::vector<int32_t> ids(std::string_view prefixUtf8) const;
    std::vector<int32_t> ids(const QString& prefix) const;
    // Whether any entry's text starts with `prefix`; false on an empty table even for "".
    bool hasToken(std::string_view prefixUtf8) const;
    bool hasToken(const QString& prefix) const;

    const std::vector<std::string>& texts() const { return texts_; }
    const std::vector<int32_t>& ids() const { return ids_; }
    int vocabSize() const { return vocabSize_; }
    int count() const { return static_cast<int>(ids_.size()); }
    bool isEmpty() const { return ids_.empty(); }

    // Calls `textOfToken` for ids 0..count-1 split into `slices` runs of ceil(count/slices)
    // consecutive ids, each run on its own thread into its own list; the lists are joined in order
    // so that position = id. `textOfToken` must be safe to call from several threads at once.
    static std::vector<std::optional<std::string>> gatherTexts(int count, const TextOfToken& textOfToken,
                                                               int slices = 8);

    // The table of a loaded model with `count` logits: an id's text is what decoding `baseTokens`
    // followed by the id adds after `baseText` (special tokens skipped); ids the tokenizer has no
    // token text for, and ids whose decoding does not begin with the whole characters of
    // `baseText`, have none. Runs in 8 parallel slices.
    static TokenTable build(const rt::TokenizerInterface& tokenizer, int count,
                            const std::vector<int32_t>& baseTokens, const std::string& baseText);

    // The text `decoded` adds after `base` when it begins with `base` as whole characters
    // (grapheme clusters), else none.
    static std::optional<std::string> textAfterBase(const std::string& decoded, const std::string& base);

private:
    size_t lowerBound(std::string_view prefix) const;

    std::vector<std::string> texts_;
    std::vector<int32_t> ids_;
    int vocabSize_ = 0;
};

} // namespace moxly
