#include "App/ProductionShell.h"

#include "App/PlaceholderPage.h"
#include "App/Relaunch.h"
#include "App/WindowSpec.h"
#include "Core/Completion/CompletionEngine.h"
#include "Core/Field/AXTextSource.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Settings/Log.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Platform/Desktop.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>

namespace moxly {

ProductionShell::ProductionShell(std::function<void()> quit)
    : quit_(std::move(quit)),
      windows_(std::make_unique<QtWindowHost>(quit_)),
      axSource_(std::make_unique<AXTextSource>(Desktop::shared(), QtScheduler::shared())),
      pane_(QStringLiteral("general"))
{
}

ProductionShell::~ProductionShell() = default;

const QStringList& ProductionShell::paneNames()
{
    static const QStringList names = {
        QStringLiteral("general"),  QStringLiteral("model"),           QStringLiteral("completions"),
        QStringLiteral("corrections"), QStringLiteral("shortcuts"), QStringLiteral("personalization"),
        QStringLiteral("context"),  QStringLiteral("apps"),            QStringLiteral("statistics"),
        QStringLiteral("about"),
    };
    return names;
}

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
    // Stand-ins: no status item and no on-screen notice yet.
    s.setupStatusItem = [] {};
    s.updateStatusItem = [] {};
    s.notice = [](const QString&, const QString&) {};

    s.onAXQueue = [ax](std::function<void()> job) { ax->queue().async(std::move(job)); };
    s.diagnose = [ax] { return ax->diagnose(); };

    // Stand-in for the settings window's model of the selected pane.
    s.isPane = [](const QString& raw) { return paneNames().contains(raw); };
    s.selectPane = [this](const QString& raw) { pane_ = raw; };

    // Stand-ins: each window shows its title until its content is built.
    s.onboardingContent = [](std::function<void()>) {
        return new PlaceholderPage(WindowSpec::of(WindowKind::onboarding).title);
    };
    s.settingsContent = [] { return new PlaceholderPage(WindowSpec::of(WindowKind::settings).title); };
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
