#pragma once
// A SettingRow whose trailing control is a Toggle (indigo). Bind it with toggle():
//
//     auto* row = new ToggleRow("brain.head.profile", Theme::violet(), "Learn as I type", subtitle);
//     connect(row->toggle(), &Toggle::toggled, &settings, &Settings::setLearnLocally);
//     Refresh::setChecked(row->toggle(), settings.learnLocally());
#include "UI/Components/SettingRow.h"

namespace moxly {

class Toggle;

class ToggleRow : public SettingRow {
    Q_OBJECT
public:
    ToggleRow(const QString& symbol, const QColor& tint, const QString& title, std::optional<QString> subtitle,
              bool isOn = false, QWidget* parent = nullptr);

    Toggle* toggle() const { return toggle_; }

private:
    Toggle* toggle_;
};

} // namespace moxly
