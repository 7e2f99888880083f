#pragma once
// Everything the onboarding window works with beyond the UiServices: the permissions, the model
// store, the engine's status and whether a system model exists, and what starts working when
// Accessibility access arrives (the event tap and the Accessibility text source, attached to the
// application in front), and what the practice field works with. production() wires the running
// program's, given the text source the shell keeps (the shell adds the practice services once the
// completion controller runs); tests and the gallery fill in fakes or a simulated desktop. Not
// owned; they must outlive the window.
#include "Core/Completion/CompletionEngine.h"

#include <functional>

namespace moxly {

class AXTextSource;
class KeyTap;
class ModelStore;
class PermissionRequests;
class Workspace;
struct PracticeServices;
struct UiServices;

struct OnboardingServices {
    const UiServices* ui = nullptr;
    PermissionRequests* permissions = nullptr;
    ModelStore* models = nullptr;
    std::function<CompletionEngine::Status()> engineStatus;
    // Whether a system model exists here (none: unknown).
    std::function<CompletionEngine::AppleStatus()> appleStatus;
    KeyTap* keyTap = nullptr;
    AXTextSource* axSource = nullptr;
    Workspace* workspace = nullptr;
    // None: the practice page has no practice field.
    const PracticeServices* practice = nullptr;

    static OnboardingServices production(AXTextSource& axSource);
};

} // namespace moxly
