#pragma once
// The practice page: a first try in a practice field of our own that the completion pipeline
// serves, a warning with "Turn Off" while the desktop's own inline predictions are on (read again
// every 1.5 s and after "Turn Off"), and the keys to use. The subtitle and the key hints follow
// the shortcut settings at once. Return belongs to the field here, not to the primary button.
#include "UI/Onboarding/StepScaffold.h"

namespace moxly {

class BrandButton;
class Card;
class KeyCapView;
class PlaygroundField;
class Settings;
struct Shortcut;
struct OnboardingServices;

class PracticeStep : public StepScaffold {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1500;

    explicit PracticeStep(const OnboardingServices& services, QWidget* parent = nullptr);

    static QString subtitle(const Shortcut& acceptWord);

    // None without practice services.
    PlaygroundField* field() const { return field_; }
    bool inlineOn() const { return inlineOn_; }
    Card* inlineCard() const { return inlineCard_; }
    BrandButton* turnOffButton() const { return turnOff_; }
    // The key caps of the hints: next word, whole suggestion, dismiss.
    const QList<KeyCapView*>& hintKeys() const { return keys_; }

private:
    void refresh();

    Settings& settings_;
    bool inlineOn_;
    Card* inlineCard_;
    BrandButton* turnOff_;
    QList<KeyCapView*> keys_;
    PlaygroundField* field_ = nullptr;
};

} // namespace moxly
