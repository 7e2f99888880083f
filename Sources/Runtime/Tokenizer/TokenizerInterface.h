#pragma once
// The runtime's view of a tokenizer. The model loader asks a TokenizerLoader for one; the
// program's loader answers a bridge over our BPE tokenizer. Implementations must allow decode
// and idToToken from several threads at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace moxly::rt {

class TokenizerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TokenizerInterface {
public:
    virtual ~TokenizerInterface() = default;
    virtual std::vector<int32_t> encode(const std::string& utf8, bool addSpecialTokens) const = 0;
    virtual std::string decode(const std::vector<int32_t>& ids, bool skipSpecialTokens) const = 0;
    virtual std::optional<int32_t> tokenToId(const std::string& token) const = 0;
    virtual std::optional<std::string> idToToken(int32_t id) const = 0;
    virtual std::optional<std::string> bosToken() const = 0;
    virtual std::optional<std::string> eosToken() const = 0;
    virtual std::optional<std::string> unknownToken() const = 0;
};

// Loads the tokenizer of a model folder from its local files; throws TokenizerError on failure.
using TokenizerLoader = std::function<std::shared_ptr<TokenizerInterface>(const std::string& modelFolder)>;

} // namespace moxly::rt
