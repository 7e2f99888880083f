#include "UI/Settings/TrailingControl.h"

#include "UI/Components/Badge.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/SettingRow.h"

namespace moxly::TrailingControl {

namespace {

constexpr const char* keyProperty = "trailingKey";

// Whether the row's trailing control already is the one named by key; marks the new one.
bool same(SettingRow* row, const QString& key)
{
    return row->trailing() && row->trailing()->property(keyProperty).toString() == key;
}

} // namespace

void badge(SettingRow* row, const QString& text)
{
    const QString key = QStringLiteral("badge:") + text;
    if (same(row, key))
        return;
    auto* b = new Badge(text, Badge::Kind::good);
    b->setProperty(keyProperty, key);
    row->setTrailing(b);
}

void button(SettingRow* row, const QString& text, bool prominent, std::function<void()> action)
{
    const QString key = QStringLiteral("button:") + text;
    if (same(row, key))
        return;
    auto* b = new BrandButton(text, prominent);
    b->setProperty(keyProperty, key);
    QObject::connect(b, &QAbstractButton::clicked, b, [action = std::move(action)] { action(); });
    row->setTrailing(b);
}

} // namespace moxly::TrailingControl
