// Where the ghost text goes: inline limits and wrapping, the pill's placement and shortening,
// colours and key hints, with a fixed-advance font (size 20: 10 per character, ascender 15,
// descender −5) on one 1000 × 800 screen whose visible area is y 40…775.
#include "OverlayFixtures.h"

#include "TestSupport/QtPrinters.h"
#include "UI/Overlays/GhostLayout.h"
#include "UI/Overlays/KeyHint.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

using test::FixedAdvanceMetrics;

struct Layouts : ::testing::Test {
    FixedAdvanceMetrics metrics;
    FixedScreens screens{{test::desk()}};

    // A field in the 20-point fake font, caret 20 high at (x, y).
    static TextContext field(double x, double y = 500)
    {
        TextContext ctx;
        ctx.caretRect = QRectF(x, y, 1, 20);
        ctx.font = test::pointFont(20);
        ctx.textColor = QColor(Qt::black);
        return ctx;
    }
    static TextContext multiLine(double x, double lineStart = 100)
    {
        TextContext ctx = field(x);
        ctx.lineStartX = lineStart;
        ctx.lineHeight = 24;
        return ctx;
    }
    std::optional<GhostLayout> make(const QString& text, const TextContext& ctx,
                                    std::optional<Shortcut> hint = Shortcut(48), double opacity = 0.5)
    {
        return GhostLayout::make(text, ctx, {opacity, hint, ColorScheme::light}, metrics, screens);
    }
    static QStringList texts(const GhostLayout& l)
    {
        QStringList out;
        for (const auto& line : l.lines)
            out << line.text;
        return out;
    }
};

TEST_F(Layouts, InlineLineSitsOnTheCaretWithItsHintBadge)
{
    const auto l = make("hello", field(100));
    ASSERT_TRUE(l);
    EXPECT_FALSE(l->pill);
    // Baseline 520 − 10 − 5 = 505; text area 98…522 high, 100…152 wide; badge 156…178 × 502.5…517.5;
    // grown by 2 and rounded out.
    EXPECT_EQ(l->frame, QRectF(98, 496, 82, 28));
    ASSERT_EQ(l->lines.size(), 1);
    EXPECT_EQ(l->lines[0], (GhostLayout::Line{"hello", QPointF(2, 9)}));
    EXPECT_EQ(l->hint, QString("tab"));
    EXPECT_EQ(l->hintRect, QRectF(58, 6.5, 22, 15));
    EXPECT_EQ(l->color, QColor::fromRgbF(0, 0, 0, 0.5));
    EXPECT_EQ(metrics.pointSize(l->font), 20);
}

TEST_F(Layouts, InlineWrapping)
{
    // Right limit 994 (screen edge − 6) unless the field ends first; the last line keeps 28 for
    // the "tab" badge.
    TextContext narrowField = multiLine(100);
    narrowField.fieldFrame = QRectF(90, 400, 210, 200); // limit 294: 194 of room, 166 on the last line
    TextContext wideFieldNearCaret = field(800);
    wideFieldNearCaret.fieldFrame = QRectF(90, 400, 720, 100); // ends within 20 of the caret: ignored
    TextContext noScreen = field(5000);
    TextContext noLineStart = multiLine(800);
    noLineStart.lineStartX.reset();
    const QString twenty = "w01 w02 w03 w04 w05 w06 w07 w08 w09 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20";

    struct Case {
        const char* name;
        TextContext ctx;
        QString text;
        QStringList lines;
        QList<double> xs;
    } cases[] = {
        {"single line ends at the last fitting space with …", field(800), "alpha beta gamma delta",
         {"alpha beta…"}, {800}},
        {"single line, one long word is cut with …", field(800), "supercalifragilistic", {"supercalifragil…"}, {800}},
        {"multi-line wraps at the last fitting space", multiLine(900), "aaaa bbbb cccc dddd",
         {"aaaa bbbb", "cccc dddd"}, {900, 100}},
        {"caret near the right edge: empty first line", multiLine(960), "hello world", {"", "hello world"},
         {960, 100}},
        {"long word on a continuation line is cut", multiLine(960, 900), "hello supercalifragilistic",
         {"", "hello", "supercal…"}, {960, 900, 900}},
        {"four lines at most, the rest becomes …", narrowField, twenty,
         {"w01 w02 w03 w04 w05", "w06 w07 w08 w09 w10", "w11 w12 w13 w14 w15", "w16 w17 w18…"},
         {100, 100, 100, 100}},
        {"field ending near the caret does not limit", wideFieldNearCaret, "abcdefghijklmnop", {"abcdefghijklmnop"},
         {800}},
        {"no screen: 800 right of the caret", noScreen, QString(76, 'x'), {QString(76, 'x')}, {5000}},
        {"without a line start one line only", noLineStart, "alpha beta gamma delta", {"alpha beta…"}, {800}},
    };
    FixedScreens none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = GhostLayout::make(c.text, c.ctx, {0.5, Shortcut(48), ColorScheme::light}, metrics,
                                         QString(c.name).startsWith("no screen") ? static_cast<const Screens&>(none)
                                                                                  : screens);
        ASSERT_TRUE(l);
        EXPECT_EQ(texts(*l), c.lines);
        for (int i = 0; i < c.xs.size() && i < l->lines.size(); ++i)
            EXPECT_EQ(l->lines[i].origin.x() + l->frame.x(), c.xs[i]) << "line " << i;
    }
}

