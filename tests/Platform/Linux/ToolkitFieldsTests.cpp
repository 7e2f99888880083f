// Fields of applications the project did not write, read over the accessibility bus on the
// private desktop session: a GTK 4 editor (rectangles from its window's coordinates, its font's
// size), a browser's page served over http (its entries' roles and the page's address), the
// front application and its field without a window manager, a page address or parent that cannot
// be read (a failed read, not none), and a zero-width no-break space at
// the start of the text in every toolkit.
#include "Core/Field/AX.h"
#include "Core/Field/AXTextSource.h"
#include "AtspiFailureFixtures.h"
#include "DesktopSessionFixtures.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/FontconfigFamily.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/WorkspaceX11.h"
#include "Platform/Linux/X11Display.h"
#include "Support/Scheduler.h"
#include "ProgramFixtures.h"
#include "TextSourceDesktop.h"
#include "TypingTargetsFixtures.h"
#include <QImage>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

AccessibilityAtspi& accessibility() { return DesktopSession::accessibility(); }

// The pixels of the rectangle unlike the commonest colour of the rectangle grown by `margin`.
int inkIn(const QImage& picture, const QRectF& rect, int margin = 0)
{
    const QRect box = rect.toAlignedRect().adjusted(-margin, -margin, margin, margin).intersected(picture.rect());
    std::map<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[picture.pixel(x, y)];
    if (counts.empty())
        return 0;
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    int ink = 0;
    const QRect inner = rect.toAlignedRect().intersected(picture.rect());
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (std::max({std::abs(qRed(c) - qRed(background)), std::abs(qGreen(c) - qGreen(background)),
                          std::abs(qBlue(c) - qBlue(background))}) > 64)
                ++ink;
        }
    return ink;
}

std::optional<QRectF> boundsOf(const AXElement& element, AXRange range)
{
    return element.parameterizedAttribute(QStringLiteral("AXBoundsForRange"), AXValue(range)).value.toRect();
}

// Whether the application took the selection (AXError{} is its success: Xlib has a macro of
// that name).
bool select(const AXElement& element, AXRange range)
{
    return element.setAttribute(QStringLiteral("AXSelectedTextRange"), AXValue(range)) == AXError{};
}

// The web page that holds a browser's field: its nearest web area (nothing when a read fails).
std::optional<AXElement> pageOf(const AXElement& field)
{
    std::optional<AXElement> page = field;
    for (int i = 0; i < 10 && page && page->attribute(QStringLiteral("AXRole")).value.toString() != QStringLiteral("AXWebArea"); ++i)
        page = page->attribute(QStringLiteral("AXParent")).value.toElement();
    return page;
}

class ToolkitFieldsTest : public moxly::test::DesktopSessionTest {
protected:
    void SetUp() override
    {
        DesktopSessionTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(accessibility().isProcessTrustedWithPrompt());
    }
};

} // namespace

