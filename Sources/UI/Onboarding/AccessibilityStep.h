#pragma once
// The Accessibility page: asks for the permission and watches for it (every 0.7 s). While the
// process is not trusted it offers the request ("Turn On Accessibility", which switches the
// desktop's accessibility support on) and three instructions; once trusted it shows the granted line, which grows in on a spring. When its poll
// sees the permission arrive, it starts the event tap and attaches the Accessibility text source
// to the application in front, so completions work without a relaunch. A page made while already
// trusted shows the granted line and starts nothing.
#include "UI/Onboarding/StepScaffold.h"

namespace moxly {

class Animator;
class BrandButton;
class Card;
class SymbolLabel;
class ThemedLabel;
struct OnboardingServices;

class AccessibilityStep : public StepScaffold {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 700;

    explicit AccessibilityStep(const OnboardingServices& services, QWidget* parent = nullptr);

    bool isTrusted() const { return trusted_; }
    SymbolLabel* grantedLabel() const { return granted_; }
    BrandButton* requestButton() const { return request_; }
    Card* instructions() const { return instructions_; }
    // What is read, and what is kept on this computer.
    ThemedLabel* privacyNote() const { return note_; }

private:
    void poll();
    void showTrust(bool animated);

    const OnboardingServices& services_;
    bool trusted_;
    SymbolLabel* granted_;
    BrandButton* request_;
    Card* instructions_;
    ThemedLabel* note_;
    Animator* reveal_;
};

} // namespace moxly
