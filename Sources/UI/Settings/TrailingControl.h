#pragma once
// The trailing control of a row that is either a "good" badge or a brand button, replaced only
// when it changes kind or text (so a refresh does not rebuild a button under the pointer).
#include <QString>
#include <functional>

namespace moxly {

class SettingRow;

namespace TrailingControl {
void badge(SettingRow* row, const QString& text);
void button(SettingRow* row, const QString& text, bool prominent, std::function<void()> action);
} // namespace TrailingControl

} // namespace moxly