TEST_F(ToolkitFieldsTest, Gtk4EditorRectanglesLandOnItsGlyphs)
{
    // "W", an emoji (two UTF-16 units, one character on the bus), then "w".
    const auto editor = test::gtk4Editor(session());
    if (const QString missing = editor->missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const AXElement text = editor->openEditor();
    ASSERT_TRUE(text) << "no focused, empty text area in the GTK 4 editor";
    session().typeAtOnce(QStringLiteral("W \U0001F600 wide"));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return test::textOf(text) == QStringLiteral("W \U0001F600 wide"); }))
        << test::textOf(text).toStdString();

    // The editor's frame, and the glyphs' boxes inside it where the screen shows them.
    // (Read until the window has settled: it is laid out again once mapped.)
    std::optional<QRectF> frame, w, emoji, after, caret;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        frame = text.attribute(QStringLiteral("AXFrame")).value.toRect();
        w = boundsOf(text, {0, 1});
        emoji = boundsOf(text, {2, 2});
        after = boundsOf(text, {5, 1});
        caret = boundsOf(text, {5, 0});
        return frame && w && emoji && after && caret && frame->contains(*w) && frame->contains(*after);
    })) << frame.has_value() << w.has_value() << emoji.has_value() << after.has_value() << caret.has_value();
    for (const QRectF& r : {*w, *emoji, *after})
        EXPECT_TRUE(frame->contains(r)) << r.x() << "," << r.y() << " in " << frame->x() << "," << frame->y();
    EXPECT_GT(emoji->x(), w->right() - 1);
    EXPECT_GT(after->x(), emoji->right() - 1);
    EXPECT_EQ(caret->x(), after->x());
    EXPECT_EQ(caret->width(), 0);
    QImage screen;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        screen = test::screenPicture();
        return inkIn(screen, *w) > 10 && inkIn(screen, *emoji) > 10 && inkIn(screen, *after) > 10;
    })) << inkIn(screen, *w) << " " << inkIn(screen, *emoji) << " " << inkIn(screen, *after);
    // Off by the window's place or its frame, the boxes would hold the background (the space
    // between "W" and the emoji is blank).
    EXPECT_EQ(inkIn(screen, boundsOf(text, {1, 1}).value_or(QRectF()).adjusted(2, 0, -2, 0)), 0);

    // The editor's "Monospace" as fontconfig draws it.
    const auto styled = text.parameterizedAttribute(QStringLiteral("AXAttributedStringForRange"), AXValue(AXRange{0, 1}));
    ASSERT_TRUE(styled.ok());
    const auto attributes = styled.value.toAttributedString()->attributesAt(0);
    const auto run = attributes.find(QStringLiteral("AXFont"));
    ASSERT_NE(run, attributes.end());
    const auto* font = run->second.toDictionary();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->at(QStringLiteral("AXFontName")).toString(), FontconfigFamily::resolve(QStringLiteral("Monospace")));

    // Its size (written in whole pixels, 14 for the 14.67 of 11 points) is the size it draws:
    // "wide" is as wide as that font sets it (a size read as points is a third wider).
    const double size = font->at(QStringLiteral("AXFontSize")).toNumber().value_or(0);
    QFont drawn(font->at(QStringLiteral("AXFontName")).toString().value_or(QString()));
    drawn.setPointSizeF(size * 0.75);
    const double wide = QFontMetricsF(drawn).horizontalAdvance(QStringLiteral("wide"));
    EXPECT_NEAR(after->x() + wide, boundsOf(text, {8, 1}).value_or(QRectF()).right(), 1.5) << "size " << size;
}

// A zero-width no-break space at the start of a field's text is a character of it: counted where
// the application counts it, the text before the caret holds it, and a selection set for a fix
// covers the characters meant (the field application counts UTF-16 units, the GTK editors
// characters; GTK 4's text view takes a caret but no selection from the bus).
TEST_F(ToolkitFieldsTest, ALeadingZeroWidthNoBreakSpaceCountsInEveryToolkit)
{
    const QString text = QStringLiteral("\uFEFFHello world");
    struct Target {
        const char* name;
        bool takesSelections;
    };
    for (const Target& t : {Target{"fieldapp", true}, Target{"mousepad", true}, Target{"gnome-text-editor", false}}) {
        SCOPED_TRACE(t.name);
        test::TypingTarget& target = test::targetNamed(t.name);
        if (!target.missing().isEmpty())
            continue;
        const AXElement editor = target.openEditor();
        ASSERT_TRUE(editor);
        // (Qt's fields take no typed format character: the field application is given it.)
        if (target.pid() == session().appPid())
            ASSERT_TRUE(session().command(QStringLiteral("set editor \"\\ufeffHello world\"")));
        else
            session().typeAtOnce(text);
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return test::textOf(editor) == text; })) << test::textOf(editor).toStdString();
        EXPECT_EQ(editor.attribute(QStringLiteral("AXNumberOfCharacters")).value.toNumber(), 12.0);

        // The caret after "Hello".
        ASSERT_TRUE(select(editor, {6, 0}));
        EXPECT_TRUE(DesktopSession::waitUntil([&] {
            return editor.attribute(QStringLiteral("AXSelectedTextRange")).value.toRange() == AXRange{6, 0};
        }));
        EXPECT_EQ(editor.parameterizedAttribute(QStringLiteral("AXStringForRange"), AXValue(AXRange{0, 6})).value.toString(),
                  QStringLiteral("\uFEFFHello"));

        // "world" selected and typed over; or, where the toolkit takes no selection, the caret
        // before it and typed into.
        if (t.takesSelections) {
            ASSERT_TRUE(select(editor, {7, 5}));
            ASSERT_TRUE(DesktopSession::waitUntil([&] {
                return editor.attribute(QStringLiteral("AXSelectedText")).value.toString() == QStringLiteral("world");
            }));
            session().typeAtOnce(QStringLiteral("there"));
        } else {
            ASSERT_TRUE(select(editor, {7, 0}));
            session().typeAtOnce(QStringLiteral("there, "));
        }
        const QString typed = t.takesSelections ? QStringLiteral("\uFEFFHello there") : QStringLiteral("\uFEFFHello there, world");
        EXPECT_TRUE(DesktopSession::waitUntil([&] { return test::textOf(editor) == typed; })) << test::textOf(editor).toStdString();
    }
}

