#pragma once
// What the practice window's views work with: the UiServices (the clock that defers the first
// focus, the settings whose shortcuts the key hints show), the screens that turn the text view's
// geometry into screen coordinates, the event tap our own windows' keys are fed to, and the two
// things the text views ask of the completion controller. Not owned; everything must outlive the
// views. of() wires a controller, production() the running program's; tests record the calls
// instead.
#include <cstdint>
#include <functional>
#include <memory>

namespace moxly {

class CompletionController;
class KeyTap;
class LocalTextSource;
class Screens;
struct UiServices;

struct PracticeServices {
    const UiServices* ui = nullptr;
    const Screens* screens = nullptr;
    // Keys and clicks in our windows reach it through the application's key bridge; none: no bridge.
    KeyTap* keyTap = nullptr;
    // Makes the source the controller's practice source (held weakly there).
    std::function<void(const std::shared_ptr<LocalTextSource>&)> setLocalSource;
    // Asks the controller for a refresh after the delay.
    std::function<void(int64_t afterMs)> scheduleRefresh;

    static PracticeServices of(CompletionController& controller, const UiServices& ui, const Screens& screens,
                               KeyTap* keyTap);
    // The shared controller (installed at start-up), UiServices::production(), the desktop's
    // screens and the shared event tap.
    static PracticeServices production();
};

} // namespace moxly
