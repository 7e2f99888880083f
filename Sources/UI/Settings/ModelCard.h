#pragma once
// One catalog model in the Model pane: what it is (tile, name, pills, family and size, blurb,
// speed, licence), whether it suits this computer's memory, its download or check in progress,
// the model action button, and while it is installed a "…" menu to check its files, show its
// folder or remove it. The pane hands it the model's state on every redraw; the card keeps only
// the message of its last check.
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelState.h"
#include "UI/Components/Card.h"

#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace moxly {

class LinearProgress;
class ModelActionButton;
class ModelStore;
class Pill;
class Spinner;
class ThemedLabel;
struct UiServices;

class ModelCard : public Card {
    Q_OBJECT
public:
    ModelCard(const LocalModelSpec& spec, ModelStore& store, const UiServices& services, QWidget* parent = nullptr);

    void setState(const ModelState& state, bool active, bool loading);

    // The bar's share while downloading: received ÷ total (a total below 1 counts as 1), capped at 1.
    static double fraction(const ModelState& state);
    // "<percent>% · <received> of <total>" while downloading.
    static QString progressText(const ModelState& state);
    // The pill of the recommended model for a memory size.
    static QString recommendedText(int ramGB);
    // The memory warning, or none when the computer has the model's minimum.
    static std::optional<QString> memoryWarning(const LocalModelSpec& spec, int ramGB);
    // Whether a check's message reads as a success.
    static bool isHealthy(const QString& verifyMessage);

    // The menu's actions.
    void checkFiles();
    void showInFolder();
    void removeModel();

    const LocalModelSpec& spec() const { return spec_; }
    std::optional<QString> verifyMessage() const { return verifyMessage_; }
    ModelActionButton* actionButton() const { return action_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    Pill* recommendedPill() const { return recommended_; }
    ThemedLabel* liteLine() const { return liteLine_; }
    ThemedLabel* warningLine() const { return warning_; }
    LinearProgress* progressBar() const { return bar_; }
    ThemedLabel* progressLabel() const { return progress_; }
    ThemedLabel* detailLabel() const { return detail_; }
    ThemedLabel* verifyLabel() const { return verify_; }
    QLabel* verifyIcon() const { return verifyIcon_; }

private:
    void showVerifyMessage();

    LocalModelSpec spec_;
    ModelStore& store_;
    const UiServices& services_;
    ModelState state_ = ModelState::notInstalled();
    std::optional<QString> verifyMessage_;
    Pill* recommended_ = nullptr;
    ThemedLabel* liteLine_ = nullptr;
    ThemedLabel* warning_ = nullptr;
    ModelActionButton* action_;
    QToolButton* menuButton_;
    QMenu* menu_;
    QWidget* downloading_;
    LinearProgress* bar_;
    ThemedLabel* progress_;
    Spinner* spinner_;
    QWidget* detailRow_;
    QLabel* detailIcon_;
    ThemedLabel* detail_;
    QWidget* verifyRow_;
    QLabel* verifyIcon_;
    ThemedLabel* verify_;
};

} // namespace moxly
