#pragma once
// The first pane: whether the assistant is working and why not (hero card with the master
// switch), today's numbers, the setup checklist with a button for each missing piece (screen
// reading among them, off until the user turns it on), and the general switches (automatic updates
// shown off where this copy cannot replace itself). The engine status and the permissions are asked every 1.5 s while shown; when
// the application becomes active the screen access is read again at once. (The Linux desktop has
// no inline predictions of its own, so there is no warning about them.)
#include "Core/Completion/CompletionEngine.h"
#include "UI/Settings/BoundPane.h"

namespace moxly {

class Card;
class Mascot;
class SettingRow;
class StatTile;
class ThemedLabel;
class Toggle;
class ToggleRow;

class GeneralPane : public BoundPane {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1500;

    explicit GeneralPane(const SettingsServices& services, QWidget* parent = nullptr);

    static QString heroTitle(bool trusted, const CompletionEngine::Status& status, bool enabled, bool paused);
    static QString heroDetail(bool trusted, const CompletionEngine::Status& status, bool enabled);
    // The hero's mascot rocks only while everything works.
    static bool rocks(bool trusted, const CompletionEngine::Status& status, bool enabled, bool paused);
    // Today's "Time saved" for the accepted characters.
    static QString timeSaved(int64_t charsAccepted);

    // The application became active: the screen access is read again.
    void applicationActivated();

    ThemedLabel* heroTitleLabel() const { return heroTitle_; }
    ThemedLabel* heroDetailLabel() const { return heroDetail_; }
    Mascot* heroMascot() const { return mascot_; }
    Toggle* masterSwitch() const { return master_; }
    QList<StatTile*> tiles() const { return tiles_; }
    SettingRow* engineRow() const { return engine_; }
    SettingRow* accessibilityRow() const { return access_; }
    SettingRow* screenRow() const { return screen_; }
    ToggleRow* loginRow() const { return login_; }
    ToggleRow* wordCountRow() const { return wordCount_; }
    ToggleRow* updatesRow() const { return updates_; }

protected:
    void refreshed() override;

private:
    void poll();

    CompletionEngine::Status status_;
    bool trusted_;
    bool screenOK_;
    QWidget* hero_;
    Mascot* mascot_ = nullptr;
    ThemedLabel* heroTitle_;
    ThemedLabel* heroDetail_;
    Toggle* master_;
    QList<StatTile*> tiles_;
    SettingRow* engine_;
    SettingRow* access_;
    SettingRow* screen_;
    ToggleRow* login_;
    ToggleRow* wordCount_;
    ToggleRow* updates_;
};

} // namespace moxly
