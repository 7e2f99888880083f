#include "UI/Gallery/GalleryServices.h"

#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Core/Settings/Stats.h"
#include "Platform/LoginItem.h"
#include "Platform/Sim/FakeSpellChecker.h"
#include "Platform/UserDefaults.h"

namespace moxly {

GalleryServices::GalleryServices()
{
    defaults_ = std::make_unique<InMemoryUserDefaults>();
    loginItem_ = std::make_unique<LoginItem>(folder_.filePath(QStringLiteral("autostart")), QStringLiteral("/usr/bin/moxly"));
    settings_ = std::make_unique<Settings>(Settings::Environment{defaults_.get(), &clock, loginItem_.get(), [] { return false; },
                                                                 [] { return QStringLiteral("Ada Lovelace"); }});
    stats_ = std::make_unique<Stats>(clock, folder_.filePath(QStringLiteral("stats.json")));
    spell_ = std::make_unique<FakeSpellChecker>();
    Settings* s = settings_.get();
    memory_ = std::make_unique<Memory>(clock, *spell_, [s] { return s->learnLocally(); },
                                       folder_.filePath(QStringLiteral("memory.json")));
    services = UiServices{&clock, settings_.get(), stats_.get(), memory_.get(), &urls, &reveals, &beeps, &assets};
}

GalleryServices::~GalleryServices() = default;

} // namespace moxly
