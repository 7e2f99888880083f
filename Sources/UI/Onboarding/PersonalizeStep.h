#pragma once
// The personalization page: the user's writing instructions in a multi-line editor, stored on
// every keystroke (Return makes a new line here), with ideas of what to write.
#include "UI/Onboarding/StepScaffold.h"

class QPlainTextEdit;

namespace moxly {

class Settings;
struct OnboardingServices;

class PersonalizeStep : public StepScaffold {
    Q_OBJECT
public:
    explicit PersonalizeStep(const OnboardingServices& services, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }

private:
    Settings& settings_;
    QPlainTextEdit* editor_;
};

} // namespace moxly
