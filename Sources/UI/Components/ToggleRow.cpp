#include "UI/Components/ToggleRow.h"

#include "UI/Components/Toggle.h"

#include <QSignalBlocker>

namespace moxly {

ToggleRow::ToggleRow(const QString& symbol, const QColor& tint, const QString& title, std::optional<QString> subtitle,
                     bool isOn, QWidget* parent)
    : SettingRow(symbol, tint, title, std::move(subtitle), new Toggle, parent)
{
    toggle_ = static_cast<Toggle*>(trailing());
    toggle_->setAccessibleName(title);
    const QSignalBlocker block(toggle_);
    toggle_->setChecked(isOn);
}

} // namespace moxly
