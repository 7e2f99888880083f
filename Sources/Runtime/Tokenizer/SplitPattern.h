#pragma once
// A pre-tokenizer split pattern (Unicode-aware, compiled once, shareable between threads):
// cuts a text into the pattern's matches and the gaps between them, in order.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxly::rt {

class SplitPattern {
public:
    // Throws TokenizerError when the pattern does not compile.
    explicit SplitPattern(const std::string& pattern);
    ~SplitPattern();
    SplitPattern(const SplitPattern&) = delete;
    SplitPattern& operator=(const SplitPattern&) = delete;

    // Appends the pieces of `text` (valid UTF-8) as (offset, length) pairs: every match and every
    // non-empty gap between matches.
    void split(std::string_view text, std::vector<std::pair<size_t, size_t>>& pieces) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace moxly::rt
