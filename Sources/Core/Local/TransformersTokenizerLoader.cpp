#include "Core/Local/TransformersTokenizerLoader.h"

#include "Core/Local/TransformersTokenizerBridge.h"
#include "Runtime/Tokenizer/BpeTokenizer.h"

namespace moxly {

std::shared_ptr<rt::TokenizerInterface> TransformersTokenizerLoader::load(const std::string& modelFolder) const
{
    const rt::TokenizerSettings settings = rt::TokenizerSettings::defaults();
    return std::make_shared<TransformersTokenizerBridge>(rt::BpeTokenizer::load(modelFolder, settings));
}

} // namespace moxly
