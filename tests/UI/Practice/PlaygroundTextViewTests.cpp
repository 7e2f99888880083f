// The practice text view and its field, offscreen: set-up, registration and the refreshes it asks
// for (recorded), its snapshots and edits, and nothing once it is gone; then the same view served by
// the real controller.
#include "PracticeFixtures.h"

#include "Core/Completion/ControllerFixture.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"
#include "UI/Practice/PlaygroundField.h"
#include "UI/Practice/PlaygroundTextView.h"
#include "UI/Support/UiProbe.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>

using namespace moxly;
using namespace moxly::test;

namespace {

// Our own bundle identifier, for the fields made while it lives.
struct BundleID {
    explicit BundleID(const QString& id) { QGuiApplication::setDesktopFileName(id); }
    ~BundleID() { QGuiApplication::setDesktopFileName(QString()); }
};

class PlaygroundFieldTest : public ::testing::Test, public RecordingPractice {
public:
    UiScope ui;
    BundleID bundleID{QStringLiteral("app.moxly.Test")};
    std::unique_ptr<PlaygroundField> field =
        std::make_unique<PlaygroundField>(services(), QStringLiteral("Type here"), 16);
    PlaygroundTextView& view = field->textView();

    PlaygroundFieldTest() { field->resize(400, 240); }

    // Shown, active and focused (the focus comes on the clock's next turn).
    void focus(PlaygroundField& f)
    {
        activate(f);
        fake.clock.runUntilIdle();
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.textView().hasFocus());
    }
    void setText(const QString& text)
    {
        view.setPlainText(text);
        view.moveCursor(QTextCursor::End);
    }
};

TEST_F(PlaygroundFieldTest, IsSetUpForTypingAndRegistersAtOnce)
{
    EXPECT_EQ(registered.lock(), view.source());
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("Type here"));
    EXPECT_TRUE(view.placeholderText().isEmpty()) << "no placeholder is drawn";
    EXPECT_TRUE(view.isUndoRedoEnabled());
    EXPECT_EQ(view.textInset(), QMargins(10, 12, 10, 12));
    EXPECT_EQ(view.insertionPointColor(), Theme::accent());
    EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(QFontInfo(view.font()).pixelSize(), 16);
}

TEST_F(PlaygroundFieldTest, TakesTheFocusOneTurnAfterCreation)
{
    // A window whose line edit holds the focus; the field arrives later.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    layout->addWidget(line);
    activate(window);
    ASSERT_TRUE(line->hasFocus());

    auto* later = new PlaygroundField(services(), QString(), 15);
    layout->addWidget(later);
    QCoreApplication::processEvents();
    EXPECT_FALSE(later->textView().hasFocus());
    takeRefreshes();
    registered.reset();

    fake.clock.runUntilIdle();
    EXPECT_TRUE(later->textView().hasFocus());
    EXPECT_EQ(registered.lock(), later->textView().source()) << "registered again on focus";
    EXPECT_EQ(takeRefreshes(), QList<int64_t>{50});

    // A field gone before its turn comes is not touched.
    delete new PlaygroundField(services(), QString(), 15);
    fake.clock.runUntilIdle();
}

TEST_F(PlaygroundFieldTest, AsksForRefreshesOnSelectionWindowAndFocusChanges)
{
    focus(*field);
    takeRefreshes();

    setText(QStringLiteral("Hello"));
    ASSERT_FALSE(takeRefreshes().isEmpty());
    view.setTextCursor([&] {
        QTextCursor c = view.textCursor();
        c.setPosition(1);
        c.setPosition(3, QTextCursor::KeepAnchor);
        return c;
    }());
    const QList<int64_t> selection = takeRefreshes();
    ASSERT_FALSE(selection.isEmpty());
    EXPECT_TRUE(std::all_of(selection.begin(), selection.end(), [](int64_t ms) { return ms == 0; }));

    QWidget other;
    activate(other);
    const QList<int64_t> away = takeRefreshes();
    EXPECT_TRUE(away.contains(0)) << "the window was deactivated and the view lost the focus";
    EXPECT_FALSE(view.source()->isActive());
    EXPECT_FALSE(view.source()->snapshot()) << "an inactive window gives no snapshot";

    activate(*field);
    EXPECT_TRUE(takeRefreshes().contains(50));
    ASSERT_TRUE(view.source()->isActive());
}

