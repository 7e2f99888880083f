// The practice window's text source over a plain fake view: the snapshot's windows, caret and
// identity, and insertion and replacement counted from the selection.
#include "Core/Field/FakeLocalTextView.h"
#include "Core/Field/LocalTextSource.h"
#include "TestSupport/QtPrinters.h"
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::FakeLocalTextView;

namespace {

struct Practice {
    std::shared_ptr<FakeLocalTextView> view = std::make_shared<FakeLocalTextView>();
    LocalTextSource source{view, 4242, QStringLiteral("moxly")};
};

} // namespace

TEST(LocalTextSource, SnapshotDescribesTheView)
{
    Practice p;
    p.view->content = QStringLiteral("Hello world, again");
    p.view->selStart = 6;
    p.view->selLength = 5; // "world"
    const auto c = p.source.snapshot();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fieldKey, TextContext::localFieldKey(quintptr(p.view.get())));
    EXPECT_EQ(c->pid, 4242);
    EXPECT_EQ(c->bundleID, QStringLiteral("moxly"));
    EXPECT_EQ(c->appName, QStringLiteral("Notes"));
    EXPECT_EQ(c->windowTitle, QStringLiteral("Practice"));
    EXPECT_FALSE(c->domain);
    EXPECT_FALSE(c->element);
    EXPECT_FALSE(c->lineHeight);
    EXPECT_FALSE(c->isSingleLine);
    EXPECT_EQ(c->caretLocation, 6);
    EXPECT_TRUE(c->hasSelection);
    EXPECT_EQ(c->textBefore, QStringLiteral("Hello "));
    EXPECT_EQ(c->textAfter, QStringLiteral(", again"));
    EXPECT_EQ(c->caretRect, QRectF(100, 500, 1, 18));
    EXPECT_EQ(c->lineStartX, 112.0);
    EXPECT_EQ(c->fieldFrame, QRectF(100, 300, 400, 300));
    EXPECT_EQ(c->textColor, QColor(Qt::black));
    EXPECT_EQ(p.source.snapshot()->fieldKey, c->fieldKey) << "the key stays while the view lives";
}

TEST(LocalTextSource, TextWindowsAroundTheCaret)
{
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString text;
        qint64 selStart, selLength;
        qint64 caret;
        QString before, after;
    };
    const QString a2500(2500, QLatin1Char('a')), b400(400, QLatin1Char('b'));
    const QList<Case> cases = {
        {"2000 before, 300 after", a2500 + b400, 2500, 0, 2500, a2500.right(2000), b400.left(300)},
        {"caret at the end", QStringLiteral("abc"), 3, 0, 3, QStringLiteral("abc"), QString()},
        {"caret past the end is clamped", QStringLiteral("abc"), 10, 4, 3, QStringLiteral("abc"), QString()},
        {"negative caret is clamped", QStringLiteral("abc"), -5, 0, 0, QString(), QStringLiteral("abc")},
        {"selection past the end is clamped", QStringLiteral("abcdef"), 4, 10, 4, QStringLiteral("abcd"), QString()},
        {"empty view", QString(), 0, 0, 0, QString(), QString()},
        // The 2000-unit window starts inside the emoji and the 300-unit one ends inside another.
        {"half characters at the edges are dropped", QStringLiteral("a") + emoji + QString(1999, QLatin1Char('x')) +
             QString(299, QLatin1Char('y')) + emoji,
         2002, 0, 2002, QString(1999, QLatin1Char('x')), QString(299, QLatin1Char('y'))},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Practice p;
        p.view->content = k.text;
        p.view->selStart = k.selStart;
        p.view->selLength = k.selLength;
        const auto c = p.source.snapshot();
        ASSERT_TRUE(c);
        EXPECT_EQ(c->caretLocation, k.caret);
        EXPECT_EQ(c->textBefore, k.before);
        EXPECT_EQ(c->textAfter, k.after);
    }
}

TEST(LocalTextSource, CaretHeightFallsBackForAFlatRectangle)
{
    QFont font;
    font.setPointSizeF(16);
    struct Case {
        std::optional<QRectF> rect;
        std::optional<QFont> font;
        std::optional<QRectF> caret;
    };
    const QList<Case> cases = {
        {QRectF(10, 20, 0, 1.5), font, QRectF(10, 20, 1, 20)},
        {QRectF(10, 20, 0, 0), std::nullopt, QRectF(10, 20, 1, 20)},
        {QRectF(10, 20, 3, 2), font, QRectF(10, 20, 1, 2)},
        {std::nullopt, font, std::nullopt},
    };
    for (const Case& k : cases) {
        Practice p;
        p.view->caret = k.rect;
        p.view->viewFont = k.font;
        EXPECT_EQ(p.source.snapshot()->caretRect, k.caret);
    }
}

TEST(LocalTextSource, NothingWithoutFocusOrOnceTheViewIsGone)
{
    Practice p;
    p.view->type(QStringLiteral("Hello"));
    p.view->focused = false;
    EXPECT_FALSE(p.source.isActive());
    EXPECT_FALSE(p.source.snapshot());
    p.view->focused = true;
    EXPECT_TRUE(p.source.isActive());

    const TextContext ctx = *p.source.snapshot();
    p.view.reset();
    EXPECT_FALSE(p.source.isActive());
    EXPECT_FALSE(p.source.snapshot());
    p.source.insert(QStringLiteral("x"), ctx); // does nothing, and does not crash
    p.source.replace(1, QStringLiteral("x"), ctx);
}

TEST(LocalTextSource, InsertReplacesTheSelection)
{
    Practice p;
    p.view->content = QStringLiteral("Hello world");
    p.view->selStart = 6;
    p.view->selLength = 5;
    p.source.insert(QStringLiteral("there"), {});
    EXPECT_EQ(p.view->content, QStringLiteral("Hello there"));
    p.source.insert(QStringLiteral("!"), {});
    EXPECT_EQ(p.view->content, QStringLiteral("Hello there!"));
}

TEST(LocalTextSource, ReplaceCountsCharactersBackFromTheSelection)
{
    const QString emoji = QStringLiteral("\U0001F44D"), accent = QStringLiteral("e\u0301");
    struct Case {
        const char* name;
        QString text;
        qint64 selStart, selLength;
        int deleting;
        QString result;
    };
    const QList<Case> cases = {
        {"3 before a caret at 10", QStringLiteral("0123456789abc"), 10, 0, 3, QStringLiteral("0123456#abc")},
        {"more than there is", QStringLiteral("01abc"), 2, 0, 3, QStringLiteral("#abc")},
        {"3 before a selection of 4", QStringLiteral("0123456789ABCDxyz"), 10, 4, 3, QStringLiteral("0123456#xyz")},
        {"an emoji is one character", QStringLiteral("ok ") + emoji, 5, 0, 1, QStringLiteral("ok #")},
        {"a combining mark stays with its letter", QStringLiteral("caf") + accent, 5, 0, 1, QStringLiteral("caf#")},
        {"nothing to delete", QStringLiteral("ab"), 1, 0, 0, QStringLiteral("a#b")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Practice p;
        p.view->content = k.text;
        p.view->selStart = k.selStart;
        p.view->selLength = k.selLength;
        p.source.replace(k.deleting, QStringLiteral("#"), {});
        EXPECT_EQ(p.view->content, k.result);
    }
}
