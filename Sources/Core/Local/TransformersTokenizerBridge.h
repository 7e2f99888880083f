#pragma once
// The runtime's tokenizer interface over a tokenizer of the tokenizer library: every operation is
// forwarded to `upstream`. Holds no state of its own, so it is as thread-safe as the upstream
// tokenizer (ours allows decode and idToToken from many threads at once).
#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <memory>

namespace moxly {

class TransformersTokenizerBridge final : public rt::TokenizerInterface {
public:
    explicit TransformersTokenizerBridge(std::shared_ptr<const rt::TokenizerInterface> upstream);

    std::vector<int32_t> encode(const std::string& utf8, bool addSpecialTokens) const override;
    std::string decode(const std::vector<int32_t>& ids, bool skipSpecialTokens) const override;
    std::optional<int32_t> tokenToId(const std::string& token) const override;
    std::optional<std::string> idToToken(int32_t id) const override;
    std::optional<std::string> bosToken() const override;
    std::optional<std::string> eosToken() const override;
    std::optional<std::string> unknownToken() const override;

    const std::shared_ptr<const rt::TokenizerInterface>& upstream() const { return upstream_; }

private:
    std::shared_ptr<const rt::TokenizerInterface> upstream_;
};

} // namespace moxly