TEST_F(PlaygroundFieldTest, SnapshotOfAnEmptyViewAndOfText)
{
    focus(*field);
    auto c = view.source()->snapshot();
    ASSERT_TRUE(c) << "an empty view still gives a snapshot";
    EXPECT_EQ(c->appName, QStringLiteral("Notes"));
    EXPECT_EQ(c->windowTitle, QStringLiteral("Practice"));
    EXPECT_EQ(c->pid, int32_t(QCoreApplication::applicationPid()));
    EXPECT_EQ(c->bundleID, QStringLiteral("app.moxly.Test"));
    EXPECT_TRUE(c->fieldKey.startsWith(QStringLiteral("local-")));
    EXPECT_EQ(c->textBefore, QString());
    EXPECT_EQ(c->caretLocation, 0);
    ASSERT_TRUE(c->caretRect && c->fieldFrame && c->lineStartX);
    EXPECT_EQ(c->caretRect->height(), view.cursorRect().height()) << "the view's own cursor rectangle";
    EXPECT_EQ(c->caretRect->height(), 20) << "16-point text";
    EXPECT_EQ(c->caretRect->width(), 1);
    EXPECT_EQ(c->font, view.font());

    setText(QStringLiteral("Good job \U0001F44D"));
    c = view.source()->snapshot();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->textBefore, QStringLiteral("Good job \U0001F44D"));
    EXPECT_EQ(c->caretLocation, 11);
    EXPECT_TRUE(c->fieldFrame->contains(c->caretRect->topLeft()));
    EXPECT_LE(c->fieldFrame->left() + 10, *c->lineStartX) << "the text starts inside the inset";
    EXPECT_LT(*c->lineStartX, c->caretRect->x());
    EXPECT_EQ(c->fieldKey, view.source()->snapshot()->fieldKey);

    view.source()->replace(1, QStringLiteral("!"), *c);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Good job !")) << "the emoji goes as a whole";
    view.source()->insert(QStringLiteral(" Thanks"), *c);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("Good job ! Thanks"));
    EXPECT_EQ(view.textCursor().position(), 17);
}

TEST_F(PlaygroundFieldTest, TheNewestFocusedOfTwoViewsIsServed)
{
    PlaygroundField second(services(), QString(), 15);
    second.resize(300, 120);
    focus(*field);
    focus(second);
    EXPECT_EQ(registered.lock(), second.textView().source());
    EXPECT_FALSE(view.source()->isActive());
    EXPECT_TRUE(second.textView().source()->isActive());
    EXPECT_NE(second.textView().source()->snapshot()->fieldKey, QString());

    focus(*field);
    EXPECT_EQ(registered.lock(), view.source());
    EXPECT_NE(view.source()->snapshot()->fieldKey, second.textView().source()->snapshot().value_or(TextContext{}).fieldKey)
        << "each view has a field key of its own";
}

TEST_F(PlaygroundFieldTest, NothingOnceTheViewIsGone)
{
    focus(*field);
    setText(QStringLiteral("Hello"));
    std::shared_ptr<LocalTextSource> source = view.source();
    const TextContext c = *source->snapshot();
    field.reset();
    EXPECT_FALSE(source->isActive());
    EXPECT_FALSE(source->snapshot());
    source->insert(QStringLiteral("x"), c); // nowhere to go, and no crash
    source.reset();
    EXPECT_TRUE(registered.expired()) << "the view owned its source";
}

TEST_F(PlaygroundFieldTest, TheCaretIsDrawnInTheAccentColour)
{
    focus(*field);
    setText(QStringLiteral("Hi"));
    QCoreApplication::processEvents();
    const auto caret = view.caretDrawRect();
    ASSERT_TRUE(caret);
    const QImage img = view.viewport()->grab().toImage();
    const QPoint at(int(caret->x()), int(caret->center().y()));
    EXPECT_TRUE(near(pixel(img, at), Theme::accent(), 24)) << pixel(img, at).name().toStdString();
}

// The view served by the real controller, through the whole pipeline.
class PlaygroundControllerTest : public ControllerTest {
public:
    UiScope ui;
    GalleryServices fakeUi;
    UiServices uiServices = onClock(fakeUi.services, desk.clock);
    ScreensQt screens;
    std::unique_ptr<PlaygroundField> field =
        std::make_unique<PlaygroundField>(PracticeServices::of(*controller, uiServices, screens, nullptr), QString(), 16);

    static UiServices onClock(UiServices s, Scheduler& clock)
    {
        s.scheduler = &clock;
        return s;
    }
};

TEST_F(PlaygroundControllerTest, ASuggestionForWhatIsTyped)
{
    EXPECT_EQ(controller->localSource(), field->textView().source());
    activate(*field);
    advance(0);
    ASSERT_TRUE(field->textView().hasFocus());
    answers.push_back(QStringLiteral("world again"));
    QTest::keyClicks(&field->textView(), QStringLiteral("Hello "));
    advance(50);
    advance(15);
    EXPECT_EQ(requests.value(0).textBefore, QStringLiteral("Hello "));
    EXPECT_EQ(requests.value(0).appName, QStringLiteral("Notes"));
    EXPECT_EQ(controller->displayed(), QStringLiteral("world again"));
    EXPECT_TRUE(ghost.visible);

    field.reset();
    EXPECT_FALSE(controller->localSource()) << "the controller held the source weakly";
}

} // namespace
