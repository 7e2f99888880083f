#pragma once
// The last onboarding page: four tips that name the current shortcuts, and the launch-at-login
// switch, which shows the login item's state at every redraw and writes it through the settings.
// Each time the page comes on screen it switches launch at login on unless it is on already.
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

    // The tips as (symbol, text), in order.
    static std::vector<std::pair<QString, QString>> tips(const Shortcut& acceptWord, const Shortcut& toggle);

    Toggle* loginSwitch() const { return login_; }
    const QList<ThemedLabel*>& tipLabels() const { return tipLabels_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    Settings& settings_;
    QList<ThemedLabel*> tipLabels_;
    Toggle* login_;
};

} // namespace moxly
