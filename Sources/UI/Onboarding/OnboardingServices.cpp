#include "UI/Onboarding/OnboardingServices.h"

#include "Core/Field/KeyTap.h"
#include "Core/Local/ModelManager.h"
#include "Platform/Desktop.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Design/UiServices.h"

namespace moxly {

OnboardingServices OnboardingServices::production(AXTextSource& axSource)
{
    OnboardingServices s;
    s.ui = &UiServices::production();
    s.permissions = &DesktopPermissionRequests::shared();
    s.models = &ModelManager::shared();
    s.engineStatus = [] { return CompletionEngine::shared().status(); };
    s.appleStatus = [] { return CompletionEngine::shared().appleStatus(); };
    s.keyTap = &KeyTap::shared();
    s.axSource = &axSource;
    s.workspace = &Desktop::shared().workspace();
    return s;
}

} // namespace moxly
