#pragma once
// Sets up the look of the application's windows, once per process, before the first window is
// made: registers the fonts (Typography), makes DesignStyle the application's style and installs
// the appearance's palette (Appearance). The application, the screenshot gallery and the UI tests
// call it, so that all three draw the same pictures.
namespace moxly {

class DesignSystem {
public:
    // Safe to call again; needs a QApplication.
    static void install();
};

} // namespace moxly
