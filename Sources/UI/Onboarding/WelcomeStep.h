#pragma once
// The first onboarding page: the big wagging mascot, the greeting and the typing demonstration.
#include <QWidget>

namespace moxly {

class ThemedLabel;
class TypingDemo;
struct OnboardingServices;

class WelcomeStep : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeStep(const OnboardingServices& services, QWidget* parent = nullptr);

    ThemedLabel* titleLabel() const { return title_; }
    ThemedLabel* subtitleLabel() const { return subtitle_; }
    TypingDemo* demo() const { return demo_; }

private:
    ThemedLabel* title_;
    ThemedLabel* subtitle_;
    TypingDemo* demo_;
};

} // namespace moxly
