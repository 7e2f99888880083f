#pragma once
// The settings window's services over fakes, on top of GalleryServices: a selected-pane model of
// its own, permissions and an updater that tests set, a fixed engine status, an event tap and the
// running applications of a simulated desktop, a scripted model store with a real engine host over
// it (stub models, loads run by hand), and a relaunch, windows and an application chooser that
// only count.
//
//     SettingsGalleryServices fake;
//     fake.permissions.trusted = false;
//     SettingsView view(fake.services);
#include "Core/Field/KeyTap.h"
#include "Core/Local/LocalEngineHost.h"
#include "Platform/Sim/SimDesktop.h"
#include "UI/Gallery/FakeModelStore.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/UpdateFeed.h"

#include <deque>
#include <memory>

namespace moxly {

class FakePermissions final : public PermissionRequests {
public:
    bool isTrusted() override { return trusted; }
    bool screenAccess() override { return screen; }
    void requestAccessibility() override { ++accessibilityRequests; }
    void requestScreenRecording() override { ++screenRequests; }
    bool trusted = true;
    bool screen = true;
    int accessibilityRequests = 0;
    int screenRequests = 0;
};

class FakeUpdateFeed final : public UpdateFeed {
public:
    UpdateState state() const override { return state_; }
    QString currentVersion() const override { return QStringLiteral("1.4.2"); }
    bool canReplaceItself() const override { return replaceable; }
    void installNow() override { ++installs; }
    void check(bool userInitiated) override { checks << userInitiated; }
    void setState(const UpdateState& state)
    {
        state_ = state;
        emit stateChanged(state);
    }
    int installs = 0;
    QList<bool> checks;
    bool replaceable = true;

private:
    UpdateState state_;
};

// What the engine host needs of the store, answered from the scripted store: installed models
// are those whose state reads installed; the host's announcements are the store's.
class FakeHostStore final : public LocalModelStore {
public:
    explicit FakeHostStore(FakeModelStore& models) : models_(models) {}
    bool isInstalled(const QString& id) override { return models_.state(id).kind() == ModelState::Kind::installed; }
    std::vector<LocalModelSpec> installedSpecs() override { return models_.installedSpecs(); }
    QString directory(const QString& id) override { return QStringLiteral("/models/") + id; }
    void setInstallationChangeHandler(std::function<void()> handler) override { onChange = std::move(handler); }
    void announceChange() override { emit models_.changed(); }
    std::function<void()> onChange;

private:
    FakeModelStore& models_;
};

// A downloaded model that loads at once and answers every generation with `answer`.
class StubLocalModel final : public LocalLLMInterface {
public:
    void load(const QString&, int64_t) override { loaded = true; }
    void unload() override { loaded = false; }
    LocalGeneration generate(const QString&, int, CompletionLength, bool, const CancelCheck&, const CancelToken*) override
    {
        return answer;
    }
    bool loaded = false;
    LocalGeneration answer;
};

class SettingsGalleryServices {
public:
    SettingsGalleryServices();
    SettingsGalleryServices(const SettingsGalleryServices&) = delete;
    SettingsGalleryServices& operator=(const SettingsGalleryServices&) = delete;

    // A ready engine on a downloaded model.
    static CompletionEngine::Status readyStatus();
    // Runs the engine host's queued work (and what it queues) in order.
    void runHostTasks();

    GalleryServices base;
    SimDesktop sim;
    KeyTap tap{sim.events()};
    FakePermissions permissions;
    FakeUpdateFeed updates;
    SettingsModel model;
    FakeModelStore models;
    FakeHostStore hostStore{models};
    // The engine host's loads and unloads wait here until a test runs them.
    std::deque<std::function<void()>> hostTasks;
    std::shared_ptr<LocalEngineHost> host;
    // What the host's models answer.
    LocalGeneration modelAnswer;
    CompletionEngine::Status status = readyStatus();
    CompletionEngine::AppleStatus appleStatus = CompletionEngine::AppleStatus::notEligible;
    int relaunches = 0;
    int practiceShown = 0;
    int onboardingShown = 0;
    // What the application chooser answers (empty: the user cancelled); every call is counted.
    QString chosenApplication;
    int chooserRuns = 0;
    SettingsServices services;
};

} // namespace moxly
