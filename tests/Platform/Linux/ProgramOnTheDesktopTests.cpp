// The program itself on the private desktop session: `moxly`, started with a home of its own that
// holds the planted model (whose continuations are known), completes in the field application's
// editor — ghost text at the caret, Tab types it into the editor, Escape dismisses it — and leaves
// the password field alone: no ghost, nothing typed into it, nothing of it logged or learned.
#include "Core/Field/TextInserter.h"
#include "DesktopSessionFixtures.h"
#include "PlantedModel.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/EventsX11.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/ProgramHome.h"
#include "TestSupport/TempDir.h"
#include <QImage>
#include <QProcess>
#include <algorithm>
#include <map>
#include <gtest/gtest.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

constexpr uint16_t kTab = 48;
constexpr uint16_t kEscape = 53;

// The program's windows that no window manager takes on (its overlays), mapped, with their frames
// on the screen. Override-redirect windows are in no client list: the root's children are asked.
std::vector<std::pair<unsigned long, QRect>> overlaysOf(X11Display& x, qint64 pid)
{
    std::vector<std::pair<unsigned long, QRect>> found;
    X11Display::Lock lock(x);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.raw(), x.root(), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(x.raw(), children[i], &attributes) || !attributes.override_redirect
            || attributes.map_state != IsViewable)
            continue;
        const auto owner = x.cardinals(children[i], "_NET_WM_PID");
        if (owner.empty() || qint64(owner.front()) != pid)
            continue;
        if (const auto frame = x.frame(children[i]))
            found.emplace_back(children[i], *frame);
    }
    if (children)
        XFree(children);
    return found;
}

// The pixels of a picture that stand out from its most common colour.
int inkOf(const QImage& picture)
{
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    int ink = 0;
    for (const auto& [color, count] : counts)
        if (std::max({std::abs(qRed(color) - qRed(background)), std::abs(qGreen(color) - qGreen(background)),
                      std::abs(qBlue(color) - qBlue(background))}) > 48)
            ink += count;
    return ink;
}

// Every window of the program that is mapped from now on, as the X server reports it.
class MapWatch {
public:
    explicit MapWatch(qint64 pid) : pid_(pid), x_(X11Display::open())
    {
        X11Display::Lock lock(*x_);
        XSelectInput(x_->raw(), x_->root(), SubstructureNotifyMask);
        XSync(x_->raw(), False);
    }
    // The windows of the program mapped since the watch began.
    int mapped()
    {
        X11Display::Lock lock(*x_);
        XSync(x_->raw(), False);
        while (XPending(x_->raw())) {
            XEvent event;
            XNextEvent(x_->raw(), &event);
            if (event.type != MapNotify)
                continue;
            const auto owner = x_->cardinals(event.xmap.window, "_NET_WM_PID");
            if (!owner.empty() && qint64(owner.front()) == pid_)
                ++mapped_;
        }
        return mapped_;
    }

private:
    qint64 pid_;
    std::unique_ptr<X11Display> x_;
    int mapped_ = 0;
};

