#pragma once
// The keyboard as shortcuts see it: key codes are macOS virtual key codes everywhere (the stored
// shortcut format); this layer tells which character a key produces and whether the keyboard is
// ISO (the key left of 1 then has code 10 instead of 50).
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace moxly {

class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // Whether the keyboard has the ISO shape (an extra key beside the left Shift).
    virtual bool isISO() const = 0;
    // The character the key produces with no modifiers; nothing for keys without one, dead keys
    // and unknown codes.
    virtual std::optional<QString> character(uint16_t keyCode) const = 0;

    // The layout in use: the system's (XKB, from XKB_DEFAULT_* or /etc/default/keyboard), or the
    // one installed with setCurrent.
    static std::shared_ptr<KeyboardLayout> current();
    // Replaces the layout in use (tests); nullptr goes back to the system's.
    static void setCurrent(std::shared_ptr<KeyboardLayout> layout);

    // Linux evdev key codes (as in linux/input-event-codes.h) and virtual key codes. The keys
    // left of 1 and beside the left Shift swap codes between ISO and other keyboards.
    static std::optional<uint16_t> keyCodeForEvdev(int evdevCode, bool iso);
    static std::optional<int> evdevForKeyCode(uint16_t keyCode, bool iso);
};

// A layout given by a table (tests, and the fallback when no XKB data is found).
class FixedKeyboardLayout final : public KeyboardLayout {
public:
    FixedKeyboardLayout(bool iso, std::map<uint16_t, QString> characters)
        : iso_(iso), characters_(std::move(characters)) {}
    // A U.S. keyboard: letters in lower case, digits and punctuation as unshifted.
    static std::shared_ptr<FixedKeyboardLayout> us(bool iso = false);

    bool isISO() const override { return iso_; }
    std::optional<QString> character(uint16_t keyCode) const override;

private:
    bool iso_;
    std::map<uint16_t, QString> characters_;
};

// The system's layout through libxkbcommon.
class XkbKeyboardLayout final : public KeyboardLayout {
public:
    // Empty arguments: taken from XKB_DEFAULT_* or /etc/default/keyboard, else "us" on "pc104".
    // Returns nothing when no keymap can be compiled.
    static std::shared_ptr<XkbKeyboardLayout> create(const QString& layout = {}, const QString& variant = {},
                                                     const QString& model = {});
    ~XkbKeyboardLayout() override;

    bool isISO() const override { return iso_; }
    std::optional<QString> character(uint16_t keyCode) const override;

private:
    XkbKeyboardLayout() = default;
    struct Handles;
    std::unique_ptr<Handles> handles_;
    bool iso_ = false;
};

} // namespace moxly
