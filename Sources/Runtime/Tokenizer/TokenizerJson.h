#pragma once
// tokenizer.json read in one pass. The two large parts, the model's vocabulary (an object of some
// 150,000 token texts and ids) and its merges (as many pairs), go straight into flat lists; the
// rest becomes an ordinary JSON document. Building the document's tree for the large parts and
// tearing it down again was most of a load. Where the vocabulary or the merges are not of the
// expected kind (not an object, not a list), they stay in the document for the caller to judge.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moxly::rt {

struct TokenizerJson {
    nlohmann::json document;
    // Filled when "model" → "vocab" is an object: texts and ids in file order, duplicates included
    // (of two equal texts the later counts, as in a JSON object). The first entry whose id is not
    // an integer of 0...2^31-1 is kept aside with its value (an object or list as an empty one).
    std::optional<std::vector<std::pair<std::string, int32_t>>> vocabulary;
    std::optional<std::pair<std::string, nlohmann::json>> badVocabularyEntry;
    // Filled when "model" → "merges" is a list: each "left right" text or two-text list, in order.
    // badMerge: the place (from 1) of the first entry that is neither.
    std::optional<std::vector<std::pair<std::string, std::string>>> merges;
    std::optional<size_t> badMerge;

    // Nothing when the text is not valid JSON.
    static std::optional<TokenizerJson> parse(std::string_view text);
};

} // namespace moxly::rt
