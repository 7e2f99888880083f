#pragma once
// The tokenizer loader the program hands to the language-model runtime: reads a model folder's
// tokenizer files (nothing is downloaded) with a copy of the tokenizer library's default settings
// and answers a TransformersTokenizerBridge over the result. Failures throw the library's
// TokenizerError unchanged.
#include "Runtime/Tokenizer/TokenizerInterface.h"

#include <memory>
#include <string>

namespace moxly {

class TransformersTokenizerLoader {
public:
    std::shared_ptr<rt::TokenizerInterface> load(const std::string& modelFolder) const;
    std::shared_ptr<rt::TokenizerInterface> operator()(const std::string& modelFolder) const { return load(modelFolder); }

    // This loader in the runtime's loader form.
    rt::TokenizerLoader asRuntimeLoader() const { return *this; }
};

} // namespace moxly
