// Following the frontmost application: attaching, the accessibility switches, notifications,
// re-observation, the caches' lifetime across application switches, and the asynchronous snapshot.
#include "AXTextSourceFixture.h"
#include "TestSupport/TempDir.h"
#include <QDir>
#include <atomic>
#include <thread>

using namespace moxly;
using namespace moxly::test;

namespace {

const QString kManual = QStringLiteral("AXManualAccessibility");
const QString kEnhanced = QStringLiteral("AXEnhancedUserInterface");

// A bundle identifier no other test uses: the Electron answers are remembered for the process.
QString uniqueBundleID(const char* stem)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("test.%1.%2").arg(QLatin1String(stem)).arg(++counter);
}

// A bundle folder that holds the framework.
QString makeBundle(const TempDir& dir, const QString& name, const QString& framework)
{
    const QString bundle = dir.file(name + QStringLiteral(".app"));
    QDir().mkpath(bundle + QStringLiteral("/Contents/Frameworks/") + framework);
    return bundle;
}

} // namespace

TEST_F(AXTextSourceTest, AttachingToEachKindOfApplication)
{
    struct Case {
        const char* name;
        // Makes the application to activate (nothing: an activation without an application).
        std::function<SimApp*(SimDesktop&, const TempDir&)> make;
        bool attached;     // an application element with its time-out, and "AXManualAccessibility"
        bool enhanced;     // "AXEnhancedUserInterface"
        bool observed;     // typing reaches onChange
        bool frontIsNamed; // frontApp() names the application
    };
    const std::vector<Case> cases = {
        {"no application", [](auto&, auto&) -> SimApp* { return nullptr; }, false, false, false, false},
        {"this program", [](SimDesktop& d, auto&) { return &d.addOwnApp(); }, false, false, false, true},
        {"untrusted",
         [](SimDesktop& d, auto&) {
             d.setTrusted(false);
             return &d.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
         },
         false, false, false, true},
        {"Chrome",
         [](SimDesktop& d, auto&) { return &d.addApp(QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome")); },
         true, true, true, true},
        {"Safari",
         [](SimDesktop& d, auto&) { return &d.addApp(QStringLiteral("Safari"), QStringLiteral("com.apple.Safari")); },
         true, false, true, true},
        {"Electron",
         [](SimDesktop& d, const TempDir& dir) {
             return &d.addApp(QStringLiteral("Chat"), uniqueBundleID("electron"))
                         .setBundlePath(makeBundle(dir, QStringLiteral("Chat"), QStringLiteral("Electron Framework.framework")));
         },
         true, true, true, true},
        {"Chromium Embedded Framework",
         [](SimDesktop& d, const TempDir& dir) {
             return &d.addApp(QStringLiteral("Games"), uniqueBundleID("cef"))
                         .setBundlePath(makeBundle(dir, QStringLiteral("Games"),
                                                   QStringLiteral("Chromium Embedded Framework.framework")));
         },
         true, true, true, true},
        {"plain bundle",
         [](SimDesktop& d, const TempDir& dir) {
             return &d.addApp(QStringLiteral("Editor"), uniqueBundleID("plain"))
                         .setBundlePath(makeBundle(dir, QStringLiteral("Editor"), QStringLiteral("Other.framework")));
         },
         true, false, true, true},
        {"no bundle identifier, Electron inside",
         [](SimDesktop& d, const TempDir& dir) {
             return &d.addApp(QStringLiteral("Tool"))
                         .setBundlePath(makeBundle(dir, QStringLiteral("Tool"), QStringLiteral("Electron Framework.framework")));
         },
         true, false, true, true},
        {"observer refused",
         [](SimDesktop& d, auto&) {
             return &d.addApp(QStringLiteral("Pages"), QStringLiteral("com.apple.iWork.Pages")).refuseObserver();
         },
         true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        sim.setTrusted(true);
        start();
        SimApp* target = c.make(sim, dir);
        SimElement* typed = nullptr;
        if (target) {
            typed = &target->addWindow(QStringLiteral("Untitled")).addTextArea(QStringLiteral("hi"), QRectF(10, 10, 300, 100));
            typed->select(2);
            sim.focus(*typed); // activates the application
        } else {
            sim.announceActivationWithoutApp();
        }
        // The activation re-attached, which the owner hears as a focus change.
        ASSERT_FALSE(changes.empty());
        EXPECT_TRUE(changes.front());

        const auto front = source->frontApp();
        EXPECT_EQ(front.has_value(), c.frontIsNamed);
        if (front && target) {
            EXPECT_EQ(front->pid, target->pid());
        }
        if (target) {
            SimElement& appElement = target->element();
            EXPECT_EQ(appElement.messagingTimeoutSet(), c.attached ? std::optional<double>(0.25) : std::nullopt);
            EXPECT_EQ(appElement.value(kManual), c.attached ? AXValue(true) : AXValue());
            EXPECT_EQ(appElement.value(kEnhanced), c.enhanced ? AXValue(true) : AXValue());

            changes.clear();
            sim.userTypes(QStringLiteral("!"));
            EXPECT_EQ(changes, c.observed ? std::vector<bool>({false, false}) : std::vector<bool>());
            // Snapshots ask for the focused element themselves, observer or not.
            EXPECT_EQ(source->snapshot().has_value(), c.attached);
        } else {
            EXPECT_FALSE(source->snapshot());
        }
    }
}

TEST_F(AXTextSourceTest, StartSetsTheProcessTimeOutAndAttachesToTheFrontApplication)
{
    type(field, QStringLiteral("hello"), 5);
    start();
    EXPECT_EQ(source->frontApp()->pid, app.pid());
    EXPECT_EQ(app.element().messagingTimeoutSet(), 0.25);

    // The field has no time-out of its own: a call it does not answer waits the process default,
    // which start() set on the system-wide element.
    field.timeOut(QStringLiteral("AXAttributedStringForRange"));
    const int64_t before = clock.now();
    ASSERT_TRUE(source->snapshot());
    EXPECT_EQ(clock.now() - before, 250);
}

TEST_F(AXTextSourceTest, FocusAndWindowChangesMoveTheFieldNotifications)
{
    SimElement& second = window.addTextField(QStringLiteral("subject"), QRectF(120, 460, 300, 24));
    SimElement& otherWindow = app.addWindow(QStringLiteral("Recipes"));
    SimElement& third = otherWindow.addTextArea(QStringLiteral("flour"), QRectF(120, 140, 600, 300));
    start();

    sim.focus(second);
    EXPECT_EQ(changes, std::vector<bool>({true}));
    changes.clear();
    field.setText(QStringLiteral("no longer observed"));
    EXPECT_TRUE(changes.empty());
    second.select(3);
    EXPECT_EQ(changes, std::vector<bool>({false}));
    changes.clear();
    sim.userTypes(QStringLiteral("ab"));
    EXPECT_EQ(changes, std::vector<bool>(4, false)); // a value and a selection change per key

    changes.clear();
    sim.focus(third); // focus, focused-window and main-window notifications
    EXPECT_EQ(changes, std::vector<bool>(3, true));
    changes.clear();
    second.setText(QStringLiteral("x"));
    third.setText(QStringLiteral("y"));
    EXPECT_EQ(changes, std::vector<bool>({false}));
}

TEST_F(AXTextSourceTest, SnapshotsThatFindFocusMovedSilentlyScheduleOneReobservation)
{
    SimElement& second = window.addTextArea(QStringLiteral("second"), QRectF(120, 460, 300, 100));
    start();

    // Focus moves, but its notifications are held back.
    focusSilently(second);

    const auto a = source->snapshot();
    const auto b = source->snapshot();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->fieldKey, TextContext::axFieldKey(app.pid(), second.ax()));
    EXPECT_EQ(clock.pendingCount(), 1);

    clock.runUntilIdle();
    changes.clear();
    second.setText(QStringLiteral("typed"));
    EXPECT_EQ(changes, std::vector<bool>({false}));
    ASSERT_TRUE(source->snapshot());
    EXPECT_EQ(clock.pendingCount(), 0); // the observed element is the focused one again
}

TEST_F(AXTextSourceTest, SwitchingApplicationsEmptiesTheFieldCaches)
{
    SimApp& safari = sim.addApp(QStringLiteral("Safari"), QStringLiteral("com.apple.Safari"));
    SimElement& page = safari.addWindow(QStringLiteral("Docs")).addChild(QStringLiteral("AXWebArea"));
    page.set(QStringLiteral("AXURL"), QStringLiteral("https://docs.example.org/a"));
    SimElement& input = page.addTextArea(QStringLiteral("abc"), QRectF(120, 140, 600, 300));
    input.select(3).fail(QStringLiteral("AXBoundsForRange")).enableTextMarkers();
    SimApp& mail = sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    mail.addWindow(QStringLiteral("Inbox"));
    sim.focus(input);
    start();

    const QStringList cachedQuestions = {QStringLiteral("AXPlaceholderValue"), QStringLiteral("AXAttributedStringForRange"),
                                         QStringLiteral("AXBoundsForRange")};
    auto askedAgain = [&] {
        input.clearCalls();
        page.clearCalls();
        EXPECT_TRUE(source->snapshot());
        QStringList out;
        for (const QString& q : cachedQuestions) {
            if (!asked(input, q).isEmpty())
                out << q;
        }
        if (page.calls().contains(QStringLiteral("AXURL")))
            out << QStringLiteral("AXURL");
        return out;
    };
    ASSERT_EQ(askedAgain().size(), 4);
    EXPECT_EQ(askedAgain(), QStringList()); // everything served from the caches

    sim.activate(mail);
    sim.activate(safari);
    EXPECT_EQ(askedAgain(), cachedQuestions + QStringList{QStringLiteral("AXURL")});
}

TEST_F(AXTextSourceTest, ElectronAnswersOutliveTheApplication)
{
    TempDir dir;
    const QString id = uniqueBundleID("electron-replaced");
    const QString bundle = makeBundle(dir, QStringLiteral("Chat"), QStringLiteral("Electron Framework.framework"));
    SimApp& first = sim.addApp(QStringLiteral("Chat"), id).setBundlePath(bundle);
    start();
    sim.activate(first);
    EXPECT_EQ(first.element().value(kEnhanced), AXValue(true));

    // The application is replaced by a build without Electron under the same identifier.
    ASSERT_TRUE(QDir(bundle).removeRecursively());
    SimApp& second = sim.addApp(QStringLiteral("Chat"), id).setBundlePath(bundle);
    sim.activate(app);
    sim.activate(second);
    EXPECT_EQ(second.element().value(kEnhanced), AXValue(true));
    EXPECT_TRUE(AXTextSource::isElectron(second.info()));
}

TEST_F(AXTextSourceTest, AsynchronousSnapshotsAnswerOnTheMainThread)
{
    type(field, QStringLiteral("hello"), 5);
    start();
    std::optional<TextContext> got;
    std::thread::id answeredOn;
    bool answered = false;
    source->snapshotAsync([&](std::optional<TextContext> ctx) {
        got = std::move(ctx);
        answeredOn = std::this_thread::get_id();
        answered = true;
    });
    ASSERT_TRUE(clock.waitFor([&] { return answered; }));
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    ASSERT_TRUE(got);
    EXPECT_EQ(got->textBefore, "hello");
    EXPECT_EQ(source->queue().name(), "moxly.ax");
}

TEST_F(AXTextSourceTest, ADestroyedSourceIgnoresLateCallbacks)
{
    SimElement& second = window.addTextArea(QStringLiteral("second"), QRectF(120, 460, 300, 100));
    start();
    focusSilently(second);
    ASSERT_TRUE(source->snapshot()); // leaves a re-observation pending on the main clock
    ASSERT_EQ(clock.pendingCount(), 1);

    source.reset();
    held.runUntilIdle();  // the held focus notifications
    clock.runUntilIdle(); // the re-observation
    sim.activate(app);
    second.setText(QStringLiteral("typed"));
    EXPECT_TRUE(changes.empty());
}

TEST_F(AXTextSourceTest, SnapshotsOnTheQueueAndTheMainThreadAtOnce)
{
    SimElement& second = window.addTextField(QStringLiteral("subject"), QRectF(120, 460, 300, 24));
    second.select(7);
    type(field, QStringLiteral("hello"), 5);
    start();
    constexpr int rounds = 40;
    int answered = 0;
    int read = 0;
    for (int i = 0; i < rounds; ++i) {
        source->snapshotAsync([&](std::optional<TextContext> ctx) {
            ++answered;
            read += ctx.has_value();
        });
        sim.focus(i % 2 ? field : second);
        EXPECT_TRUE(source->snapshot());
        clock.advance(100); // the caches expire now and then while the queue reads
    }
    ASSERT_TRUE(clock.waitFor([&] { return answered == rounds; }));
    EXPECT_EQ(read, rounds);
}
