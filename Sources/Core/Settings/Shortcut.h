#pragma once
// A keyboard shortcut: a virtual key code and a set of modifiers, stored as JSON
// {"keyCode": 8, "modifiers": 6} and shown as the modifiers' names and the key's, joined by "+"
// ("Ctrl+Alt+C").
#include "Platform/Events.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace moxly {

struct Shortcut {
    enum Mod : uint8_t { command = 1, option = 2, control = 4, shift = 8 };

    // A set of modifiers in one byte.
    struct Mods {
        uint8_t rawValue;

        constexpr Mods() : rawValue(0) {}
        constexpr explicit Mods(uint8_t raw) : rawValue(raw) {}
        constexpr Mods(std::initializer_list<Mod> members) : rawValue(0)
        {
            for (Mod m : members)
                rawValue |= m;
        }
        // Command, Option, Control and Shift of event flags; every other bit is ignored.
        static Mods fromFlags(uint64_t flags);

        constexpr bool contains(Mod m) const { return rawValue & m; }
        constexpr bool isEmpty() const { return rawValue == 0; }
        constexpr void insert(Mod m) { rawValue |= m; }
        constexpr void remove(Mod m) { rawValue &= uint8_t(~m); }
        constexpr Mods unite(Mods o) const { return Mods(uint8_t(rawValue | o.rawValue)); }
        constexpr Mods intersect(Mods o) const { return Mods(uint8_t(rawValue & o.rawValue)); }
        constexpr Mods symmetricDifference(Mods o) const { return Mods(uint8_t(rawValue ^ o.rawValue)); }
        constexpr bool isSubset(Mods o) const { return (rawValue & ~o.rawValue) == 0; }
        constexpr bool isDisjoint(Mods o) const { return (rawValue & o.rawValue) == 0; }
        constexpr bool operator==(const Mods&) const = default;
    };

    uint16_t keyCode = 0;
    Mods modifiers;

    constexpr Shortcut() = default;
    constexpr explicit Shortcut(uint16_t code) : keyCode(code) {}
    constexpr Shortcut(uint16_t code, Mods mods) : keyCode(code), modifiers(mods) {}
    constexpr bool operator==(const Shortcut&) const = default;

    // The key with exactly these modifiers as event flags, and back.
    KeyChord chord() const;
    static Shortcut of(const KeyChord& chord) { return Shortcut(chord.keyCode, Mods::fromFlags(chord.flags)); }

    // The key codes are equal and the flags' Command/Option/Control/Shift give exactly modifiers.
    bool matches(uint16_t eventKeyCode, uint64_t eventFlags) const;

    // "Ctrl", "Alt", "Shift", "Super" (Command is the Super key) in this order, then
    // keyName(keyCode), joined by "+".
    QString displayString() const;
    // The fixed name of the key; else the layout's character upper-cased; else "#" and the code.
    static QString keyName(uint16_t keyCode);
    // The character the current keyboard layout gives the key with no modifiers.
    static std::optional<QString> characterForKeyCode(uint16_t keyCode);

    QJsonObject toJsonObject() const;
    QByteArray toJson() const;
    // Both members are required and must fit their widths; anything else gives nothing.
    static std::optional<Shortcut> fromJsonObject(const QJsonObject& object);
    static std::optional<Shortcut> fromJson(const QByteArray& json);
};

inline size_t qHash(const Shortcut& s, size_t seed = 0)
{
    return qHashMulti(seed, s.keyCode, s.modifiers.rawValue);
}

} // namespace moxly
