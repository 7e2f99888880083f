// Finding the line a field draws the text before its caret on: a screen of several lines drawn by
// another renderer (unhinted, a fraction of a pixel aside), and caret boxes reported on the line,
// a few pixels above or below it, or on another paragraph's line.
#include "UI/Overlays/TextLineFinder.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace moxly {
namespace {

constexpr int kLineHeight = 24;
constexpr int kBoxHeight = 19;
constexpr int kCaretX = 190;

QFont fieldFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    return font;
}

// The caret box at the end of line `n` of the screen.
QRect lineBox(int n, int x = kCaretX) { return QRect(x, 8 + n * kLineHeight, 1, kBoxHeight); }

// A field 200 pixels wide showing `lines`, each ending at the caret's column, in `ink` on `paper`.
QImage screenShowing(const QStringList& lines, QColor ink = Qt::black, QColor paper = Qt::white)
{
    QImage screen(200, 8 + int(lines.size()) * kLineHeight + 8, QImage::Format_RGB32);
    screen.fill(paper);
    QFont font = fieldFont();
    font.setHintingPreference(QFont::PreferFullHinting);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QPoint origin;
        QImage glyphs = TextLineFinder::draw(lines[n], font, lineBox(int(n)), origin);
        QPainter tint(&glyphs);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glyphs.rect(), ink);
        tint.end();
        QPainter painter(&screen);
        painter.drawImage(QPointF(origin) + QPointF(0.4, 0), glyphs);
    }
    return screen;
}

std::optional<int> shiftFor(const QImage& screen, const QString& text, const QRect& reported)
{
    QPoint origin;
    const QImage glyphs = TextLineFinder::draw(text, fieldFont(), reported, origin);
    return TextLineFinder::shift(screen, glyphs, origin);
}

TEST(TextLineFinder, MovesAReportedBoxOntoTheLineThatShowsItsText)
{
    const QStringList lines{QStringLiteral("Dear Ann,"), QStringLiteral("thanks for the notes."), QStringLiteral("Great job on the"),
                            QStringLiteral("and then we went")};
    const QImage screen = screenShowing(lines);
    struct Case {
        const char* what;
        QRect reported;
        int down;
    };
    for (const Case& c : std::vector<Case>{
             {"on its line: left as it is", lineBox(2), 0},
             {"4 px above it", lineBox(2).translated(0, -4), 4},
             {"3 px below it", lineBox(2).translated(0, 3), -3},
             {"on the first paragraph's line", lineBox(0), 2 * kLineHeight},
             {"on the next line", lineBox(3), -kLineHeight},
         }) {
        const auto down = shiftFor(screen, lines[2], c.reported);
        ASSERT_TRUE(down) << c.what;
        EXPECT_NEAR(*down, c.down, c.down == 0 ? 0 : 1) << c.what;
    }
}

TEST(TextLineFinder, ReadsLightTextOnADarkField)
{
    const QStringList lines{QStringLiteral("first line"), QStringLiteral("Remember to buy")};
    const QImage screen = screenShowing(lines, QColor(230, 230, 230), QColor(40, 42, 54));
    const auto down = shiftFor(screen, lines[1], lineBox(1).translated(0, -4));
    ASSERT_TRUE(down);
    EXPECT_NEAR(*down, 4, 1);
}

TEST(TextLineFinder, LeavesTheBoxWhereTheScreenDoesNotShowTheText)
{
    const QStringList lines{QStringLiteral("nothing alike"), QStringLiteral("in these lines")};
    const QImage screen = screenShowing(lines);
    // Other text at the caret, an empty field, a picture narrower than the text.
    EXPECT_FALSE(shiftFor(screen, QStringLiteral("Great job on the"), lineBox(1).translated(0, -4)));
    QImage empty(200, 80, QImage::Format_RGB32);
    empty.fill(Qt::white);
    EXPECT_FALSE(shiftFor(empty, QStringLiteral("Great job on the"), lineBox(1)));
    EXPECT_FALSE(shiftFor(screen.copy(0, 0, 200, 10), QStringLiteral("in these lines"), lineBox(0)));
}

