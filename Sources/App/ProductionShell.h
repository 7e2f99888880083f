#pragma once
// The application's real services wired for the delegate, with stand-ins where a piece is still
// missing: onboarding and practice pages that show only their title, no on-screen notice, no event
// tap, no completion controller or updater start, the controller's front application, refresh and
// on/off switch for the status menu, and a text source of the shell's own for the diagnostics and
// the permission's arrival. Each stand-in is one assignment in services().
#include "App/QtWindowHost.h"
#include "App/ShellServices.h"

#include <memory>

namespace moxly {

class AXTextSource;
class TrayStatusItem;
struct SettingsServices;

class ProductionShell {
public:
    // `quit` leaves the event loop.
    explicit ProductionShell(std::function<void()> quit);
    ~ProductionShell();

    ShellServices services();
    QtWindowHost& windows() { return *windows_; }

    // What every way out saves before the process ends: the writing memory and the statistics
    // at once, then the debug log's queued lines.
    static void saveBeforeExit();

private:
    std::function<void()> quit_;
    // Before the windows, which hold views that refer to it.
    std::unique_ptr<SettingsServices> settingsServices_;
    std::unique_ptr<QtWindowHost> windows_;
    std::unique_ptr<AXTextSource> axSource_;
    std::unique_ptr<TrayStatusItem> statusItem_;
};

} // namespace moxly
