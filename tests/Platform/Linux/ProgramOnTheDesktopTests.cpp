// The program itself on the private desktop session: `moxly`, started with a home of its own that
// holds the planted model (whose continuations are known), completes in the editors of the field
// application, a GTK 3 editor and a browser, typed into as a person types (each key held for a
// while), whether the editor had the focus before the program started or got it after: ghost text
// at the caret, a held Tab types the next word into the editor and a second one the word after,
// Escape dismisses the suggestion for good, a plain Tab reaches the application, and the password
// fields are left alone: no ghost, nothing typed into them, nothing of them logged or learned.
#include "DesktopSessionFixtures.h"
#include "PlantedModel.h"
#include "Platform/Linux/AccessibilityAtspi.h"
#include "Platform/Linux/WindowListX11.h"
#include "Platform/Linux/X11Display.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/ProgramHome.h"
#include "TestSupport/TempDir.h"
#include "TypingTargetsFixtures.h"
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

// How long a suggestion that Escape dismissed is watched for coming back.
constexpr int kDismissalWatchMs = 1500;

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

struct Run {
    const char* target;
    bool focusedBefore; // the editor had the focus before the program started
};

void PrintTo(const Run& run, std::ostream* out)
{
    *out << run.target << (run.focusedBefore ? ", focused before the program started" : ", focused after");
}

std::string nameOf(const ::testing::TestParamInfo<Run>& info)
{
    std::string name = info.param.target;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name + (info.param.focusedBefore ? "FocusedBefore" : "FocusedAfter");
}

// The targets live as long as the test program, so that each application starts once.
test::TypingTarget& targetNamed(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<test::TypingTarget>> targets;
    auto& target = targets[name];
    if (!target) {
        DesktopSession& session = *DesktopSession::current();
        target = name == "fieldapp" ? test::fieldApplication(session)
            : name == "mousepad"    ? test::gtkEditor(session)
                                    : test::browser(session);
    }
    return *target;
}

