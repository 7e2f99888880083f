#include "UI/Design/UiServices.h"

#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Support/Scheduler.h"
#include "UI/Design/Assets.h"
#include "UI/Design/Beep.h"
#include "UI/Design/FileReveal.h"
#include "UI/Design/UrlOpener.h"

namespace moxly {

const UiServices& UiServices::production()
{
    static const UiServices services{&QtScheduler::shared(), &Settings::shared(), &Stats::shared(), &Memory::shared(),
                                     &DesktopUrlOpener::shared(), &DesktopFileReveal::shared(), &SystemBeep::shared(),
                                     &BundleAssets::shared()};
    return services;
}

} // namespace moxly