class ProgramOnTheDesktopTest : public moxly::test::DesktopSessionTest {
protected:
    void SetUp() override
    {
        DesktopSessionTest::SetUp();
        if (IsSkipped())
            return;
        x_ = X11Display::open();
        ASSERT_TRUE(x_);
        // Accessibility switched on, as the program's onboarding asks.
        ASSERT_TRUE(DesktopSession::accessibility().isProcessTrustedWithPrompt());
        ASSERT_TRUE(session().activate(session().appPid()));

        // A home with the planted model as the one installed model, the onboarding done and the
        // debug log on (so that what the program reads would show in it).
        plantedmodel::writePlantedModel(home_.file(QStringLiteral("planted")).toStdString());
        test::install(home_.file(QStringLiteral("planted")), home_.file(QStringLiteral("models")), QStringLiteral("mox-fast"));
        JsonFileUserDefaults defaults(home_.file(QStringLiteral(".config/Moxly")));
        ASSERT_TRUE(defaults.setPersistentDomain(UserDefaults::applicationDomain,
                                                 {{QStringLiteral("hasCompletedOnboarding"), true},
                                                  {QStringLiteral("debugLogging"), true}}));
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(10000);
        }
    }

    // Starts the program on the session's display and buses.
    void startProgram()
    {
        QProcessEnvironment env = test::programEnvironment(home_.path(), home_.file(QStringLiteral("models")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The X keyboard library copies bounded strings that are not terminated (legal, but the
        // strict string checks take them for overflows).
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
        program_.setProcessEnvironment(env);
        program_.setProcessChannelMode(QProcess::MergedChannels);
        program_.setStandardOutputFile(home_.file(QStringLiteral("output.txt")));
        program_.start(QStringLiteral(MOXLY_PROGRAM), {});
        ASSERT_TRUE(program_.waitForStarted(10000));
    }

    // Ends the program the way a logout does and answers its exit code.
    int endProgram()
    {
        program_.terminate();
        if (!program_.waitForFinished(30000))
            return -1;
        return program_.exitStatus() == QProcess::NormalExit ? program_.exitCode() : -1;
    }

    QString log() const { return QString::fromUtf8(test::readFile(home_.file(QStringLiteral(".local/state/Moxly/moxly.log")))); }
    // What the program printed and logged, for the failure messages.
    std::string output() const
    {
        return (QString::fromUtf8(test::readFile(home_.file(QStringLiteral("output.txt")))) + QStringLiteral("\nlog:\n") + log())
            .toStdString();
    }

    // The screen rectangle of the caret (no width) where the editor's caret is at `offset`.
    QRectF caretAt(const AXElement& editor, qint64 offset)
    {
        const auto bounds =
            editor.parameterizedAttribute(QStringLiteral("AXBoundsForRange"), AXValue(AXRange{offset, 0})).value.toRect();
        return bounds.value_or(QRectF());
    }

    // The program's overlay that starts at the caret and holds it halfway up: the ghost text,
    // which continues the line from the caret (its frame reaches a few points to the left for the
    // glyphs' overhang).
    std::optional<std::pair<unsigned long, QRect>> ghostAt(const QRectF& caret)
    {
        for (const auto& overlay : overlaysOf(*x_, program_.processId())) {
            const QRect& frame = overlay.second;
            if (frame.left() >= caret.x() - 6 && frame.left() <= caret.x() && frame.top() <= caret.center().y()
                && frame.bottom() >= caret.center().y())
                return overlay;
        }
        return std::nullopt;
    }

    // Waits for the editor's text as the field application reports it, then reads it back over
    // the accessibility bus.
    QString editorText(const AXElement& editor, const QString& expected)
    {
        if (!session().waitForText(QStringLiteral("editor"), expected))
            return session().lastText(QStringLiteral("editor"));
        return editor.attribute(QStringLiteral("AXValue")).value.toString().value_or(QString());
    }

    test::TempDir home_;
    std::unique_ptr<X11Display> x_;
    QProcess program_;
    EventsX11 keys_{[] { return true; }, [] { return false; }};
};

} // namespace

TEST_F(ProgramOnTheDesktopTest, CompletesInTheEditorAndLeavesThePasswordFieldAlone)
{
    for (const QString& field : {QStringLiteral("line"), QStringLiteral("password")})
        ASSERT_TRUE(session().command(QStringLiteral("set ") + field + QStringLiteral(" \"\"")));
    // The editor holds a word and the caret after it when the program starts: its first suggestion
    // tells that it reads the field and that the model is loaded.
    ASSERT_TRUE(session().command(QStringLiteral("set editor \"Remember\"")));
    const AXElement editor = session().focus(QStringLiteral("editor"), QStringLiteral("Editor"));
    ASSERT_TRUE(editor);
    ASSERT_TRUE(session().command(QStringLiteral("select editor 8 8")));
    startProgram();
    ASSERT_TRUE(DesktopSession::waitUntil(
        [&] { return program_.state() != QProcess::Running || ghostAt(caretAt(editor, 8)).has_value(); },
        std::chrono::seconds(90)));
    ASSERT_EQ(program_.state(), QProcess::Running) << output();

    // Typed by the user: the ghost text follows to the new caret ("buy" is followed by "milk").
    TextInserter::type(keys_, QStringLiteral(" to buy "));
    ASSERT_EQ(editorText(editor, QStringLiteral("Remember to buy ")), QStringLiteral("Remember to buy "));
    const QRectF caret = caretAt(editor, 16);
    ASSERT_GT(caret.height(), 0);
    std::optional<std::pair<unsigned long, QRect>> ghost;
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return (ghost = ghostAt(caret)).has_value(); })) << output();
    // Once painted, its picture holds the words: many pixels unlike its background (before, the
    // server shows what lies beneath).
    WindowListX11 windows(X11Display::open());
    int ink = 0;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        const auto picture = windows.captureWindow(uint32_t(ghost->first), ghost->second.size());
        ink = picture ? inkOf(*picture) : 0;
        return ink > 100;
    })) << ink << " pixels of ink in " << ghost->second.width() << "x" << ghost->second.height();
    // On the screen the editor's white shows around the letters (this server runs no compositing
    // manager: a translucent window's clear pixels would show black).
    XWindowAttributes root{};
    {
        X11Display::Lock lock(*x_);
        XGetWindowAttributes(x_->raw(), x_->root(), &root);
    }
    const auto screen = windows.captureWindow(uint32_t(x_->root()), QSize(root.width, root.height));
    ASSERT_TRUE(screen);
    EXPECT_GT(qGray(screen->pixel(ghost->second.topLeft())), 200);

    // Tab types the suggestion's next word into the editor; the key itself never arrives.
    session().pressKey(kTab);
    EXPECT_EQ(editorText(editor, QStringLiteral("Remember to buy milk ")), QStringLiteral("Remember to buy milk "));

    // The next suggestion ("and eggs.") at the new caret; Escape dismisses it, and Tab then is a
    // plain Tab again.
    const QRectF next = caretAt(editor, 21);
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return ghostAt(next).has_value(); })) << output();
    session().pressKey(kEscape);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); }));
    session().pressKey(kTab);
    EXPECT_EQ(editorText(editor, QStringLiteral("Remember to buy milk \t")), QStringLiteral("Remember to buy milk \t")) << output();

    // The password field: typed into, it gets exactly the typed text, and no overlay appears. Its
    // Tab reaches it (focus moves on), and the program has answered every key before it.
    ASSERT_TRUE(session().focus(QStringLiteral("password"), QStringLiteral("Password")));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); }));
    MapWatch watch(program_.processId());
    TextInserter::type(keys_, QStringLiteral("we should ship"));
    EXPECT_TRUE(session().waitForText(QStringLiteral("password"), QStringLiteral("we should ship")));
    session().pressKey(kTab);
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        const auto focused = DesktopSession::accessibility()
                                 .application(int32_t(session().appPid()))
                                 .attribute(QStringLiteral("AXFocusedUIElement"));
        return focused.ok() && focused.value.toElement()
            && focused.value.toElement()->attribute(QStringLiteral("AXTitle")).value.toString() != QStringLiteral("Password");
    }));
    EXPECT_EQ(session().lastText(QStringLiteral("password")), QStringLiteral("we should ship"));
    EXPECT_EQ(watch.mapped(), 0);

    // What the program wrote down: the accepted word, nothing of the password field.
    ASSERT_EQ(endProgram(), 0) << output();
    const QString log = this->log();
    const QString memory = QString::fromUtf8(test::readFile(home_.file(QStringLiteral(".local/share/Moxly/memory.json"))));
    EXPECT_TRUE(log.contains(QStringLiteral("milk"))) << log.toStdString();
    EXPECT_TRUE(memory.contains(QStringLiteral("milk"))) << memory.toStdString();
    for (const QString& secret : {QStringLiteral("should"), QStringLiteral("ship"), QStringLiteral("Friday")}) {
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(memory.contains(secret)) << secret.toStdString();
    }
}