class ProgramOnTheDesktopTest : public moxly::test::DesktopSessionTest, public ::testing::WithParamInterface<Run> {
protected:
    void SetUp() override
    {
        DesktopSessionTest::SetUp();
        if (IsSkipped())
            return;
        target_ = &targetNamed(GetParam().target);
        if (const QString missing = target_->missing(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        x_ = X11Display::open();
        ASSERT_TRUE(x_);
        // Accessibility switched on, as the program's onboarding asks.
        ASSERT_TRUE(DesktopSession::accessibility().isProcessTrustedWithPrompt());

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

    // Starts the program on the session's display and buses and waits until its model is loaded.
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
        ASSERT_TRUE(DesktopSession::waitUntil(
            [&] { return program_.state() != QProcess::Running || log().contains(QStringLiteral("local model loaded")); },
            std::chrono::seconds(90)))
            << output();
        ASSERT_EQ(program_.state(), QProcess::Running) << output();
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
    static QRectF caretAt(const AXElement& editor, qint64 offset)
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

    // Waits for the ghost text at the caret after the editor's text (which must be `text`).
    bool ghostAfter(const AXElement& editor, const QString& text)
    {
        if (!DesktopSession::waitUntil([&] { return test::textOf(editor) == text; }))
            return false;
        return DesktopSession::waitUntil([&] {
            const QRectF caret = caretAt(editor, text.size());
            return caret.height() > 0 && ghostAt(caret).has_value();
        });
    }

    // The editor's text once it is `expected` (or what it is when that does not come).
    static QString textBecomes(const AXElement& editor, const QString& expected)
    {
        QString text;
        DesktopSession::waitUntil([&] { return (text = test::textOf(editor)) == expected; });
        return text;
    }

    test::TypingTarget* target_ = nullptr;
    test::TempDir home_;
    std::unique_ptr<X11Display> x_;
    QProcess program_;
};

} // namespace

TEST_P(ProgramOnTheDesktopTest, CompletesAsAPersonTypesAndLeavesThePasswordFieldAlone)
{
    // The editor holds a word and the caret after it; its first suggestion tells that the
    // program reads the field.
    AXElement editor;
    if (GetParam().focusedBefore) {
        editor = target_->openEditor();
        ASSERT_TRUE(editor);
        session().typeLikeAPerson(QStringLiteral("Remember"));
        startProgram();
    } else {
        startProgram();
        editor = target_->openEditor();
        ASSERT_TRUE(editor);
        session().typeLikeAPerson(QStringLiteral("Remember"));
    }
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember"))) << test::textOf(editor).toStdString() << output();

    // Typed on: the ghost text follows to the new caret ("buy" is followed by "milk and eggs.").
    session().typeLikeAPerson(QStringLiteral(" to buy "));
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy "))) << test::textOf(editor).toStdString() << output();
    const auto ghost = ghostAt(caretAt(editor, 16));
    ASSERT_TRUE(ghost);
    // Once painted, its picture holds the words: many pixels unlike its background (before, the
    // server shows what lies beneath).
    WindowListX11 windows(X11Display::open());
    int ink = 0;
    EXPECT_TRUE(DesktopSession::waitUntil([&] {
        const auto picture = windows.captureWindow(uint32_t(ghost->first), ghost->second.size());
        ink = picture ? inkOf(*picture) : 0;
        return ink > 100;
    })) << ink << " pixels of ink in " << ghost->second.width() << "x" << ghost->second.height();
    if (std::string(GetParam().target) == "fieldapp") {
        // On the screen the editor's white shows around the letters (this server runs no
        // compositing manager: a translucent window's clear pixels would show black).
        XWindowAttributes root{};
        {
            X11Display::Lock lock(*x_);
            XGetWindowAttributes(x_->raw(), x_->root(), &root);
        }
        const auto screen = windows.captureWindow(uint32_t(x_->root()), QSize(root.width, root.height));
        ASSERT_TRUE(screen);
        EXPECT_GT(qGray(screen->pixel(ghost->second.topLeft())), 200);
    }

    // A held Tab types the suggestion's next word into the editor, a second one the word after;
    // the key itself never arrives.
    session().holdKey(kTab, 90);
    EXPECT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk ")), QStringLiteral("Remember to buy milk ")) << output();
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy milk "))) << output();
    session().holdKey(kTab, 140);
    EXPECT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk and ")), QStringLiteral("Remember to buy milk and "))
        << output();
    ASSERT_TRUE(ghostAfter(editor, QStringLiteral("Remember to buy milk and "))) << output();

    // Escape dismisses the suggestion, and it stays away (the key's grab makes the application
    // report its focus lost and found again, which is no reason to show it again).
    session().holdKey(kEscape, 70);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); }));
    MapWatch dismissed(program_.processId());
    DesktopSession::spinFor(kDismissalWatchMs);
    EXPECT_EQ(dismissed.mapped(), 0) << output();

    // With nothing pending, a plain Tab reaches the application: a tab in the text, or the focus
    // moving on.
    session().holdKey(kTab, 60);
    if (target_->tabTypesTab()) {
        EXPECT_EQ(textBecomes(editor, QStringLiteral("Remember to buy milk and \t")), QStringLiteral("Remember to buy milk and \t"))
            << output();
    } else {
        EXPECT_TRUE(DesktopSession::waitUntil([&] {
            const AXElement focused = session().focusedElement(target_->pid());
            return focused && !(focused == editor);
        })) << output();
        EXPECT_EQ(test::textOf(editor), QStringLiteral("Remember to buy milk and "));
    }

    // The password field: typed into, no overlay appears and nothing of it is kept.
    if (const AXElement password = target_->openPassword()) {
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return overlaysOf(*x_, program_.processId()).empty(); }));
        MapWatch watch(program_.processId());
        session().typeLikeAPerson(QStringLiteral("we should ship"));
        // (Only the field application tells what its password field holds: the bus never does.)
        if (std::string(GetParam().target) == "fieldapp")
            EXPECT_TRUE(session().waitForText(QStringLiteral("password"), QStringLiteral("we should ship")));
        session().holdKey(kTab, 60);
        EXPECT_TRUE(DesktopSession::waitUntil([&] {
            const AXElement focused = session().focusedElement(target_->pid());
            return focused && !(focused == password);
        }));
        EXPECT_EQ(watch.mapped(), 0);
    }

    // What the program wrote down: the accepted words, nothing of the password field.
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

INSTANTIATE_TEST_SUITE_P(Applications, ProgramOnTheDesktopTest,
                         ::testing::Values(Run{"fieldapp", true}, Run{"fieldapp", false}, Run{"mousepad", true},
                                           Run{"mousepad", false}, Run{"firefox", true}, Run{"firefox", false}),
                         nameOf);
