#include "UI/Settings/SettingsServices.h"

#include "Core/Field/KeyTap.h"
#include "Core/Local/LocalEngineHost.h"
#include "Core/Local/ModelManager.h"
#include "Platform/Desktop.h"
#include "UI/Design/UiServices.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/UpdateFeed.h"

namespace moxly {

SettingsServices SettingsServices::production()
{
    SettingsServices s;
    s.ui = &UiServices::production();
    s.model = &SettingsModel::shared();
    s.permissions = &DesktopPermissionRequests::shared();
    s.updates = &UpdaterFeed::shared();
    s.keyTap = &KeyTap::shared();
    s.workspace = &Desktop::shared().workspace();
    s.models = &ModelManager::shared();
    s.engineHost = &LocalEngineHost::shared();
    s.engineStatus = [] { return CompletionEngine::shared().status(); };
    s.appleStatus = [] { return CompletionEngine::shared().appleStatus(); };
    return s;
}

} // namespace moxly
