#include "Core/Local/TransformersTokenizerBridge.h"

#include <stdexcept>

namespace moxly {

TransformersTokenizerBridge::TransformersTokenizerBridge(std::shared_ptr<const rt::TokenizerInterface> upstream)
    : upstream_(std::move(upstream))
{
    if (!upstream_)
        throw std::invalid_argument("TransformersTokenizerBridge needs a tokenizer");
}

std::vector<int32_t> TransformersTokenizerBridge::encode(const std::string& utf8, bool addSpecialTokens) const
{
    return upstream_->encode(utf8, addSpecialTokens);
}

std::string TransformersTokenizerBridge::decode(const std::vector<int32_t>& ids, bool skipSpecialTokens) const
{
    return upstream_->decode(ids, skipSpecialTokens);
}

std::optional<int32_t> TransformersTokenizerBridge::tokenToId(const std::string& token) const
{
    return upstream_->tokenToId(token);
}

std::optional<std::string> TransformersTokenizerBridge::idToToken(int32_t id) const
{
    return upstream_->idToToken(id);
}

std::optional<std::string> TransformersTokenizerBridge::bosToken() const
{
    return upstream_->bosToken();
}

std::optional<std::string> TransformersTokenizerBridge::eosToken() const
{
    return upstream_->eosToken();
}

std::optional<std::string> TransformersTokenizerBridge::unknownToken() const
{
    return upstream_->unknownToken();
}

} // namespace moxly
