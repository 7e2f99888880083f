#pragma once
// The optional screen-reading page. Screen reading stays off until the user turns it on here (or
// later in the settings): no desktop asks the user before a program reads its screen, so the yes
// must be the user's. The page offers "Turn On Screen Reading", which turns the setting on and
// asks the desktop for screen capture when it does not allow it yet; once on, it says so, and
// whether capture works, watching for capture every 1 s. It never holds the walk-through up, and
// leaving it ("Skip" or "Continue") leaves the setting as it is.
#include "UI/Onboarding/StepScaffold.h"

namespace moxly {

class BrandButton;
class SymbolLabel;
class ThemedLabel;
struct OnboardingServices;

class ScreenStep : public StepScaffold {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1000;

    explicit ScreenStep(const OnboardingServices& services, QWidget* parent = nullptr);

    bool isGranted() const { return granted_; }
    BrandButton* turnOnButton() const { return turnOn_; }
    // The line saying screen reading is on: that it works, or that it waits for screen capture.
    SymbolLabel* stateLabel() const { return granted_ ? onLabel_ : waitingLabel_; }
    // Where to change it later.
    ThemedLabel* note() const { return note_; }

private:
    void refresh();

    const OnboardingServices& services_;
    bool granted_;
    SymbolLabel* onLabel_;
    SymbolLabel* waitingLabel_;
    BrandButton* turnOn_;
    ThemedLabel* note_;
};

} // namespace moxly
