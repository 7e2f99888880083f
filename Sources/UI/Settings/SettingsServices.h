#pragma once
// Everything the settings window and its panes work with beyond the UiServices: the selected
// pane, the permissions, the updater, the engine's status, the event tap the shortcut recorders
// pause and the relaunch. production() wires the running program's (its
// relaunch is filled in by the shell); tests and the gallery fill in fakes. Not owned; they must
// outlive the window.
#include "Core/Completion/CompletionEngine.h"

#include <functional>

namespace moxly {

class KeyTap;
class PermissionRequests;
class SettingsModel;
class UpdateFeed;
struct UiServices;

struct SettingsServices {
    const UiServices* ui = nullptr;
    SettingsModel* model = nullptr;
    PermissionRequests* permissions = nullptr;
    UpdateFeed* updates = nullptr;
    KeyTap* keyTap = nullptr;
    std::function<CompletionEngine::Status()> engineStatus;
    // Reopens the application and ends this process; empty: nothing happens.
    std::function<void()> relaunch;

    static SettingsServices production();
};

} // namespace moxly
