#pragma once
// The model store's private operations that its tests reach.
#include "Core/Local/ModelManager.h"

#include <functional>
#include <optional>

namespace moxly {

struct ModelManagerTestPeer {
    using Step = ModelManager::Step;
    static void set(ModelManager& m, const QString& id, std::optional<ModelState> s, bool throttle = false)
    {
        m.set(id, std::move(s), throttle);
    }
    static void onStep(ModelManager& m, std::function<void(Step)> hook) { m.stepHook_ = std::move(hook); }
    static bool removalRequested(ModelManager& m, const QString& id) { return m.removalRequested(id); }
};

} // namespace moxly
