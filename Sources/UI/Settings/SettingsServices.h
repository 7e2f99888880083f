#pragma once
// Everything the settings window and its panes work with beyond the UiServices: the selected
// pane, the permissions, the updater, the engine's status, the event tap the shortcut recorders
// pause, the running applications, the model store and the engine host, the application chooser,
// the relaunch and the shell's other windows. production() wires the running program's (the relaunch and the windows are filled in by
// the shell); tests and the gallery fill in fakes. Not owned; they must outlive the window.
#include "Core/Completion/CompletionEngine.h"

#include <functional>

namespace moxly {

class KeyTap;
class LocalEngineHost;
class ModelStore;
class PermissionRequests;
class SettingsModel;
class UpdateFeed;
class Workspace;
struct UiServices;

struct SettingsServices {
    const UiServices* ui = nullptr;
    SettingsModel* model = nullptr;
    PermissionRequests* permissions = nullptr;
    UpdateFeed* updates = nullptr;
    KeyTap* keyTap = nullptr;
    Workspace* workspace = nullptr;
    ModelStore* models = nullptr;
    LocalEngineHost* engineHost = nullptr;
    std::function<CompletionEngine::Status()> engineStatus;
    // The system model's availability; empty: unknown.
    std::function<CompletionEngine::AppleStatus()> appleStatus;
    // Asks the user for an application's desktop entry; the chosen file's path, or empty when the
    // user cancelled. Empty function: the file dialog.
    std::function<QString()> chooseApplicationFile;
    // Reopens the application and ends this process; empty: nothing happens.
    std::function<void()> relaunch;
    // The practice window and the welcome tour; empty: nothing happens.
    std::function<void()> showPractice;
    std::function<void()> showOnboarding;

    static SettingsServices production();
};

} // namespace moxly