TEST_F(ToolkitFieldsTest, BrowserEntriesAndThePagesAddress)
{
    const auto browser = test::browser(session());
    if (const QString missing = browser->missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const qint64 pid = browser->pid();
    const auto focusedWith = [&](const QString& role) {
        AXElement found;
        DesktopSession::waitUntil([&] {
            const AXElement focused = session().focusedElement(pid);
            found = focused && focused.attribute(QStringLiteral("AXRole")).value.toString() == role ? focused : AXElement();
            return bool(found);
        });
        return found;
    };

    // The textarea is a multi-line entry on the bus.
    const AXElement area = browser->openEditor();
    ASSERT_TRUE(area) << "the textarea never had focus";
    EXPECT_TRUE(DesktopSession::waitUntil(
        [&] { return area.attribute(QStringLiteral("AXRole")).value.toString() == QStringLiteral("AXTextArea"); }));
    session().typeAtOnce(QStringLiteral("Dear Ann,\nthanks"));
    // The content process hands the text to the bus a moment after the keys.
    const auto valueOf = [](const AXElement& e) { return e.attribute(QStringLiteral("AXValue")).value.toString(); };
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return valueOf(area) == QStringLiteral("Dear Ann,\nthanks"); }))
        << valueOf(area).value_or(QStringLiteral("(none)")).toStdString();
    // Its page: a web area with the address it was loaded from (served by the target on this
    // machine's loopback address).
    // (A busy browser may not answer a read in time: the walk is made again until it does.)
    std::optional<AXElement> page;
    QUrl address;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        page = pageOf(area);
        address = QUrl(page ? page->attribute(QStringLiteral("AXURL")).value.toString().value_or(QString()) : QString());
        return !address.isEmpty();
    }));
    EXPECT_EQ(address.scheme(), QStringLiteral("http"));
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(address.query().startsWith(QStringLiteral("visit="))) << address.toString().toStdString();

    // The text source names the page's host as the domain (Debian's Firefox is a browser by its
    // window class).
    test::TextSourceDesktop desktop;
    {
        auto x = X11Display::open();
        std::optional<RunningApplication> front;
        ASSERT_TRUE(DesktopSession::waitUntil([&] {
            WorkspaceX11 workspace(X11Display::open(), X11Display::open());
            front = workspace.frontmostApplication();
            return front && front->pid == pid;
        }));
        EXPECT_TRUE(AXTextSource::browsers().contains(front->bundleID.value_or(QString()))) << front->bundleID->toStdString();
        desktop.setFront(front);
    }
    AXTextSource source(desktop, QtScheduler::shared());
    source.start();
    // (A browser busy on a loaded machine may not answer the walk to its page within the
    // source's time-out: a later snapshot asks again.)
    std::optional<TextContext> snapshot;
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return (snapshot = source.snapshot()) && snapshot->domain; }));
    EXPECT_EQ(snapshot->domain, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(snapshot->isSingleLine);

    // The single-line input and the password input.
    session().pressKey(48); // Tab
    const AXElement line = focusedWith(QStringLiteral("AXTextField"));
    ASSERT_TRUE(line);
    ASSERT_TRUE(test::keysReach(session(), line));
    session().typeAtOnce(QStringLiteral("A line"));
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return valueOf(line) == QStringLiteral("A line"); }))
        << valueOf(line).value_or(QStringLiteral("(none)")).toStdString();
    session().pressKey(48);
    const AXElement password = focusedWith(QStringLiteral("AXSecureTextField"));
    ASSERT_TRUE(password);
    EXPECT_FALSE(password.attribute(QStringLiteral("AXValue")).ok());
}

