#pragma once
// What every window and view is given: the clock, the stores, and the seams to the desktop.
// Production windows get UiServices::production(); tests and the gallery fill in fakes. The
// pointers are not owned; every one is set in a complete set (later windows add theirs here).
// Views keep a reference to the UiServices they are given: it must outlive them (production() and
// GalleryServices::services do).
namespace moxly {

class Assets;
class Beep;
class FileReveal;
class Memory;
class Scheduler;
class Settings;
class Stats;
class UrlOpener;

struct UiServices {
    Scheduler* scheduler = nullptr;
    Settings* settings = nullptr;
    Stats* stats = nullptr;
    Memory* memory = nullptr;
    UrlOpener* urlOpener = nullptr;
    FileReveal* fileReveal = nullptr;
    Beep* beep = nullptr;
    Assets* assets = nullptr;

    // The shared production services (created on first use, main thread).
    static const UiServices& production();
};

} // namespace moxly