TEST_F(Layouts, ContinuationLinesStepDownByTheLineAdvance)
{
    // Advance = max(caret 20, line height 24, font 20) = 24; the badge follows the last line.
    const auto l = make("hello world", multiLine(960));
    ASSERT_TRUE(l);
    ASSERT_EQ(l->lines.size(), 2);
    EXPECT_EQ(l->lines[0].origin.y() - l->lines[1].origin.y(), 24);
    EXPECT_EQ(l->hintRect.x(), l->lines[1].origin.x() + 110 + 6);
    EXPECT_EQ(l->hintRect.center().y(), l->lines[1].origin.y() + 5);
}

TEST_F(Layouts, NothingToPlace)
{
    TextContext noCaret = field(100);
    noCaret.caretRect.reset();
    noCaret.fieldFrame = QRectF(0, 400, 500, 100);
    TextContext nowhere;
    nowhere.textAfter = "rest";
    EXPECT_FALSE(make("", field(100)));
    EXPECT_FALSE(make("text", noCaret)) << "inline needs a caret";
    EXPECT_FALSE(make("text", nowhere)) << "the pill needs a caret or a field";
    TextContext blankPill = field(100);
    blankPill.textAfter = "rest";
    EXPECT_FALSE(make(" \t ", blankPill)) << "a pill of blanks draws nothing";
}

TEST_F(Layouts, FormFollowsTheRestOfTheLine)
{
    const struct {
        QString after;
        bool pill;
    } cases[] = {
        {"", false},           {")", false},       {" ]}\"' \t", false}, {"\u201D\u2019>", false},
        {"\nmore text", false}, {"tomorrow", true}, {"x)", true},         {") )", true} /* an inner blank counts */,
    };
    for (const auto& c : cases) {
        TextContext ctx = field(100);
        ctx.textAfter = c.after;
        EXPECT_EQ(GhostLayout::wantsPill(ctx), c.pill) << c.after.toStdString();
    }
}

TEST_F(Layouts, PillPlacement)
{
    // "hello" at 13 points is 32.5 wide: 33 + 24 + 28 for the badge = 85.
    auto withRest = [](TextContext ctx) {
        ctx.textAfter = "after";
        return ctx;
    };
    TextContext fieldOnly = withRest(field(0));
    fieldOnly.caretRect.reset();
    fieldOnly.fieldFrame = QRectF(200, 300, 400, 100);
    const struct {
        const char* name;
        TextContext ctx;
        QRectF frame;
    } cases[] = {
        {"34 below the caret's lower edge", withRest(field(100)), QRectF(100, 466, 85, 28)},
        {"6 above the caret without room below", withRest(field(100, 50)), QRectF(100, 76, 85, 28)},
        {"right clamp", withRest(field(990)), QRectF(911, 466, 85, 28)},
        {"left clamp", withRest(field(-30)), QRectF(4, 466, 85, 28)},
        {"on the field without a caret", fieldOnly, QRectF(200, 266, 85, 28)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = make("  hello ", c.ctx);
        ASSERT_TRUE(l);
        EXPECT_TRUE(l->pill);
        EXPECT_EQ(l->frame, c.frame);
        ASSERT_EQ(l->lines.size(), 1);
        EXPECT_EQ(l->lines[0], (GhostLayout::Line{"hello", QPointF(12, 14 - 3.25)}));
        EXPECT_EQ(l->hintRect, QRectF(33 + 18, 6.5, 22, 15));
    }
    // Wider than a narrow screen: the right edge wins over the left.
    FixedScreens narrow{{{QRectF(0, 0, 60, 800), QRectF(0, 0, 60, 800)}}};
    const auto l = GhostLayout::make("hello", withRest(field(10)), {0.5, Shortcut(48), ColorScheme::light}, metrics,
                                     narrow);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->frame.x(), 60 - 85 - 4);
}

