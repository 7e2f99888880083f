#pragma once
// What the overlay panels need: the clock of their fades and timers, the look settings, the
// screens, and how to measure text. Not owned; all must outlive the panels.
#include <functional>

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
    // Told by the ghost text and the fix card with true just before their window is ordered in,
    // and with false once it is ordered out (the keys they act on are held meanwhile).
    std::function<void(bool shown)> shownChanged;
};

} // namespace moxly