TEST_F(ToolkitFieldsTest, APageAddressOrParentThatCannotBeReadIsAFailedReadNotNone)
{
    const auto browser = test::browser(session());
    if (const QString missing = browser->missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const AXElement area = browser->openEditor();
    ASSERT_TRUE(area) << "the textarea never had focus";
    const QString kURL = QStringLiteral("AXURL");
    std::optional<AXElement> page;
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        page = pageOf(area);
        return page && page->attribute(kURL).ok();
    }));

    // The page answers its role and states, and the read of its address, or of the field's
    // parent on the way to it, fails.
    const struct {
        test::AtspiCall call;
        const AXElement& of;
        QString attribute;
    } cases[] = {{test::AtspiCall::DocumentAttribute, *page, kURL},
                 {test::AtspiCall::Parent, area, QStringLiteral("AXParent")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute.toStdString());
        AXResult<AXValue> failed;
        {
            const test::AtspiCallsFail failing(c.call);
            failed = c.of.attribute(c.attribute);
        }
        EXPECT_TRUE(AX::failed(failed.error)) << int(failed.error);
        EXPECT_TRUE(c.of.attribute(c.attribute).ok());
    }
}

TEST_F(ToolkitFieldsTest, WithoutAWindowManagerTheFrontFollowsTheInputFocus)
{
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"Hi \U0001F600 there\"")));
    const int32_t appPid = int32_t(session().appPid());
    const unsigned long appWindow = session().topLevelOf(appPid);
    ASSERT_NE(appWindow, 0u);
    ASSERT_TRUE(session().stopWindowManager());

    // A window of this process beside the application's.
    auto x = X11Display::open();
    unsigned long own = 0;
    {
        X11Display::Lock lock(*x);
        own = XCreateSimpleWindow(x->raw(), x->root(), 900, 500, 200, 100, 0, 0, 0xffffff);
        const unsigned long pid = QCoreApplication::applicationPid();
        XChangeProperty(x->raw(), own, x->atom("_NET_WM_PID"), 6 /* CARDINAL */, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XMapWindow(x->raw(), own);
        XFlush(x->raw());
    }
    ASSERT_TRUE(DesktopSession::waitUntil([&] {
        X11Display::Lock lock(*x);
        return x->isViewable(own);
    }));
    const auto focusOn = [&](unsigned long window) {
        X11Display::Lock lock(*x);
        XSetInputFocus(x->raw(), window, RevertToPointerRoot, CurrentTime);
        XFlush(x->raw());
    };

    focusOn(own);
    WorkspaceX11 workspace(X11Display::open(), X11Display::open());
    std::vector<int32_t> activated;
    QObject::connect(&workspace, &Workspace::applicationActivated,
                     [&](const std::optional<RunningApplication>& app) { activated.push_back(app ? app->pid : 0); });
    const auto frontIs = [&](int32_t pid) {
        std::optional<RunningApplication> front;
        const bool done = DesktopSession::waitUntil([&] {
            front = workspace.frontmostApplication();
            return front && front->pid == pid && !activated.empty() && activated.back() == pid;
        });
        if (!done)
            std::printf("front %d, last activation %d\n", front ? front->pid : 0, activated.empty() ? -1 : activated.back());
        return done;
    };
    focusOn(appWindow);
    EXPECT_TRUE(frontIs(appPid));
    EXPECT_EQ(workspace.frontmostApplication()->bundleID, QStringLiteral("moxly-field-app"));
    focusOn(own);
    EXPECT_TRUE(frontIs(int32_t(QCoreApplication::applicationPid())));
    // Focus that follows the pointer: the window under it (above the other applications' windows
    // that earlier tests left on the screen).
    focusOn(PointerRoot);
    {
        X11Display::Lock lock(*x);
        const auto frame = x->frame(appWindow);
        ASSERT_TRUE(frame);
        XRaiseWindow(x->raw(), appWindow);
        XWarpPointer(x->raw(), None, x->root(), 0, 0, 0, 0, frame->center().x(), frame->center().y());
        XFlush(x->raw());
    }
    EXPECT_TRUE(frontIs(appPid));

    // The application's editor is read from there, the emoji before the caret included.
    focusOn(appWindow);
    ASSERT_TRUE(session().command(QStringLiteral("focus editor")));
    ASSERT_TRUE(session().command(QStringLiteral("select editor 11 11")));
    test::TextSourceDesktop desktop(workspace);
    AXTextSource source(desktop, QtScheduler::shared());
    source.start();
    std::optional<TextContext> snapshot;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        snapshot = source.snapshot();
        return snapshot && snapshot->caretLocation == 11;
    }));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->pid, appPid);
    EXPECT_EQ(snapshot->textBefore, QStringLiteral("Hi \U0001F600 there"));
    EXPECT_TRUE(snapshot->caretRect);
}
