// Qt key presses in the event tap's terms.
#include "UI/KeyTranslation.h"
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

using namespace moxly;

TEST(KeyTranslation, KeyCodesFromScanCodesElseFromQtKeys)
{
    constexpr quint32 none = 0;
    const auto scan = [](int evdev) { return quint32(evdev + 8); };
    const struct {
        int qtKey;
        quint32 scanCode;
        bool iso;
        std::optional<uint16_t> code;
    } cases[] = {
        // The physical key wins over the layout's letter (A on an AZERTY keyboard gives Q).
        {Qt::Key_Q, scan(KEY_A), false, 0},
        {Qt::Key_A, scan(KEY_Q), false, 12},
        {Qt::Key_Tab, scan(KEY_TAB), false, 48},
        {Qt::Key_Backtab, scan(KEY_TAB), false, 48},
        {Qt::Key_AsciiCircum, scan(KEY_GRAVE), false, 50},
        {Qt::Key_AsciiCircum, scan(KEY_GRAVE), true, 10},
        {Qt::Key_Less, scan(KEY_102ND), true, 50},
        // A scan code that names no key falls back to the Qt key.
        {Qt::Key_A, scan(KEY_MACRO1), false, 0},
        // Without a scan code (synthesised events): the Qt key.
        {Qt::Key_A, none, false, 0},
        {Qt::Key_S, none, false, 1},
        {Qt::Key_Z, none, false, 6},
        {Qt::Key_1, none, false, 18},
        {Qt::Key_5, none, false, 23},
        {Qt::Key_0, none, false, 29},
        {Qt::Key_Tab, none, false, 48},
        {Qt::Key_Backtab, none, false, 48},
        {Qt::Key_Return, none, false, 36},
        {Qt::Key_Enter, none, false, 76},
        {Qt::Key_Escape, none, false, 53},
        {Qt::Key_Space, none, false, 49},
        {Qt::Key_Backspace, none, false, 51},
        {Qt::Key_Delete, none, false, 117},
        {Qt::Key_Left, none, false, 123},
        {Qt::Key_Right, none, false, 124},
        {Qt::Key_Down, none, false, 125},
        {Qt::Key_Up, none, false, 126},
        {Qt::Key_F1, none, false, 122},
        {Qt::Key_F5, none, false, 96},
        {Qt::Key_F12, none, false, 111},
        {Qt::Key_Exclam, none, false, std::nullopt},
        {Qt::Key_unknown, none, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Qt key 0x" << std::hex << c.qtKey << " scan " << std::dec << c.scanCode
                                        << (c.iso ? " ISO" : ""));
        EXPECT_EQ(KeyTranslation::keyCode(c.qtKey, c.scanCode, c.iso), c.code);
    }
}

TEST(KeyTranslation, ModifiersBecomeEventFlags)
{
    EXPECT_EQ(KeyTranslation::flags(Qt::NoModifier), 0u);
    EXPECT_EQ(KeyTranslation::flags(Qt::ShiftModifier), EventFlags::Shift);
    EXPECT_EQ(KeyTranslation::flags(Qt::ControlModifier), EventFlags::Control);
    EXPECT_EQ(KeyTranslation::flags(Qt::AltModifier), EventFlags::Option);
    EXPECT_EQ(KeyTranslation::flags(Qt::MetaModifier), EventFlags::Command);
    EXPECT_EQ(KeyTranslation::flags(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier
                                    | Qt::KeypadModifier),
              EventFlags::Shift | EventFlags::Control | EventFlags::Option | EventFlags::Command);
    // Backtab is Shift-Tab even when the Shift modifier is not reported.
    EXPECT_EQ(KeyTranslation::flags(Qt::NoModifier, Qt::Key_Backtab), EventFlags::Shift);
}

TEST(KeyTranslation, TranslatesKeyEventsButNotModifierPresses)
{
    using Key = KeyTranslation::Key;
    const QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(KeyTranslation::translate(backtab), (Key{48, EventFlags::Shift}));
    const QKeyEvent optionA(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier | Qt::MetaModifier, QStringLiteral("a"));
    EXPECT_EQ(KeyTranslation::translate(optionA), (Key{0, EventFlags::Option | EventFlags::Command}));
    const QKeyEvent physical(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, quint32(KEY_A + 8), 0, 0);
    EXPECT_EQ(KeyTranslation::translate(physical), (Key{0, 0}));

    for (int modifier : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_Meta),
                         int(Qt::Key_Super_L), int(Qt::Key_CapsLock)}) {
        // Also with the scan code of a real modifier key, which has a virtual key code of its own.
        const QKeyEvent press(QEvent::KeyPress, modifier, Qt::ShiftModifier, quint32(KEY_LEFTSHIFT + 8), 0, 0);
        EXPECT_FALSE(KeyTranslation::translate(press)) << std::hex << modifier;
    }
    const QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
    EXPECT_FALSE(KeyTranslation::translate(unknown));
}
