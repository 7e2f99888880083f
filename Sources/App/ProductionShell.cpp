#include "App/ProductionShell.h"

#include "App/PlaceholderPage.h"
#include "App/AppDelegate.h"
#include "App/Relaunch.h"
#include "App/TrayStatusItem.h"
#include "App/WindowSpec.h"
#include "Core/Completion/CompletionEngine.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Core/Update/Updater.h"
#include "Platform/Desktop.h"
#include "Support/Scheduler.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/SettingsView.h"

#include <QCoreApplication>
#include <QPointer>

namespace moxly {

ProductionShell::ProductionShell(std::function<void()> quit)
    : quit_(std::move(quit)),
      windows_(std::make_unique<QtWindowHost>(quit_)),
      axSource_(std::make_unique<AXTextSource>(Desktop::shared(), QtScheduler::shared()))
{
}

ProductionShell::~ProductionShell() = default;

ShellServices ProductionShell::services()
{
    Desktop& desktop = Desktop::shared();
    AXTextSource* ax = axSource_.get();

    ShellServices s;
    s.main = &QtScheduler::shared();
    s.settings = &Settings::shared();
    s.stats = &Stats::shared();
    s.windows = windows_.get();
    s.pasteboard = &desktop.pasteboard();

    s.isTrusted = [&desktop] { return desktop.accessibility().isProcessTrusted(); };
    s.engineStatus = [] { return CompletionEngine::shared().status(); };
    s.startEngineHost = [] { LocalEngineHost::shared().start(); };
    // Stand-ins: the completion controller, the updater and the event tap start here once they
    // exist.
    s.startController = [] {};
    s.startUpdater = [] {};
    s.startKeyTap = [] {};
    s.attachToFrontmost = [ax, &desktop] { ax->attach(desktop.workspace().frontmostApplication()); };
    // The status item in the system tray, asking the delegate (weakly) for its look and menu.
    s.setupStatusItem = [this](AppDelegate& delegate) {
        const QPointer<AppDelegate> weak(&delegate);
        statusItem_ = std::make_unique<TrayStatusItem>(TrayStatusItem::Source{
            [weak] { return weak ? weak->statusIcon() : StatusIcon{}; },
            [weak] { return weak ? weak->menuNeedsUpdate() : std::vector<StatusMenuEntry>{}; },
        });
    };
    s.updateStatusItem = [this] {
        if (statusItem_)
            statusItem_->update();
    };
    // Stand-in: no on-screen notice yet.
    s.notice = [](const QString&, const QString&) {};

    // Stand-ins for the completion controller's part of the status menu: no front application is
    // known, a refresh request goes nowhere, and the on/off switch only changes the settings
    // (ending a pause switches completions on).
    s.frontValues = [] { return FrontValues{}; };
    s.scheduleRefresh = [](int64_t) {};
    s.toggleGlobally = [] {
        Settings& settings = Settings::shared();
        if (settings.isPaused()) {
            settings.setPausedUntil(std::nullopt);
            settings.setCompletionsEnabled(true);
        } else {
            settings.setCompletionsEnabled(!settings.completionsEnabled());
        }
    };

    s.updaterState = [] { return Updater::shared().state(); };
    s.installUpdate = [] { Updater::shared().installNow(); };
    s.checkForUpdates = [](bool userInitiated) { Updater::shared().check(userInitiated); };

    s.onAXQueue = [ax](std::function<void()> job) { ax->queue().async(std::move(job)); };
    s.diagnose = [ax] { return ax->diagnose(); };

    s.isPane = [](const QString& raw) { return SettingsPanes::fromRawValue(raw).has_value(); };
    s.selectPane = [](const QString& raw) {
        if (const auto pane = SettingsPanes::fromRawValue(raw))
            SettingsModel::shared().setPane(*pane);
    };

    // Stand-ins: the onboarding and practice windows show their titles until their content is built.
    s.onboardingContent = [](std::function<void()>) {
        return new PlaceholderPage(WindowSpec::of(WindowKind::onboarding).title);
    };
    // The settings window's relaunch is the delegate's: start the reopening process, then leave.
    settingsServices_ = std::make_unique<SettingsServices>(SettingsServices::production());
    settingsServices_->relaunch = [quit = quit_] {
        Relaunch::start(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid());
        quit();
    };
    s.settingsContent = [settings = settingsServices_.get()] { return new SettingsView(*settings); };
    s.practiceContent = [] { return new PlaceholderPage(WindowSpec::of(WindowKind::practice).title); };

    s.quit = quit_;
    s.startRelaunch = [] {
        return Relaunch::start(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid());
    };
    return s;
}

void ProductionShell::saveBeforeExit()
{
    Memory::shared().flush();
    Stats::shared().flush();
    Log::flush();
}

} // namespace moxly
