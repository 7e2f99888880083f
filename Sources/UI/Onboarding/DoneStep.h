#pragma once
// The last onboarding page: four tips that name the current shortcuts (and grammar only where a
// system model exists), and the launch-at-login switch, which shows the login item's state at
// every redraw and writes it through the settings. Each time the page comes on screen it switches
// launch at login on unless it is on already.
#include "UI/Onboarding/StepScaffold.h"

#include <utility>
#include <vector>

namespace moxly {

class Settings;
struct Shortcut;
class ThemedLabel;
class Toggle;
struct OnboardingServices;

class DoneStep : public StepScaffold {
    Q_OBJECT
public:
    explicit DoneStep(const OnboardingServices& services, QWidget* parent = nullptr);

    // The tips as (symbol, text), in order; the correction tip names grammar only where a system
    // model exists to proofread it.
    static std::vector<std::pair<QString, QString>> tips(const Shortcut& acceptWord, const Shortcut& toggle,
                                                         bool systemModel);

    Toggle* loginSwitch() const { return login_; }
    const QList<ThemedLabel*>& tipLabels() const { return tipLabels_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Settings& settings_;
    const bool systemModel_;
    QList<ThemedLabel*> tipLabels_;
    Toggle* login_;
};

} // namespace moxly
