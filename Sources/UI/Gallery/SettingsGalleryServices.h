#pragma once
// The settings window's services over fakes, on top of GalleryServices: a selected-pane model of
// its own, permissions and an updater that tests set, a fixed engine status, an event tap on a
// simulated desktop, and a relaunch that only counts.
//
//     SettingsGalleryServices fake;
//     fake.permissions.trusted = false;
//     SettingsView view(fake.services);
#include "Core/Field/KeyTap.h"
#include "Platform/Sim/SimDesktop.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Settings/PermissionRequests.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/UpdateFeed.h"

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
    void installNow() override { ++installs; }
    void check(bool userInitiated) override { checks << userInitiated; }
    void setState(const UpdateState& state)
    {
        state_ = state;
        emit stateChanged(state);
    }
    int installs = 0;
    QList<bool> checks;

private:
    UpdateState state_;
};

class SettingsGalleryServices {
public:
    SettingsGalleryServices();
    SettingsGalleryServices(const SettingsGalleryServices&) = delete;
    SettingsGalleryServices& operator=(const SettingsGalleryServices&) = delete;

    // A ready engine on a downloaded model.
    static CompletionEngine::Status readyStatus();

    GalleryServices base;
    SimDesktop sim;
    KeyTap tap{sim.events()};
    FakePermissions permissions;
    FakeUpdateFeed updates;
    SettingsModel model;
    CompletionEngine::Status status = readyStatus();
    int relaunches = 0;
    int practiceShown = 0;
    int onboardingShown = 0;
    // What the application chooser answers (empty: the user cancelled); every call is counted.
    QString chosenApplication;
    int chooserRuns = 0;
    SettingsServices services;
};

} // namespace moxly
