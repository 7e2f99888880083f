#include "UI/Gallery/OnboardingGalleryServices.h"

namespace moxly {

CompletionEngine::Status OnboardingGalleryServices::unavailableStatus()
{
    // What the engine says on Linux before a model is downloaded.
    return CompletionEngine::noModelStatus();
}

OnboardingGalleryServices::OnboardingGalleryServices()
{
    sim.setTrusted(true);
    services.ui = &base.services;
    services.permissions = &permissions;
    services.models = &models;
    services.engineStatus = [this] { return status; };
    services.appleStatus = [this] { return appleStatus; };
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
