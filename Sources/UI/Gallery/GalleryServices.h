#pragma once
// A complete UiServices over fakes: a virtual clock, settings over in-memory defaults (launching at
// login in a temporary autostart folder), statistics
// and writing memory in a temporary folder, a fake spell checker, and recording desktop seams.
// For the gallery, the screenshots and UI tests.
//
//     GalleryServices fake;
//     auto* pane = new PaneScaffold(fake.services, "General", "", true);
//     fake.clock.advance(220);
//     EXPECT_TRUE(fake.urls.opened.isEmpty());
#include "UI/Design/UiServices.h"
#include "UI/Gallery/FakeSeams.h"

#include "Support/Scheduler.h"

#include <QTemporaryDir>
#include <memory>

namespace moxly {

class FakeSpellChecker;
class InMemoryUserDefaults;
class LoginItem;
class Memory;
class Settings;
class Stats;

class GalleryServices {
public:
    GalleryServices();
    ~GalleryServices();
    GalleryServices(const GalleryServices&) = delete;
    GalleryServices& operator=(const GalleryServices&) = delete;

    VirtualScheduler clock;
    FakeUrlOpener urls;
    FakeFileReveal reveals;
    FakeBeep beeps;
    FakeAssets assets;
    UiServices services;

    Settings& settings() { return *settings_; }
    // The settings' user defaults (the application's domain and the global one).
    InMemoryUserDefaults& defaults() { return *defaults_; }
    LoginItem& loginItem() { return *loginItem_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<InMemoryUserDefaults> defaults_;
    std::unique_ptr<LoginItem> loginItem_; // an autostart folder inside the temporary folder
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Stats> stats_;
    std::unique_ptr<FakeSpellChecker> spell_;
    std::unique_ptr<Memory> memory_;
};

} // namespace moxly