TEST(TextLineFinder, AnotherParagraphsWordsAtTheBoxAreNotTheText)
{
    // A plain-text editor reports a later paragraph on an earlier one's line; the lines are
    // left-aligned, and the field may not have drawn the last keys, or the paragraph, yet. Words
    // of the same font at the box look much like the text: they never count as it.
    QFont font = fieldFont();
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    const auto boxAfter = [&](int n, const QString& text) { return QRect(10 + metrics.horizontalAdvance(text), 8 + n * kLineHeight, 1, kBoxHeight); };
    const QString text = QStringLiteral("Great j");
    struct Case {
        const char* what;
        QString drawn; // the paragraph's line as the field shows it
        bool found;
    };
    for (const Case& c : std::vector<Case>{{"not drawn yet", QString(), false},
                                           {"without its last key", QStringLiteral("Great"), true},
                                           {"drawn", text, true}}) {
        const QStringList lines{QStringLiteral("Dear Ann,"), QStringLiteral("thanks for the notes."), QString(), c.drawn};
        QImage screen(300, 8 + int(lines.size()) * kLineHeight + 8, QImage::Format_RGB32);
        screen.fill(Qt::white);
        QPainter painter(&screen);
        for (qsizetype n = 0; n < lines.size(); ++n) {
            QPoint origin;
            if (!lines[n].isEmpty())
                painter.drawImage(QPointF(origin) + QPointF(0.4, 0), TextLineFinder::draw(lines[n], font, boxAfter(int(n), lines[n]), origin));
        }
        painter.end();
        for (const int reported : {0, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", reported on line " + std::to_string(reported));
            const auto down = shiftFor(screen, text, boxAfter(reported, text));
            ASSERT_EQ(down.has_value(), c.found) << (down ? *down : 0);
            if (down) {
                EXPECT_NEAR(*down, (3 - reported) * kLineHeight, 1);
            }
        }
    }
}

TEST(TextLineFinder, APictureIsBoundedWhateverFontTheFieldReports)
{
    const QStringList lines{QStringLiteral("first line"), QStringLiteral("Remember to buy")};
    const QImage screen = screenShowing(lines);
    struct Case {
        const char* what;
        double points;
        QRect caret;
    };
    for (const Case& c : std::vector<Case>{
             {"7000 points beside a 19-pixel box", 7000, lineBox(1)},
             {"5000 points", 5000, lineBox(1)},
             {"a size a tall box could show, on a long text", 1000, QRect(kCaretX, 8, 1, 399)},
             {"three times the box", 3 * kBoxHeight * 0.75, lineBox(1)},
         }) {
        QFont font = fieldFont();
        font.setPointSizeF(c.points);
        QPoint origin;
        const QImage glyphs = TextLineFinder::draw(QStringLiteral("Remember to buy"), font, c.caret, origin);
        EXPECT_LE(glyphs.height(), std::min(TextLineFinder::maxHeightPerCaret * c.caret.height(), TextLineFinder::maxHeight) + 3) << c.what;
        EXPECT_LE(glyphs.width(), TextLineFinder::maxWidth + 3) << c.what;
        // Glyphs too large to lie on the field's line are found nowhere.
        EXPECT_FALSE(TextLineFinder::shift(screen, glyphs, origin)) << c.what;
    }
}

TEST(TextLineFinder, TheTailIsTheCaretsLineWithoutLeadingBlanks)
{
    EXPECT_EQ(TextLineFinder::tail(QStringLiteral("Dear Ann,\n  thanks for ")), QStringLiteral("thanks for "));
    EXPECT_EQ(TextLineFinder::tail(QStringLiteral("a long line of words before it"), 10), QStringLiteral("before it"));
    EXPECT_EQ(TextLineFinder::tail(QStringLiteral("Great job on the launch \U0001F389 "), 10), QStringLiteral("launch \U0001F389 "));
    // Too little to tell lines apart.
    EXPECT_EQ(TextLineFinder::tail(QStringLiteral("words\nto ")), QString());
    EXPECT_EQ(TextLineFinder::tail(QString()), QString());
}

} // namespace
} // namespace moxly
