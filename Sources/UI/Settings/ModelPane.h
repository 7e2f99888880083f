#pragma once
// The Model pane: the engine's status, the offer of the recommended model while none is installed
// or downloading, automatic choice, the system model's card, one card per catalog model, and
// "Under the hood" (the last local suggestion's figures, the models folder and when models are
// unloaded, the licences). The engine status, the system model's availability and the last run
// are read every second while the pane shows; the settings and the model store redraw it at once.
#include "Core/Completion/CompletionEngine.h"
#include "Core/Local/LocalEngineHost.h"
#include "UI/Settings/BoundPane.h"

#include <optional>

class QScrollArea;

namespace moxly {

class AppleEngineCard;
class Badge;
class BrandButton;
class ModelCard;
class ModelOfferCard;
class SettingRow;
class ThemedLabel;
class ToggleRow;
struct UpdateConfiguration;

class ModelPane : public BoundPane {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1000;

    explicit ModelPane(const SettingsServices& services, QWidget* parent = nullptr);

    static QString lastRunText(const std::optional<LocalEngineHost::LastRun>& lastRun);
    // The folder row's subtitle: the default models folder (home as "~") and the idle minutes.
    static QString folderText(int ramGB);
    // The status card's line for an engine status.
    static QString statusDetail(const CompletionEngine::Status& status);
    // Every catalog model's attribution, the libraries that run the models and read their
    // tokenizers, and the Apache License.
    static QString licenseText();
    static QString librariesParagraph();
    // The licences row's subtitle: everything that leaves this computer, the model downloads and
    // the update check's requests (whom they ask, and what they tell).
    static QString sentText(const UpdateConfiguration& updates);

    // The automatic-choice switch: on sets "auto"; off pins what automatic choice resolves to now.
    void setAutomatic(bool on);
    // Reads the engine status, the system model's availability and the last run again.
    void poll();
    // The identifier of the engine serving completions: the resolved model's, or "apple".
    QString activeID() const;

    SettingRow* statusRow() const { return statusRow_; }
    Badge* statusBadge() const { return statusBadge_; }
    ModelOfferCard* offerCard() const { return offer_; }
    ToggleRow* automaticRow() const { return automatic_; }
    AppleEngineCard* appleCard() const { return apple_; }
    QList<ModelCard*> modelCards() const { return cards_; }
    SettingRow* lastRunRow() const { return lastRunRow_; }
    SettingRow* folderRow() const { return folderRow_; }
    BrandButton* showFolderButton() const { return showFolder_; }
    BrandButton* licenseButton() const { return licenseButton_; }
    QScrollArea* licenseView() const { return licenseView_; }
    ThemedLabel* licenseLabel() const { return licenseLabel_; }

protected:
    void refreshed() override;

private:
    CompletionEngine::Status status_;
    CompletionEngine::AppleStatus appleStatus_;
    std::optional<LocalEngineHost::LastRun> lastRun_;
    bool showLicense_ = false;

    SettingRow* statusRow_;
    Badge* statusBadge_;
    ModelOfferCard* offer_;
    ToggleRow* automatic_;
    AppleEngineCard* apple_;
    QList<ModelCard*> cards_;
    SettingRow* lastRunRow_;
    SettingRow* folderRow_;
    BrandButton* showFolder_;
    BrandButton* licenseButton_;
    QScrollArea* licenseView_;
    ThemedLabel* licenseLabel_;
};

} // namespace moxly
