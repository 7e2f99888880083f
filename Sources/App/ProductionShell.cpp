#include "App/ProductionShell.h"

#include "App/PlaceholderPage.h"
#include "App/AppDelegate.h"
#include "App/CompletionPipeline.h"
#include "App/Relaunch.h"
#include "App/TrayStatusItem.h"
#include "App/WindowSpec.h"
#include "Core/Completion/CompletionController.h"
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
#include "UI/Onboarding/OnboardingServices.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Practice/PlaygroundView.h"
#include "UI/Practice/PracticeServices.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsServices.h"
#include "UI/Settings/SettingsView.h"

#include <QCoreApplication>
#include <QPointer>

namespace moxly {

ProductionShell::ProductionShell(std::function<void()> quit)
    : quit_(std::move(quit)),
      windows_(std::make_unique<QtWindowHost>(quit_,
                                              [this] {
                                                  if (showSettings_)
                                                      showSettings_();
                                              })),
      axSource_(std::make_unique<AXTextSource>(Desktop::shared(), QtScheduler::shared())),
      pipeline_(std::make_unique<CompletionPipeline>(*axSource_))
{
    axSource_->enabledByUser = [](const QString& bundleID) { return Settings::shared().isEnabledByRule(bundleID); };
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
    CompletionPipeline* pipeline = pipeline_.get();
    QtWindowHost* windows = windows_.get();
    s.startController = [pipeline] { pipeline->start(); };
    s.startKeyTap = [pipeline] { pipeline->startKeyTap(); };
    // The updater installs only while the user is away: no key for a while, no ghost text, no
    // window of ours open (an open window makes the application a regular one).
    s.startUpdater = [pipeline, windows] {
        Updater& updater = Updater::shared();
        updater.setActivity(
            [pipeline]() -> int64_t {
                return pipeline->controller() ? pipeline->controller()->lastKeyAt() : QtScheduler::shared().now();
            },
            [pipeline] { return pipeline->ghostVisible(); },
            [windows] { return windows->activationPolicy() == ActivationPolicy::regular; });
        updater.setNotice([pipeline](const QString& text, const QString& symbol) { pipeline->notice(text, symbol); });
        updater.start();
    };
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
    s.notice = [pipeline](const QString& text, const QString& symbol) { pipeline->notice(text, symbol); };

    // The completion controller's part of the status menu; before it starts, no front application
    // is known and a refresh request goes nowhere.
    s.frontValues = [pipeline] {
        const CompletionController* c = pipeline->controller();
        return c ? FrontValues{c->frontBundleID(), c->frontAppName(), c->frontDomain(), c->frontPid()} : FrontValues{};
    };
    s.scheduleRefresh = [pipeline](int64_t delayMs) {
        if (CompletionController* c = pipeline->controller())
            c->scheduleRefresh(delayMs);
    };
    s.toggleGlobally = [pipeline] {
        if (CompletionController* c = pipeline->controller())
            c->toggleGlobally();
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

    // The onboarding's pages start the tap and attach the shell's text source when trust arrives;
    // its practice field is served by the pipeline's controller (started at launch, before the
    // window opens); finishing closes the window.
    onboardingServices_ = std::make_unique<OnboardingServices>(OnboardingServices::production(*ax));
    s.onboardingContent = [this, pipeline](std::function<void()> finish) {
        if (!onboardingPractice_ && pipeline->controller()) {
            onboardingPractice_ = std::make_unique<PracticeServices>(PracticeServices::production());
            onboardingServices_->practice = onboardingPractice_.get();
        }
        return new OnboardingView(*onboardingServices_, std::move(finish));
    };
    // The settings window's relaunch is the delegate's: start the reopening process, then leave.
    settingsServices_ = std::make_unique<SettingsServices>(SettingsServices::production());
    settingsServices_->relaunch = [quit = quit_] {
        Relaunch::start(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid());
        quit();
    };
    s.settingsContent = [settings = settingsServices_.get()] { return new SettingsView(*settings); };
    // The practice window serves its text view through the pipeline's controller (started at launch).
    s.practiceContent = [pipeline]() -> QWidget* {
        if (!pipeline->controller())
            return new PlaceholderPage(WindowSpec::of(WindowKind::practice).title);
        return new PlaygroundView(PracticeServices::production());
    };

    s.quit = quit_;
    s.startRelaunch = [] {
        return Relaunch::start(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid());
    };
    return s;
}

void ProductionShell::attach(AppDelegate& delegate)
{
    QObject::connect(&Updater::shared(), &Updater::stateChanged, &delegate, &AppDelegate::updaterStateChanged);
    const QPointer<AppDelegate> weak(&delegate);
    showSettings_ = [weak] {
        if (weak)
            weak->showSettings(QStringLiteral("general"));
    };
    if (!settingsServices_)
        return;
    settingsServices_->showPractice = [weak] {
        if (weak)
            weak->showPlayground();
    };
    settingsServices_->showOnboarding = [weak] {
        if (weak)
            weak->showOnboarding();
    };
}

void ProductionShell::saveBeforeExit()
{
    Memory::shared().flush();
    Stats::shared().flush();
    Log::flush();
}

} // namespace moxly
