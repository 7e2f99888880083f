#pragma once
// What the assistant may look at besides the field: the window's text, the screen read by text
// recognition, recently copied text. While screen reading is on without screen-capture access a
// warning offers to grant it and to relaunch; the access is asked every 1.5 s while shown.
#include "UI/Settings/BoundPane.h"

namespace moxly {

class SettingRow;

class ContextPane : public BoundPane {
    Q_OBJECT
public:
    static constexpr int64_t pollMs = 1500;

    explicit ContextPane(const SettingsServices& services, QWidget* parent = nullptr);

    // The warning row and the divider before it.
    SettingRow* warning() const { return warning_; }
    bool warningShown() const;
    // What is used, and what is kept on this computer.
    SettingRow* privacyRow() const { return privacy_; }

protected:
    void refreshed() override;

private:
    bool screenOK_;
    QWidget* warningDivider_;
    SettingRow* warning_;
    SettingRow* privacy_;
};

} // namespace moxly
