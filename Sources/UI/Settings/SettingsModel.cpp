#include "UI/Settings/SettingsModel.h"

namespace moxly {

SettingsModel& SettingsModel::shared()
{
    static SettingsModel* model = new SettingsModel; // lives as long as the process
    return *model;
}

void SettingsModel::setPane(SettingsPane pane)
{
    if (pane == pane_)
        return;
    pane_ = pane;
    emit paneChanged(pane);
}

} // namespace moxly
