#include "UI/Gallery/SettingsGalleryServices.h"

namespace moxly {

CompletionEngine::Status SettingsGalleryServices::readyStatus()
{
    return {true, QStringLiteral("Mox Lite is ready"), QStringLiteral("Qwen2.5 1.5B runs on this computer."),
            QStringLiteral("Mox Lite · Ready"), QStringLiteral("Mox Lite")};
}

SettingsGalleryServices::SettingsGalleryServices()
{
    services.ui = &base.services;
    services.model = &model;
    services.permissions = &permissions;
    services.updates = &updates;
    services.keyTap = &tap;
    services.engineStatus = [this] { return status; };
    services.workspace = &sim.workspace();
    services.relaunch = [this] { ++relaunches; };
    services.showPractice = [this] { ++practiceShown; };
    services.showOnboarding = [this] { ++onboardingShown; };
    services.chooseApplicationFile = [this] {
        ++chooserRuns;
        return chosenApplication;
    };
}

} // namespace moxly
