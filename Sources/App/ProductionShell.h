#pragma once
// The application's real services wired for the delegate: the completion pipeline (overlays,
// controller, event tap), the updater, the status item and the windows.
#include "App/QtWindowHost.h"
#include "App/ShellServices.h"

#include <memory>

namespace moxly {

class AXTextSource;
class AppDelegate;
class CompletionPipeline;
class TrayStatusItem;
struct OnboardingServices;
struct PracticeServices;
struct SettingsServices;

class ProductionShell {
public:
    // `quit` leaves the event loop.
    explicit ProductionShell(std::function<void()> quit);
    ~ProductionShell();

    ShellServices services();
    // The settings window's Practice and Welcome Tour buttons and the windows' Ctrl+, open the
    // delegate's windows (held weakly), and the updater tells the delegate its states. Call after
    // services().
    void attach(AppDelegate& delegate);
    QtWindowHost& windows() { return *windows_; }

    // What every way out saves before the process ends: the writing memory and the statistics
    // at once, then the debug log's queued lines.
    static void saveBeforeExit();

private:
    std::function<void()> quit_;
    // What a window's Ctrl+, does, once attached to the delegate.
    std::function<void()> showSettings_;
    // Before the windows, which hold views that refer to it.
    std::unique_ptr<SettingsServices> settingsServices_;
    std::unique_ptr<OnboardingServices> onboardingServices_;
    std::unique_ptr<PracticeServices> onboardingPractice_;
    std::unique_ptr<QtWindowHost> windows_;
    std::unique_ptr<AXTextSource> axSource_;
    std::unique_ptr<CompletionPipeline> pipeline_;
    std::unique_ptr<TrayStatusItem> statusItem_;
};

} // namespace moxly
