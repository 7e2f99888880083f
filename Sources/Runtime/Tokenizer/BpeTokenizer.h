#pragma once
// The byte-level BPE tokenizer of a model folder, read from its "tokenizer.json" and (when present)
// "tokenizer_config.json". Immutable once loaded: every operation may be called from several
// threads at once.
#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace moxly::rt {

class AddedTokens;
class BpeModel;
class SplitPattern;

struct TokenizerSettings {
    // Pre-tokens whose ids are remembered across calls (shared by all threads).
    size_t encodeCacheEntries = 32768;

    // The library's defaults; loaders take a copy.
    static const TokenizerSettings& defaults();
};

class BpeTokenizer final : public TokenizerInterface {
public:
    // Reads the folder's tokenizer files (local files only). Throws TokenizerError when a file is
    // missing, malformed or asks for something this tokenizer does not do.
    static std::shared_ptr<BpeTokenizer> load(const std::string& modelFolder,
                                              const TokenizerSettings& settings = TokenizerSettings::defaults());
    // The same from the two files' contents; `configJson` may be empty (no config file).
    static std::shared_ptr<BpeTokenizer> fromJson(std::string_view tokenizerJson, std::string_view configJson,
                                                  const TokenizerSettings& settings = TokenizerSettings::defaults());

    ~BpeTokenizer() override;

    // Added tokens written in the text are always recognised; `addSpecialTokens` adds the
    // beginning (and end) tokens the tokenizer's template asks for. Ill-formed UTF-8 in the text
    // is read as U+FFFD.
    std::vector<int32_t> encode(const std::string& utf8, bool addSpecialTokens) const override;
    // Unknown ids are left out; bytes that do not form UTF-8 come out as U+FFFD.
    std::string decode(const std::vector<int32_t>& ids, bool skipSpecialTokens) const override;
    std::optional<int32_t> tokenToId(const std::string& token) const override;
    std::optional<std::string> idToToken(int32_t id) const override;
    std::optional<std::string> bosToken() const override { return bos_; }
    std::optional<std::string> eosToken() const override { return eos_; }
    std::optional<std::string> unknownToken() const override { return unk_; }

    // One past the largest id the tokenizer knows.
    int32_t idCount() const { return ids_.empty() ? 0 : ids_.back() + 1; }
    bool isSpecial(int32_t id) const;

private:
    BpeTokenizer();
    void encodeSpan(std::string_view text, std::vector<int32_t>& out) const;
    void encodeNormalized(std::string_view text, std::vector<int32_t>& out) const;

    struct Token {
        std::string text;    // as written in the files
        std::string decoded; // the bytes it stands for when decoding
        bool special = false;
    };
    // The token of an id; nullptr for an id the files do not define.
    const Token* token(int32_t id) const;

    std::vector<int32_t> ids_;  // the defined ids, ascending
    std::vector<Token> tokens_; // tokens_[i] has the id ids_[i]
    std::unordered_map<std::string, int32_t> addedIds_; // looked up before the vocabulary
    std::unique_ptr<AddedTokens> rawAdded_;        // matched before normalising
    std::unique_ptr<AddedTokens> normalizedAdded_; // matched after normalising
    std::unique_ptr<SplitPattern> split_;
    std::unique_ptr<BpeModel> model_;
    bool nfc_ = false;
    std::vector<int32_t> prefix_; // added by encode with special tokens
    std::vector<int32_t> suffix_;
    std::optional<std::string> bos_;
    std::optional<std::string> eos_;
    std::optional<std::string> unk_;
};

// The library's factory for the runtime: the tokenizer of a model folder with the default settings.
std::shared_ptr<TokenizerInterface> loadTokenizer(const std::string& modelFolder);

} // namespace moxly::rt
