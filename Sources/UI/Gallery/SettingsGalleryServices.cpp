#include "UI/Gallery/SettingsGalleryServices.h"

namespace moxly {

CompletionEngine::Status SettingsGalleryServices::readyStatus()
{
    return {true, QStringLiteral("Mox Lite is ready"), QStringLiteral("Qwen2.5 0.5B runs on this computer."),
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
    services.models = &models;
    LocalEngineHost::Environment environment;
    environment.settings = &base.settings();
    environment.store = &hostStore;
    environment.main = &base.clock;
    environment.stableTerms = [](int) { return QStringList(); };
    environment.makeModel = [this] {
        auto model = std::make_shared<StubLocalModel>();
        model->answer = modelAnswer;
        return model;
    };
    environment.background = [this](std::function<void()> task) { hostTasks.push_back(std::move(task)); };
    host = LocalEngineHost::create(environment);
    services.engineHost = host.get();
    services.appleStatus = [this] { return appleStatus; };
    services.relaunch = [this] { ++relaunches; };
    services.showPractice = [this] { ++practiceShown; };
    services.showOnboarding = [this] { ++onboardingShown; };
    services.chooseApplicationFile = [this] {
        ++chooserRuns;
        return chosenApplication;
    };
}

void SettingsGalleryServices::runHostTasks()
{
    while (!hostTasks.empty()) {
        auto task = std::move(hostTasks.front());
        hostTasks.pop_front();
        task();
    }
}

} // namespace moxly
