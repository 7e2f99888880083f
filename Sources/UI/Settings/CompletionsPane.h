#pragma once
// How much is suggested and how it feels: the four lengths as cards, the behaviour switches, what
// Escape does, the wait before suggesting, and the ghost text's opacity and key hint with a live
// preview. The sliders show the stored value as it is (a stored 15 stays 15, an opacity outside
// the slider's range is left alone) and write only when the user moves them, on every step.
#include "UI/Settings/BoundPane.h"

#include <optional>

class QComboBox;
class QSlider;

namespace moxly {

class GhostPreview;
class LengthCard;
class SettingRow;
class ThemedLabel;
struct Shortcut;

class CompletionsPane : public BoundPane {
    Q_OBJECT
public:
    explicit CompletionsPane(const SettingsServices& services, QWidget* parent = nullptr);

    // The wait row's subtitle for the average model latency (0: nothing measured yet).
    static QString waitSubtitle(double latencyMs);
    // The preview's hint: none while the hint is off, else the accept-word key's hint text.
    static std::optional<QString> previewHint(bool showKeyHint, const Shortcut& acceptWord);

    QList<LengthCard*> lengthCards() const { return cards_; }
    SettingRow* onDemandRow() const { return onDemand_; }
    QComboBox* escapePicker() const { return escape_; }
    SettingRow* waitRow() const { return wait_; }
    QSlider* waitSlider() const { return waitSlider_; }
    ThemedLabel* waitLabel() const { return waitLabel_; }
    QSlider* opacitySlider() const { return opacity_; }
    GhostPreview* preview() const { return preview_; }

protected:
    void refreshed() override;

private:
    QList<LengthCard*> cards_;
    SettingRow* onDemand_;
    QComboBox* escape_;
    SettingRow* wait_;
    QSlider* waitSlider_;
    ThemedLabel* waitLabel_;
    QSlider* opacity_;
    GhostPreview* preview_;
};

} // namespace moxly
