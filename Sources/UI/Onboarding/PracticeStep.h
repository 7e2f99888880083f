#pragma once
// The practice page: a first try in a practice field of our own that the completion pipeline
// serves, and the keys to use. The subtitle and the key hints follow the shortcut settings at
// once. Return belongs to the field here, not to the primary button. (The Linux desktop has no
// inline predictions of its own to warn about.)
#include "UI/Onboarding/StepScaffold.h"

namespace moxly {

class KeyCapView;
class PlaygroundField;
class Settings;
struct Shortcut;
struct OnboardingServices;

class PracticeStep : public StepScaffold {
    Q_OBJECT
public:
    explicit PracticeStep(const OnboardingServices& services, QWidget* parent = nullptr);

    static QString subtitle(const Shortcut& acceptWord);

    // None without practice services.
    PlaygroundField* field() const { return field_; }
    // The key caps of the hints: next word, whole suggestion, dismiss.
    const QList<KeyCapView*>& hintKeys() const { return keys_; }

private:
    void refresh();

    Settings& settings_;
    QList<KeyCapView*> keys_;
    PlaygroundField* field_ = nullptr;
};

} // namespace moxly
