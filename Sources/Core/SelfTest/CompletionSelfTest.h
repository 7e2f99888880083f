#pragma once
// The end-to-end completion mode of the self-test: the real completion path against an installed
// downloaded model, the way the completion controller drives it. The engine choice, the
// background load while the system model answers the first request, repeated local completions
// with cache reuse, the leading-space rule after a trailing blank, the idle unload and the lazy
// reload, a broken "mox-lite" planted by the operator, and the routing of the engine setting.
//
// It runs on a pool thread while the main thread waits, so nothing posted to the main thread runs
// meanwhile: it reads the engine host's and the model store's locked accessors and never waits
// for a notification. The engine setting found at the start is written back on every return.
#include "Core/Completion/CompletionRequest.h"

#include <QString>

#include <cstddef>
#include <functional>

namespace moxly {

class CompletionEngine;
class LocalEngineHost;
class ModelManager;
class Settings;

class CompletionSelfTest {
public:
    CompletionSelfTest() = delete;

    // The services the mode drives; the engine host must follow the settings' engine value.
    struct Environment {
        CompletionEngine* engine = nullptr;
        LocalEngineHost* host = nullptr;
        ModelManager* store = nullptr;
        Settings* settings = nullptr;
        std::function<size_t()> activeBytes;  // the runtime's memory in use

        // The application's shared services and the runtime's own count.
        static Environment shared();
    };

    // How long the mode waits for a load, and how often it looks.
    static constexpr int64_t readyWaitMs = 30000;
    static constexpr int64_t readyPollMs = 50;
    // The first answer must come sooner than this while the system model stands in.
    static constexpr double fallbackLimitMs = 4000;
    // Memory still in use after an unload must stay below this.
    static constexpr size_t releasedBelowBytes = size_t(50) << 20;

    // Runs the mode: 0 when no check failed, 1 when one did, 2 when no local model can be chosen.
    static int run(const Environment& environment);

    // The two requests: a mail reply that stops inside a word, a note that ends in a blank.
    static CompletionRequest midWordRequest();
    static CompletionRequest trailingSpaceRequest();
};

} // namespace moxly
