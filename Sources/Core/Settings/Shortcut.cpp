#include "Core/Settings/Shortcut.h"

#include "Platform/KeyboardLayout.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <cmath>
#include <map>

namespace moxly {

Shortcut::Mods Shortcut::Mods::fromFlags(uint64_t flags)
{
    Mods m;
    if (flags & EventFlags::Command)
        m.insert(command);
    if (flags & EventFlags::Option)
        m.insert(option);
    if (flags & EventFlags::Control)
        m.insert(control);
    if (flags & EventFlags::Shift)
        m.insert(shift);
    return m;
}

KeyChord Shortcut::chord() const
{
    uint64_t flags = 0;
    if (modifiers.contains(command))
        flags |= EventFlags::Command;
    if (modifiers.contains(option))
        flags |= EventFlags::Option;
    if (modifiers.contains(control))
        flags |= EventFlags::Control;
    if (modifiers.contains(shift))
        flags |= EventFlags::Shift;
    return KeyChord{keyCode, flags};
}

bool Shortcut::matches(uint16_t eventKeyCode, uint64_t eventFlags) const
{
    return eventKeyCode == keyCode && Mods::fromFlags(eventFlags) == modifiers;
}

QString Shortcut::displayString() const
{
    // Named as the keys are labelled on a PC keyboard; the key tap reads Command from the Super
    // (Windows) key.
    QStringList parts;
    if (modifiers.contains(control))
        parts << QStringLiteral("Ctrl");
    if (modifiers.contains(option))
        parts << QStringLiteral("Alt");
    if (modifiers.contains(shift))
        parts << QStringLiteral("Shift");
    if (modifiers.contains(command))
        parts << QStringLiteral("Super");
    parts << keyName(keyCode);
    return parts.join(u'+');
}

QString Shortcut::keyName(uint16_t keyCode)
{
    static const std::map<uint16_t, QString> names = {
        {36, QStringLiteral("Enter")},     {48, QStringLiteral("Tab")},        {49, QStringLiteral("Space")},
        {51, QStringLiteral("Backspace")}, {53, QStringLiteral("Esc")},        {115, QStringLiteral("Home")},
        {116, QStringLiteral("Page Up")},  {117, QStringLiteral("Delete")},    {119, QStringLiteral("End")},
        {121, QStringLiteral("Page Down")}, {123, QStringLiteral("←")},        {124, QStringLiteral("→")},
        {125, QStringLiteral("↓")},        {126, QStringLiteral("↑")},         {122, QStringLiteral("F1")},
        {120, QStringLiteral("F2")},       {99, QStringLiteral("F3")},         {118, QStringLiteral("F4")},
        {96, QStringLiteral("F5")},        {97, QStringLiteral("F6")},         {98, QStringLiteral("F7")},
        {100, QStringLiteral("F8")},       {101, QStringLiteral("F9")},        {109, QStringLiteral("F10")},
        {103, QStringLiteral("F11")},      {111, QStringLiteral("F12")},
    };
    auto it = names.find(keyCode);
    if (it != names.end())
        return it->second;
    if (auto c = characterForKeyCode(keyCode))
        return c->toUpper();
    return QStringLiteral("#") + QString::number(keyCode);
}

std::optional<QString> Shortcut::characterForKeyCode(uint16_t keyCode)
{
    auto layout = KeyboardLayout::current();
    if (!layout)
        return std::nullopt;
    auto c = layout->character(keyCode);
    if (!c || c->isEmpty())
        return std::nullopt;
    return c;
}

QJsonObject Shortcut::toJsonObject() const
{
    return QJsonObject{{QStringLiteral("keyCode"), int(keyCode)}, {QStringLiteral("modifiers"), int(modifiers.rawValue)}};
}

QByteArray Shortcut::toJson() const
{
    return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact);
}

namespace {
std::optional<int64_t> integerIn(const QJsonValue& v, int64_t max)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (std::floor(d) != d || d < 0 || d > double(max))
        return std::nullopt;
    return int64_t(d);
}
} // namespace

std::optional<Shortcut> Shortcut::fromJsonObject(const QJsonObject& object)
{
    const auto code = integerIn(object.value(QStringLiteral("keyCode")), 0xFFFF);
    const auto mods = integerIn(object.value(QStringLiteral("modifiers")), 0xFF);
    if (!code || !mods)
        return std::nullopt;
    return Shortcut(uint16_t(*code), Mods(uint8_t(*mods)));
}

std::optional<Shortcut> Shortcut::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return fromJsonObject(doc.object());
}

} // namespace moxly