TEST_F(Layouts, PillTextIsShortenedToItsWidthLimit)
{
    TextContext ctx = field(100);
    ctx.textAfter = "after";
    const QString long100 = QString(100, 'x');
    const auto l = make(long100, ctx, std::nullopt);
    ASSERT_TRUE(l);
    // 6.5 per character: 64 characters fit in 420, the last of them "…".
    EXPECT_EQ(l->lines[0].text, QString(63, 'x') + "…");
    EXPECT_EQ(l->frame.width(), 416 + 24);
    EXPECT_FALSE(l->hint);
    EXPECT_EQ(l->hintRect, QRectF());
    // 64 characters (416) fit as they are.
    EXPECT_EQ(make(QString(64, 'x'), ctx)->lines[0].text, QString(64, 'x'));
}

TEST_F(Layouts, Colours)
{
    const QColor grey = QColor::fromRgbF(0.5, 0.5, 0.5);
    const struct {
        const char* name;
        std::optional<QColor> color;
        double opacity;
        QColor expected;
    } cases[] = {
        {"field colour at the opacity", QColor::fromRgbF(0.2, 0.4, 0.6, 1), 0.5, QColor::fromRgbF(0.2, 0.4, 0.6, 0.5)},
        {"its own alpha multiplies", QColor::fromRgbF(0, 0, 0, 0.5), 0.5, QColor::fromRgbF(0, 0, 0, 0.25)},
        {"another colour model converts", QColor::fromHsvF(0, 1, 1), 1, QColor::fromRgbF(1, 0, 0)},
        {"invalid colour: grey at opacity + 0.3", QColor(), 0.5, Theme::opacity(grey, 0.8)},
        {"no colour", std::nullopt, 0.4, Theme::opacity(grey, 0.7)},
        {"grey alpha stops at 1", std::nullopt, 0.9, grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextContext ctx = field(100);
        ctx.textColor = c.color;
        const QColor got = GhostLayout::textColor(ctx, c.opacity);
        EXPECT_NEAR(got.redF(), c.expected.redF(), 1e-3);
        EXPECT_NEAR(got.greenF(), c.expected.greenF(), 1e-3);
        EXPECT_NEAR(got.blueF(), c.expected.blueF(), 1e-3);
        EXPECT_NEAR(got.alphaF(), c.expected.alphaF(), 1e-3);
    }
    // The pill ignores the ghost opacity: label colour at 0.85.
    TextContext pill = field(100);
    pill.textAfter = "after";
    EXPECT_NEAR(make("hello", pill, Shortcut(48), 0.2)->color.alphaF(), 0.85, 1e-3);
}

TEST_F(Layouts, FontsWithoutTheFieldFont)
{
    // The caret's height × 0.76, clamped to 10…40 points; the hint font follows it (at least 9).
    for (auto [caretHeight, points] : {std::pair{20.0, 15.2}, {5.0, 10.0}, {100.0, 40.0}}) {
        TextContext ctx = field(100);
        ctx.font.reset();
        ctx.caretRect->setHeight(caretHeight);
        EXPECT_NEAR(metrics.pointSize(*GhostLayout::textFont(ctx, metrics)), points, 1e-9) << caretHeight;
    }
    // Without caret and font the pill's hint is sized 9: "tab" 13.5 → 14 + 10.
    TextContext fieldOnly;
    fieldOnly.fieldFrame = QRectF(200, 300, 400, 100);
    fieldOnly.textAfter = "after";
    const auto l = make("hello", fieldOnly);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->hintRect.width(), 24 - 6);
}

TEST(KeyHint, NamesTheAcceptKey)
{
    const struct {
        Shortcut shortcut;
        QString expected;
    } cases[] = {
        {Shortcut(48), "tab"},
        {Shortcut(36), "enter"},
        {Shortcut(124), "→"},
        {Shortcut(48, {Shortcut::option}), Shortcut(48, {Shortcut::option}).displayString()},
        {Shortcut(124, {Shortcut::control}), Shortcut(124, {Shortcut::control}).displayString()},
        {Shortcut(0), Shortcut(0).displayString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyHint::text(c.shortcut), c.expected) << c.shortcut.keyCode;
    EXPECT_TRUE(KeyHint::text(Shortcut(48, {Shortcut::option})).startsWith("Alt+"));
}

} // namespace
} // namespace moxly
