// The practice window's view: its hints following the shortcuts and its sizes; and end to end,
// offscreen, with the real controller, the key bridge, a scripted engine and the real ghost panel:
// typing brings the ghost text to the caret without taking the focus, Tab inserts the next piece
// and Escape dismisses.
#include "PracticeFixtures.h"

#include "Core/Completion/ControllerFixture.h"
#include "Core/Settings/Settings.h"
#include "UI/Design/Theme.h"
#include "UI/Design/UiServices.h"
#include "UI/Overlays/GhostOverlayPanel.h"
#include "UI/Overlays/KeyHint.h"
#include "UI/Overlays/OverlayPanel.h"
#include "UI/Overlays/QtTextMetrics.h"
#include "UI/Practice/PlaygroundField.h"
#include "UI/Practice/PlaygroundTextView.h"
#include "UI/Practice/PlaygroundView.h"
#include "UI/Support/UiProbe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

using namespace moxly;
using namespace moxly::test;

namespace {

struct PlaygroundViewLook : ::testing::Test, RecordingPractice {
    UiScope ui;
    PlaygroundView view{services()};
};

TEST_F(PlaygroundViewLook, HintsFollowTheShortcuts)
{
    EXPECT_EQ(view.wordHint().key(), QStringLiteral("Tab"));
    EXPECT_EQ(view.wordHint().label(), QStringLiteral("accept next word"));
    EXPECT_EQ(view.fullHint().key(), fake.settings().acceptFullShortcut().displayString());
    EXPECT_EQ(view.fullHint().label(), QStringLiteral("accept everything"));
    EXPECT_EQ(view.escapeHint().key(), QStringLiteral("esc"));
    EXPECT_EQ(view.escapeHint().label(), QStringLiteral("dismiss"));

    fake.settings().setAcceptWordShortcut(Shortcut(124, {}));
    fake.settings().setAcceptFullShortcut(Shortcut(36, {Shortcut::option}));
    EXPECT_EQ(view.wordHint().key(), QStringLiteral("→"));
    EXPECT_EQ(view.fullHint().key(), QStringLiteral("Alt+Enter"));
}

TEST_F(PlaygroundViewLook, SizesAndField)
{
    EXPECT_EQ(view.minimumSize(), QSize(560, 360));
    grab(view, {560, 360});
    EXPECT_GE(view.fieldPanel().height(), 220);
    EXPECT_EQ(view.field().textView().accessibleDescription(),
              QStringLiteral("Start typing an email, a message, anything…"));
    EXPECT_EQ(QFontInfo(view.field().textView().font()).pixelSize(), 16);
    const QImage img = grab(view, {600, 400});
    EXPECT_GT(view.fieldPanel().height(), 220) << "the field takes the room the window gives";
    const QPoint inside = view.fieldPanel().geometry().center();
    EXPECT_TRUE(near(pixel(img, inside), Theme::textBackground(), 3));
    EXPECT_TRUE(near(pixel(img, 4, 4), Theme::windowBackground(), 3));
}

// The practice window with the real controller, its key bridge and the real ghost panel.
class PracticeWindowTest : public ControllerTest {
public:
    UiScope ui;
    ScreensQt screens;
    GalleryServices fakeUi;
    UiServices uiServices = onDesk(fakeUi.services);
    GhostOverlayPanel panel{{&desk.clock, &desk.settings, &screens, &QtTextMetrics::shared(), {}}};
    std::unique_ptr<PlaygroundView> view;

    PracticeWindowTest()
    {
        controller.reset();
        CompletionController::Environment env = environment();
        env.ghost = &panel;
        controller = std::make_unique<CompletionController>(env);
        desk.sim.setTrusted(false); // no session tap can be made
        controller->start();
        EXPECT_FALSE(tap.isRunning()) << "no session tap: keys come through the bridge";
        view = std::make_unique<PlaygroundView>(PracticeServices::of(*controller, uiServices, screens, &tap));
        view->resize(600, 400);
    }
    ~PracticeWindowTest() override
    {
        view.reset();
        AppKeyBridge::uninstall();
    }

