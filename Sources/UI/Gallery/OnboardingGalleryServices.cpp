#include "UI/Gallery/OnboardingGalleryServices.h"

namespace moxly {

CompletionEngine::Status OnboardingGalleryServices::unavailableStatus()
{
    return {false, QStringLiteral("This Mac doesn't support Apple Intelligence"),
            QStringLiteral("No problem: download a Mox model in Settings → Model and Moxly works without Apple "
                           "Intelligence."),
            QStringLiteral("Apple Intelligence · Unavailable"), QStringLiteral("Apple Intelligence")};
}

OnboardingGalleryServices::OnboardingGalleryServices()
{
    sim.setTrusted(true);
    services.ui = &base.services;
    services.permissions = &permissions;
    services.models = &models;
    services.engineStatus = [this] { return status; };
    services.keyTap = &tap;
    services.axSource = &axSource;
    services.workspace = &sim.workspace();
    practice.ui = &base.services;
    practice.screens = &screens;
    practice.setLocalSource = [this](const std::shared_ptr<LocalTextSource>& source) { practiceSource = source; };
    practice.scheduleRefresh = [](int64_t) {};
    services.practice = &practice;
}

} // namespace moxly
