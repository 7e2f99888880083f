#pragma once
// What the engine host needs of a model object: load it, unload it, run one generation. The
// production object is LocalLLM; tests hand the host objects of their own.
#include "Core/Local/LocalGeneration.h"
#include "Core/Local/LocalLLMError.h"
#include "Core/Settings/SettingsValues.h"
#include "Support/CancelToken.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace moxly {

class LocalLLMInterface {
public:
    // Asked once before the work starts and once after each kept token; true ends the generation
    // as cancelled. A counting function cancels deterministically after k tokens.
    using CancelCheck = std::function<bool()>;

    virtual ~LocalLLMInterface() = default;

    // Loads the model folder; does nothing when already loaded. Throws LocalLLMError::loadFailed.
    virtual void load(const QString& folder, int64_t gpuCacheLimit) = 0;
    // Releases the model; a later load may load it again.
    virtual void unload() = 0;
    // One greedy generation. Throws LocalLLMError::notLoaded, or the runtime's error.
    // `interrupt`, when given, is also watched while the model computes: once it is cancelled the
    // running pass stops before its next layer and no further pass starts, and the generation ends
    // as cancelled.
    virtual LocalGeneration generate(const QString& prompt, int maxTokens, CompletionLength length, bool stopRules,
                                     const CancelCheck& isCancelled = {}, const CancelToken* interrupt = nullptr) = 0;
};

} // namespace moxly