    UiServices onDesk(UiServices s)
    {
        s.scheduler = &desk.clock;
        s.settings = &desk.settings;
        return s;
    }
    PlaygroundTextView& text() const { return view->field().textView(); }
    // The caret in global Qt coordinates.
    QRect caretOnScreen() const
    {
        const QRect r = text().cursorRect();
        return QRect(text().viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    void open()
    {
        activate(*view);
        advance(0);
        ASSERT_TRUE(text().hasFocus());
        advance(100);
    }
    void typeWithGhost()
    {
        answers.push_back(QStringLiteral(" your help"));
        QTest::keyClicks(&text(), QStringLiteral("Hi Dob, thanks for"));
        advance(20);
        advance(20);
        QCoreApplication::processEvents();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].textBefore, QStringLiteral("Hi Dob, thanks for"));
        ASSERT_TRUE(panel.isVisible());
        ASSERT_EQ(controller->displayed(), QStringLiteral(" your help"));
    }
};

TEST_F(PracticeWindowTest, TypingShowsTheGhostAtTheCaretWithoutTakingTheFocus)
{
    open();
    typeWithGhost();
    EXPECT_EQ(controller->lastCtx()->appName, QStringLiteral("Notes"));

    const QRect caret = caretOnScreen();
    const QRect ghost = panel.panel().geometry();
    EXPECT_LE(std::abs(ghost.left() - caret.left()), 4) << "the ghost begins at the caret";
    EXPECT_LT(ghost.top(), caret.center().y());
    EXPECT_GT(ghost.bottom(), caret.center().y());

    EXPECT_TRUE(view->isActiveWindow()) << "the ghost keeps the practice window active";
    EXPECT_TRUE(text().hasFocus());
    EXPECT_EQ(QGuiApplication::focusWindow(), view->windowHandle());

    // What the screen shows: ink of the ghost text right of the caret, on its line.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(screen.isNull());
    const QRect right(caret.right() + 3, caret.top(), 80, caret.height());
    EXPECT_FALSE(inkBounds(screen, Theme::textBackground(), 24, right).isEmpty());
}

TEST_F(PracticeWindowTest, TabInsertsTheNextPieceAndEscapeDismisses)
{
    open();
    typeWithGhost();
    QTest::keyClick(&text(), Qt::Key_Tab);
    EXPECT_EQ(text().toPlainText(), QStringLiteral("Hi Dob, thanks for your ")) << "no tab reaches the text";
    EXPECT_EQ(controller->displayed(), QStringLiteral("help"));
    advance(20);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.lastText(), QStringLiteral("help"));
    EXPECT_LE(std::abs(panel.panel().geometry().left() - caretOnScreen().left()), 4) << "the rest follows the caret";
    EXPECT_EQ(requests.size(), 1) << "the rest is the same suggestion";

    ASSERT_TRUE(panel.isVisible());
    QTest::keyClick(&text(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(controller->displayed(), QString());
    ASSERT_TRUE(controller->dismissed());
    EXPECT_EQ(controller->dismissed()->location, text().textCursor().position());
    advance(100);
    EXPECT_FALSE(panel.isVisible()) << "not at the dismissed place";
}

TEST_F(PracticeWindowTest, AClickClearsTheGhostAndRefreshes80msLater)
{
    open();
    typeWithGhost();
    // A click on the window's header: the caret stays where it is.
    QTest::mouseClick(view->windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(panel.isVisible());
    advance(79);
    EXPECT_FALSE(panel.isVisible());
    advance(1);
    EXPECT_TRUE(panel.isVisible()) << "80 ms later the same place shows the cached suggestion again";
    EXPECT_EQ(requests.size(), 1);
}

} // namespace
