#pragma once
// Token healing: when the caret stands inside a word or after spaces, the partial word (or the
// spaces) is taken off the prompt's tokens and the first generated token is required to begin with
// it instead, so the model picks a whole token that fits the caret rather than continuing from an
// odd split. The continuation filter strips the prefix again afterwards.
#include "Core/Local/HealPlan.h"
#include "Core/Local/TokenTable.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <vector>

namespace moxly {

class TokenHealing {
public:
    // The tokenizer's encoding of a text (with its special tokens, as the model is fed).
    using Encode = std::function<std::vector<int32_t>(const QString&)>;
    // The text one token id adds when decoded at the end of a prompt (UTF-8), absent when none.
    using TokenText = TokenTable::TextOfToken;

    // Trailing spaces (U+0020 only) become the heal prefix when some token begins with them and the
    // rest of the text encodes to at least one token. Otherwise, when the text ends in a letter,
    // number or "_", has at least 3 tokens, and ends with the last token's text, which holds a
    // non-blank character and begins some token: every token but the last, with that text as heal
    // prefix. Otherwise the whole text's tokens without a heal prefix.
    static HealPlan plan(const QString& text, const Encode& encode, const TokenText& tokenText,
                         const TokenTable& table);

    // The number of equal leading elements of two sequences (0 when either is empty).
    template <typename A, typename B>
    static std::size_t commonPrefixLength(const A& a, const B& b)
    {
        auto ia = std::begin(a);
        auto ib = std::begin(b);
        std::size_t n = 0;
        for (; ia != std::end(a) && ib != std::end(b) && *ia == *ib; ++ia, ++ib)
            ++n;
        return n;
    }
};

} // namespace moxly
