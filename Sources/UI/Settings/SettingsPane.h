#pragma once
// The panes of the settings window in sidebar order, with their raw values (also used by the
// "moxly://settings/<pane>" address), titles, symbols and tints.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

namespace moxly {

enum class SettingsPane { general, model, completions, corrections, shortcuts, personalization, context, apps, statistics, about };

namespace SettingsPanes {
// Every pane in sidebar order.
const QList<SettingsPane>& all();
QString rawValue(SettingsPane pane);
// Exactly a raw value (case-sensitive); nothing for any other text.
std::optional<SettingsPane> fromRawValue(const QString& raw);
QString title(SettingsPane pane);
QString symbol(SettingsPane pane);
QColor tint(SettingsPane pane);
} // namespace SettingsPanes

} // namespace moxly
