#pragma once
// Everything the application delegate works with, as pointers to shared objects and small
// functions. The program wires the real services (and stand-ins for the pieces that do not exist
// yet); tests pass recording fakes and a virtual clock. A function left empty does nothing (or
// answers false / a default status).
#include "App/StatusInputs.h"
#include "Core/Completion/CompletionEngine.h"
#include "Core/Update/UpdateState.h"

#include <QString>
#include <functional>

class QWidget;

namespace moxly {

class AppDelegate;
class Pasteboard;
class Scheduler;
class Settings;
class Stats;
class WindowHost;

struct ShellServices {
    // Required.
    Scheduler* main = nullptr;        // the main thread's clock and queue
    Settings* settings = nullptr;     // onboarding flag, change announcements
    Stats* stats = nullptr;           // change announcements
    WindowHost* windows = nullptr;
    Pasteboard* pasteboard = nullptr; // the diagnostics report goes here

    // Accessibility trust, asked afresh on every call.
    std::function<bool()> isTrusted;
    // The engine's user-facing status (read only while the launch line is built).
    std::function<CompletionEngine::Status()> engineStatus;

    // Start-up steps of the services.
    std::function<void()> startEngineHost;
    std::function<void()> startController;
    std::function<void()> startUpdater;
    // When the permission arrives: the event tap, then the text source onto the front application.
    std::function<void()> startKeyTap;
    std::function<void()> attachToFrontmost;

    // The status item: created once with the delegate, which it asks for its look on every
    // redraw and for the menu's entries every time the menu opens (holding it weakly).
    std::function<void(AppDelegate& delegate)> setupStatusItem;
    std::function<void()> updateStatusItem;

    // The completion controller's front application, refresh request and on/off switch.
    std::function<FrontValues()> frontValues;
    std::function<void(int64_t delayMs)> scheduleRefresh;
    std::function<void()> toggleGlobally;

    // The updater's state and the user's two update actions.
    std::function<UpdateState()> updaterState;
    std::function<void()> installUpdate;
    std::function<void(bool userInitiated)> checkForUpdates;

    // A short notice on screen: text and symbol name.
    std::function<void(const QString& text, const QString& symbol)> notice;

    // Field diagnostics: runs a job on the Accessibility text source's serial queue, and the
    // report that is built there.
    std::function<void(std::function<void()> job)> onAXQueue;
    std::function<QString()> diagnose;

    // Settings panes by raw value: whether one exists, and selecting it for the settings window.
    std::function<bool(const QString& raw)> isPane;
    std::function<void(const QString& raw)> selectPane;

    // Window contents; the onboarding content is given the action that finishes it.
    std::function<QWidget*(std::function<void()> finish)> onboardingContent;
    std::function<QWidget*()> settingsContent;
    std::function<QWidget*()> practiceContent;

    // Leaves the event loop; the program then saves and ends.
    std::function<void()> quit;
    // Starts the process that opens the application again once this one has ended.
    std::function<bool()> startRelaunch;
};

} // namespace moxly
