#pragma once
// The optional screen capture page: asks for screen capture and watches for it (every 1 s);
// once granted it says so. It never holds the walk-through up.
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
    SymbolLabel* grantedLabel() const { return grantedLabel_; }
    BrandButton* requestButton() const { return request_; }

private:
    void refresh();

    const OnboardingServices& services_;
    bool granted_;
    SymbolLabel* grantedLabel_;
    BrandButton* request_;
    ThemedLabel* relaunchNote_;
};

} // namespace moxly
