#pragma once
// What the overlay panels need: the clock of their fades and timers, the look settings, the
// screens, and how to measure text. Not owned; all must outlive the panels.
namespace moxly {

class Scheduler;
class Screens;
class Settings;
class TextMetrics;

struct OverlayServices {
    Scheduler* scheduler = nullptr;
    Settings* settings = nullptr;
    const Screens* screens = nullptr;
    const TextMetrics* metrics = nullptr;
};

} // namespace moxly
