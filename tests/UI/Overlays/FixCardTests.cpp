// The fix card: its placement by caret or field, the words a grammar fix highlights, how the card
// draws, and its showing, replacing and hiding.
#include "OverlayFixtures.h"

#include "Core/Settings/Settings.h"
#include "TestSupport/QtPrinters.h"
#include "UI/Design/Typography.h"
#include "UI/Overlays/FixOverlayPanel.h"
#include "UI/Overlays/FixPill.h"
#include "UI/Overlays/FixPlacement.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/OverlayStyle.h"
#include "UI/Support/UiProbe.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TextContext caretAt(double x, double y = 400)
{
    TextContext ctx;
    ctx.caretRect = QRectF(x, y, 1, 20);
    return ctx;
}
TextContext fieldAt(QRectF frame)
{
    TextContext ctx;
    ctx.fieldFrame = frame;
    return ctx;
}

const Fix spelling{Fix::Kind::spelling, "recieve", "receive", " ", false};

TEST(FixPlacement, ByCaretOrField)
{
    // A 200 × 36 card on the screen whose visible area is x 0…1000, y 40…775.
    const QSizeF card(200, 36);
    FixedScreens screens{{test::desk()}};
    TextContext both = caretAt(500);
    both.fieldFrame = QRectF(300, 380, 400, 100);
    const struct {
        const char* name;
        TextContext ctx;
        QRectF frame;
    } cases[] = {
        {"12 left of the caret, 8 above its top", caretAt(500), QRectF(488, 428, 200, 36)},
        {"the caret wins over the field", both, QRectF(488, 428, 200, 36)},
        {"on the field's left edge without a caret", fieldAt(QRectF(300, 400, 300, 100)), QRectF(300, 508, 200, 36)},
        // Caret top 20 below the visible top: the card's top goes 8 under the caret.
        {"below the caret line near the top", caretAt(500, 735), QRectF(488, 735 - 36 - 8, 200, 36)},
        // The same by the field: the card's top lines up with the field's top.
        {"level with the field's top near the top", fieldAt(QRectF(300, 655, 300, 100)), QRectF(300, 755 - 36, 200, 36)},
        {"6 inside the right edge", caretAt(997), QRectF(1000 - 200 - 6, 428, 200, 36)},
        {"6 inside the left edge", caretAt(10), QRectF(6, 428, 200, 36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FixPlacement::frame(card, c.ctx, screens), c.frame);
    }
    EXPECT_FALSE(FixPlacement::frame(card, TextContext{}, screens));
    // Wider than the visible area: the right-hand limit wins.
    FixedScreens narrow{{{QRectF(0, 0, 150, 800), QRectF(0, 0, 150, 800)}}};
    EXPECT_EQ(FixPlacement::frame(card, caretAt(100), narrow)->x(), 150 - 200 - 6);
    // No screen at all: as computed.
    EXPECT_EQ(FixPlacement::frame(card, caretAt(2, 790), FixedScreens{}), QRectF(-10, 818, 200, 36));
}

TEST(FixPill, GrammarHighlightsOnlyNewWords)
{
    using W = FixPill::Word;
    const struct {
        QString original, replacement;
        QList<W> words;
    } cases[] = {
        {"she like it", "She likes it", {{"She", true}, {"likes", true}, {"it", false}}},
        {"i went home.", "I went home.", {{"I", true}, {"went", false}, {"home.", false}}},
        {"home I went", "I  went\thome", {{"I", false}, {"went", false}, {"home", false}}},
        {"a b", " ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FixPill::highlightedWords(c.original, c.replacement), c.words) << c.replacement.toStdString();
}

TEST(FixPill, DrawsIconCorrectionAndHint)
{
    for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::UiScope ui(scheme);
        FixPill pill(spelling, "tab");
        const QImage img = test::grab(pill, pill.sizeHint());
        const QRectF icon = pill.iconRect();
        // The disc's upper part is the full green; the white symbol sits in its middle.
        EXPECT_TRUE(test::near(test::pixel(img, int(icon.center().x()), int(icon.top() + 2)), OverlayStyle::green(), 12));
        // Struck original, then the replacement in green on the card.
        const QColor card = test::pixel(img, int(pill.cardRect().center().x()), int(pill.cardRect().top() + 3));
        const QRect ink = test::inkBounds(img, card, 24, pill.correctionRect().toAlignedRect());
        EXPECT_NEAR(ink.left(), pill.correctionRect().left(), 2);
        EXPECT_NEAR(ink.right(), pill.correctionRect().right(), 3);
        int green = 0;
        for (int x = ink.center().x(); x <= ink.right(); ++x)
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                green += test::near(test::pixel(img, x, y), OverlayStyle::green(), 40);
        EXPECT_GT(green, 10) << "the replacement is green";
        // The hint badge: a key name on the quaternary fill.
        const QRect hint = pill.hintRect().toAlignedRect();
        EXPECT_FALSE(test::inkBounds(img, test::pixel(img, hint.left() + 2, hint.center().y()), 24, hint.adjusted(2, 2, -2, -2))
                         .isEmpty());
        EXPECT_LE(pill.hintRect().right() + 10 + 2, pill.sizeHint().width());
    }
}

TEST(FixPill, GrammarTakesAtMostTwoLinesWithinItsWidth)
{
    test::UiScope ui;
    const QString sentence = QString("the quick brown fox jumps over the lazy dog ").repeated(8).trimmed();
    FixPill pill(Fix{Fix::Kind::grammar, "x", sentence, " ", false}, "tab");
    const qreal line = QFontMetricsF(Typography::system(13)).height();
    EXPECT_LE(pill.correctionRect().width(), 440);
    EXPECT_GT(pill.correctionRect().width(), 400);
    EXPECT_NEAR(pill.correctionRect().height(), 2 * line, 2);
    EXPECT_EQ(pill.cornerRadius(), 14);
    pill.setFix(Fix{Fix::Kind::grammar, "x", "Short one.", " ", false});
    EXPECT_NEAR(pill.correctionRect().height(), line, 2);
    EXPECT_LT(pill.correctionRect().width(), 100);
}

struct FixCard : ::testing::Test {
    test::OverlayEnv env;
    FixOverlayPanel card{env.services()};
};

TEST_F(FixCard, FadesInWhenHiddenAndReplacesInPlace)
{
    card.show(spelling, caretAt(500));
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.panel().isOrderedIn());
    EXPECT_EQ(card.panel().alpha(), 0);
    env.fake.clock.advance(139);
    EXPECT_LT(card.panel().alpha(), 1);
    env.fake.clock.advance(1);
    EXPECT_EQ(card.panel().alpha(), 1);
    EXPECT_EQ(card.panel().frame().topLeft(), QPointF(488, 428));
    EXPECT_EQ(card.panel().frame().size(), card.pill().idealSize());

    const Fix second{Fix::Kind::capitalization, "paris", "Paris", " ", true};
    card.show(second, caretAt(300));
    EXPECT_EQ(card.panel().alpha(), 1) << "a card replaced while showing does not fade";
    EXPECT_FALSE(card.fade().isRunning());
    EXPECT_EQ(card.pill().fix(), second);
    EXPECT_EQ(card.panel().frame().x(), 288);

    card.hide();
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(card.panel().isOrderedIn());
    card.show(spelling, caretAt(500));
    EXPECT_EQ(card.panel().alpha(), 0) << "the first showing after hiding fades in again";
}

TEST_F(FixCard, DisappearsWithoutCaretOrField)
{
    card.show(spelling, caretAt(500));
    card.show(spelling, TextContext{});
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(card.panel().isOrderedIn());
}

TEST_F(FixCard, HintNamesTheAcceptWordShortcut)
{
    env.fake.settings().setShowKeyHint(false); // the card's hint does not depend on it
    card.show(spelling, caretAt(500));
    EXPECT_EQ(card.pill().hint(), "tab");
    env.fake.settings().setAcceptWordShortcut(Shortcut(48, {Shortcut::option}));
    card.show(spelling, caretAt(500));
    EXPECT_EQ(card.pill().hint(), Shortcut(48, {Shortcut::option}).displayString());
}

} // namespace
} // namespace moxly
