#pragma once
// The About pane: the brand mark, name, version and description, the update button ("Restart to
// Update to <v>" once a release is staged, else "Check for Updates", disabled while checking),
// the practice window and the welcome tour, and a line on what the updater is doing (while idle,
// whether updates install by themselves: not where this copy cannot replace itself or automatic
// updates are switched off). It follows every state change the updater announces and the setting.
#include "Core/Update/UpdateState.h"
#include "UI/Components/PaneScaffold.h"

namespace moxly {

class BrandButton;
class ThemedLabel;
struct SettingsServices;

class AboutPane : public PaneScaffold {
    Q_OBJECT
public:
    explicit AboutPane(const SettingsServices& services, QWidget* parent = nullptr);

    static QString updateLine(const UpdateState& state, bool canReplaceItself = true, bool automaticUpdates = true);
    QString updateLine() const;

    BrandButton* updateButton() const { return update_; }
    BrandButton* practiceButton() const { return practice_; }
    BrandButton* tourButton() const { return tour_; }
    ThemedLabel* versionLabel() const { return version_; }
    ThemedLabel* updateLabel() const { return line_; }

    void refresh();

private:
    const SettingsServices& services_;
    BrandButton* update_;
    BrandButton* practice_;
    BrandButton* tour_;
    ThemedLabel* version_;
    ThemedLabel* line_;
};

} // namespace moxly
