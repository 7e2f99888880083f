// Window text, its cache and its race against the 90 ms wait, the walk's limits, and the clipboard,
// on the simulated desktop with walks run by the test on its own thread (where Accessibility
// time-outs move the virtual clock).
#include "ContextFixtures.h"
#include "Core/Field/AX.h"
#include "Core/Field/ContextGatherer.h"
#include "Core/Field/ScreenContext.h"
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::ContextDesk;
using moxly::test::ManualExecutor;

namespace {

const QRectF kWindow(100, 100, 800, 700);
const QRectF kReply(120, 600, 700, 80); // top 600, left 120, right 820

struct GatherDesk : ContextDesk {
    ManualExecutor captures;
    ManualExecutor walks;
    ScreenContext screen{{&sim, &settings, &clock, captures.executor()}};
    ContextGatherer gatherer{{&sim, &settings, &clock, &screen, walks.executor()}};
    SimApp& app = sim.addApp(QStringLiteral("Chat"), QStringLiteral("com.example.chat"));
    SimElement& window = app.addWindow(QStringLiteral("Thread"), kWindow);
    SimElement& field = window.addTextArea(QStringLiteral("My reply so far"), kReply);
    TextContext context = contextOf(field);

    QString collect() { return ContextGatherer::collect(sim.accessibility(), clock, app.pid(), field.ax()); }
    // The answers of one windowTextAsync, as they arrive on the main scheduler.
    std::shared_ptr<QList<std::optional<QString>>> ask(const TextContext& c)
    {
        auto answers = std::make_shared<QList<std::optional<QString>>>();
        gatherer.windowTextAsync(c, [answers](std::optional<QString> text) { answers->append(std::move(text)); });
        return answers;
    }
    std::shared_ptr<QList<std::optional<QString>>> ask() { return ask(context); }
    // A recognised line on screen, captured for the window.
    void screenShows(const QString& text)
    {
        TextObservation o;
        o.topCandidate = text;
        o.confidence = 0.9;
        o.boundingBox = QRectF(0.1, 0.9, 0.5, 0.03);
        window.setRecognizedText({o});
        screen.refresh(context);
        captures.runAll();
    }
};

using Answers = QList<std::optional<QString>>;

} // namespace

TEST(ContextGatherer, ThreadAboveAReplyFieldGivesTheNearestMessagesOldestFirst)
{
    GatherDesk d;
    const QString m1(500, QLatin1Char('1')), m2(500, QLatin1Char('2')), m3(500, QLatin1Char('3')), m4(500, QLatin1Char('4'));
    d.window.addStaticText(m1, QRectF(120, 150, 700, 40));
    d.window.addStaticText(m2, QRectF(120, 250, 700, 40));
    d.window.addStaticText(m4, QRectF(120, 450, 700, 40)); // nearest, though not last in the tree
    d.window.addStaticText(m3, QRectF(120, 350, 700, 40));
    d.window.addStaticText(QStringLiteral("Sidebar"), QRectF(10, 560, 86, 20)); // ends 24 left of the field
    d.window.addStaticText(QStringLiteral("Send"), QRectF(844, 560, 40, 20));   // starts 24 right of it
    d.window.addStaticText(QStringLiteral("Reaching 7 in"), QRectF(120, 587, 300, 20));
    d.window.addStaticText(QStringLiteral("Reaching 6 in"), QRectF(120, 586, 300, 20));

    // 1400 characters: the 13 of the nearest label, then three messages, the last one overshooting.
    EXPECT_EQ(d.collect(), QStringList({m2, m3, m4, QStringLiteral("Reaching 6 in")}).join(QLatin1Char('\n')));
}

TEST(ContextGatherer, WalkReadsTextRolesOnceAndSkipsWhatIsNotContext)
{
    struct Case {
        const char* name;
        std::function<void(GatherDesk&)> build;
        const char* expected;
    };
    const Case cases[] = {
        {"only the field's own text", [](GatherDesk&) {}, ""},
        {"the same trimmed text twice gives one block",
         [](GatherDesk& d) {
             d.window.addStaticText(QStringLiteral("Hello there"));
             d.window.addChild(QStringLiteral("AXGroup")).addStaticText(QStringLiteral("  Hello there\n"));
         },
         "Hello there"},
        {"one letter is dropped, two remain",
         [](GatherDesk& d) {
             d.window.addStaticText(QStringLiteral("  a  "));
             d.window.addStaticText(QStringLiteral(" ab "));
         },
         "ab"},
        {"value, then title, then description; an empty value ends the search",
         [](GatherDesk& d) {
             d.window.addChild(QStringLiteral("AXHeading")).set(QStringLiteral("AXTitle"), "Title").set(QStringLiteral("AXDescription"), "Desc");
             d.window.addChild(QStringLiteral("AXLink")).set(QStringLiteral("AXDescription"), "Link text");
             d.window.addChild(QStringLiteral("AXLink")).set(QStringLiteral("AXValue"), "").set(QStringLiteral("AXTitle"), "Hidden");
             d.window.addChild(QStringLiteral("AXButton")).set(QStringLiteral("AXTitle"), "Not a text role");
         },
         "Title\nLink text"},
        {"other fields are read",
         [](GatherDesk& d) {
             d.window.addTextField(QStringLiteral("Subject line"));
             d.window.addTextArea(QStringLiteral("Other notes"));
         },
         "Subject line\nOther notes"},
        {"static texts, menu bars, toolbars, scroll bars and images are not opened",
         [](GatherDesk& d) {
             d.window.addStaticText(QStringLiteral("Outer")).addStaticText(QStringLiteral("Inner"));
             for (const char* role : {"AXMenuBar", "AXToolbar", "AXScrollBar", "AXImage"})
                 d.window.addChild(QString::fromLatin1(role)).addStaticText(QStringLiteral("inside ") + QString::fromLatin1(role));
             d.window.addChild(QStringLiteral("AXGroup")).addStaticText(QStringLiteral("In a group"));
         },
         "Outer\nIn a group"},
        {"visible children before all children",
         [](GatherDesk& d) {
             SimElement& list = d.window.addChild(QStringLiteral("AXList"));
             SimElement& shown = list.addStaticText(QStringLiteral("Shown row"));
             list.addStaticText(QStringLiteral("Scrolled away"));
             list.set(QStringLiteral("AXVisibleChildren"), QList<AXElement>{shown.ax()});
         },
         "Shown row"},
        {"the first 300 children of one element",
         [](GatherDesk& d) {
             SimElement& list = d.window.addChild(QStringLiteral("AXList"));
             for (int i = 0; i < 301; ++i)
                 list.addStaticText(QStringLiteral("r%1").arg(i));
         },
         nullptr},
        {"a secure field is neither read nor opened, whatever it reports",
         [](GatherDesk& d) {
             d.window.addChild(QStringLiteral("AXSecureTextField"))
                 .set(QStringLiteral("AXValue"), "hunter2")
                 .addStaticText(QStringLiteral("secret child"));
             d.window.addTextField(QStringLiteral("pass word"))
                 .set(QStringLiteral("AXSubrole"), "AXSecureTextField")
                 .addStaticText(QStringLiteral("another secret"));
             d.window.addTextArea(QStringLiteral("pass phrase"))
                 .set(QStringLiteral("AXSubrole"), "AXSecureTextField");
             d.window.addStaticText(QStringLiteral("Password"))
                 .set(QStringLiteral("AXSubrole"), "AXSecureTextField"); // only fields carry the subrole
         },
         "Password"},
        {"without the focused element's window, the application's focused window",
         [](GatherDesk& d) {
             d.field.fail(QStringLiteral("AXWindow"));
             d.window.addStaticText(QStringLiteral("Found anyway"));
         },
         "Found anyway"},
        {"no window at all",
         [](GatherDesk& d) {
             d.field.fail(QStringLiteral("AXWindow"));
             d.app.element().fail(QStringLiteral("AXFocusedWindow"));
             d.window.addStaticText(QStringLiteral("Unreachable"));
         },
         ""},
    };
    for (const Case& c : cases) {
        GatherDesk d;
        c.build(d);
        const QString text = d.collect();
        if (c.expected) {
            EXPECT_EQ(text, QString::fromUtf8(c.expected)) << c.name;
        } else {
            EXPECT_TRUE(text.endsWith(QStringLiteral("\nr299"))) << c.name;
            EXPECT_FALSE(text.contains(QStringLiteral("r300"))) << c.name;
        }
        EXPECT_EQ(d.app.element().messagingTimeoutSet(), 0.05) << c.name;
    }
}

TEST(ContextGatherer, WalkStopsAtItsLimits)
{
    {
        SCOPED_TRACE("an element deeper than 40 is read but not opened");
        GatherDesk d;
        SimElement* parent = &d.window;
        for (int depth = 1; depth <= 39; ++depth)
            parent = &parent->addChild(QStringLiteral("AXGroup"));
        parent->addChild(QStringLiteral("AXLink")).set(QStringLiteral("AXTitle"), "link at 40").addStaticText(QStringLiteral("text at 41"));
        parent = &parent->addChild(QStringLiteral("AXGroup")); // depth 40
        parent->addChild(QStringLiteral("AXLink")).set(QStringLiteral("AXTitle"), "link at 41").addStaticText(QStringLiteral("text at 42"));
        EXPECT_EQ(d.collect(), QStringLiteral("link at 40\ntext at 41\nlink at 41"));
    }
    {
        SCOPED_TRACE("600 blocks: the walk stops at 400");
        GatherDesk d;
        for (int g = 0; g < 2; ++g) {
            SimElement& group = d.window.addChild(QStringLiteral("AXGroup"));
            for (int i = 0; i < 300; ++i)
                group.addStaticText(QStringLiteral("b%1").arg(g * 300 + i));
        }
        const QString text = d.collect();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\nb399"))) << text.right(40).toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("b400")));
    }
    {
        SCOPED_TRACE("2500 elements visited");
        GatherDesk d;
        // Visits: the window, the field (its first child), then per group the group and its 300
        // children; the ninth group's child k is visit 2412 + k.
        for (int g = 0; g < 9; ++g) {
            SimElement& group = d.window.addChild(QStringLiteral("AXGroup"));
            for (int k = 0; k < 300; ++k) {
                if (g == 8 && k == 0)
                    group.addStaticText(QStringLiteral("first"));
                else if (g == 8 && k == 88)
                    group.addStaticText(QStringLiteral("visit 2500"));
                else if (g == 8 && k == 89)
                    group.addStaticText(QStringLiteral("visit 2501"));
                else
                    group.addChild(QStringLiteral("AXGroup"));
            }
        }
        EXPECT_EQ(d.collect(), QStringLiteral("first\nvisit 2500"));
    }
    {
        SCOPED_TRACE("0.3 s from the start");
        GatherDesk d;
        AX::systemWide(d.sim.accessibility()).setMessagingTimeout(0.1);
        d.window.addStaticText(QStringLiteral("t1"));
        for (int i = 0; i < 3; ++i)
            d.window.addChild(QStringLiteral("AXGroup")).timeOut(QStringLiteral("AXRole"));
        d.window.addStaticText(QStringLiteral("t2 at 0.3 s"));
        d.window.addChild(QStringLiteral("AXGroup")).timeOut(QStringLiteral("AXRole"));
        d.window.addStaticText(QStringLiteral("t3 after"));
        const int64_t start = d.clock.now();
        EXPECT_EQ(d.collect(), QStringLiteral("t1\nt2 at 0.3 s"));
        EXPECT_EQ(d.clock.now() - start, 400);
    }
}

TEST(ContextGatherer, WindowTextIsCachedPerWindowAndFieldFor5Seconds)
{
    GatherDesk d;
    EXPECT_EQ(d.gatherer.windowText(d.context), std::nullopt);
    EXPECT_EQ(d.walks.pending(), 1);
    d.walks.runAll();
    EXPECT_EQ(d.gatherer.windowText(d.context), std::nullopt) << "an empty walk is served as nothing";
    EXPECT_EQ(d.walks.pending(), 0) << "and keeps walks off for 5 s";

    d.window.addStaticText(QStringLiteral("New message"));
    d.clock.advance(4999);
    EXPECT_EQ(d.gatherer.windowText(d.context), std::nullopt);
    EXPECT_EQ(d.walks.pending(), 0);
    d.clock.advance(1);
    EXPECT_EQ(d.gatherer.windowText(d.context), std::nullopt);
    EXPECT_EQ(d.gatherer.windowText(d.context), std::nullopt);
    EXPECT_EQ(d.walks.pending(), 2) << "each stale request walks";
    d.walks.runAll();
    EXPECT_EQ(d.gatherer.windowText(d.context), QStringLiteral("New message"));

    d.window.addStaticText(QStringLiteral("Newer message"));
    d.clock.advance(6000);
    EXPECT_EQ(d.gatherer.windowText(d.context), QStringLiteral("New message")) << "the old text while the walk runs";
    d.walks.runAll();
    EXPECT_EQ(d.gatherer.windowText(d.context), QStringLiteral("New message\nNewer message"));

    // Another field of the window has an entry of its own; clearing forgets every entry.
    const TextContext other = d.contextOf(d.window.addTextField(QString(), QRectF(120, 700, 300, 20)));
    EXPECT_EQ(d.gatherer.windowText(other), std::nullopt);
    d.walks.runAll();
    d.gatherer.clearCache();
    EXPECT_EQ(d.gatherer.windowText(d.context), std::nullopt);
    EXPECT_EQ(d.walks.pending(), 1);

    EXPECT_EQ(ContextGatherer::cacheKey(d.context), QStringLiteral("%1|Thread|%2").arg(d.app.pid()).arg(d.context.fieldKey));
    TextContext untitled = d.context;
    untitled.windowTitle.reset();
    EXPECT_EQ(ContextGatherer::cacheKey(untitled), QStringLiteral("%1||%2").arg(d.app.pid()).arg(d.context.fieldKey));
}

TEST(ContextGatherer, AsyncAnswerIsTheWalkWhenItEndsWithin90Ms)
{
    GatherDesk d;
    const QString message(320, QLatin1Char('m'));
    d.window.addStaticText(message);
    auto answers = d.ask();
    d.walks.runAll();
    EXPECT_TRUE(answers->isEmpty()) << "answers arrive on the main scheduler";
    d.clock.runUntilIdle();
    EXPECT_EQ(*answers, Answers{message});
    d.clock.advance(1000);
    EXPECT_EQ(*answers, Answers{message}) << "the timer's answer is dropped";
}

TEST(ContextGatherer, AsyncAnswerIsTheOlderTextAfter90MsAndTheWalkStillStores)
{
    GatherDesk d;
    const QString before(320, QLatin1Char('a')), after(320, QLatin1Char('b'));
    SimElement& message = d.window.addStaticText(before);
    d.gatherer.windowText(d.context);
    d.walks.runAll();
    message.set(QStringLiteral("AXValue"), after);
    d.clock.advance(5000);

    auto answers = d.ask();
    d.clock.advance(89);
    EXPECT_TRUE(answers->isEmpty());
    d.clock.advance(1);
    EXPECT_EQ(*answers, Answers{before});
    d.walks.runAll();
    d.clock.advance(1000);
    EXPECT_EQ(*answers, Answers{before});
    EXPECT_EQ(d.gatherer.windowText(d.context), after);
    EXPECT_EQ(d.walks.pending(), 0);

    // A walk that outlasts the wait on its own (slow answers move the clock) loses the race too.
    d.gatherer.clearCache();
    AX::systemWide(d.sim.accessibility()).setMessagingTimeout(0.1);
    d.window.addChild(QStringLiteral("AXGroup")).timeOut(QStringLiteral("AXRole"));
    auto late = d.ask();
    d.walks.runAll();
    d.clock.runUntilIdle();
    EXPECT_EQ(*late, Answers{std::nullopt}) << "no older text: nothing";
    EXPECT_EQ(d.gatherer.windowText(d.context), after);
}

TEST(ContextGatherer, ShortWindowTextGetsTheScreenTextInFront)
{
    struct Case {
        const char* name;
        int axLength; // 0: no window text
        bool screen;
        bool windowContext;
        bool element;
        std::function<std::optional<QString>(const QString& ax, const QString& screen)> expected;
    };
    const Case cases[] = {
        {"300 characters: alone", 300, true, true, true, [](const QString& ax, const QString&) { return ax; }},
        {"299 characters: after the screen text", 299, true, true, true,
         [](const QString& ax, const QString& s) { return s + QLatin1Char('\n') + ax; }},
        {"no screen text", 299, false, true, true, [](const QString& ax, const QString&) { return ax; }},
        {"no window text", 0, true, true, true, [](const QString&, const QString& s) { return s; }},
        {"neither", 0, false, true, true, [](const QString&, const QString&) { return std::nullopt; }},
        {"window context off: the screen text alone", 300, true, false, true,
         [](const QString&, const QString& s) { return s; }},
        {"practice window (no element): the screen text alone", 300, true, true, false,
         [](const QString&, const QString& s) { return s; }},
    };
    for (const Case& c : cases) {
        GatherDesk d;
        const QString ax(c.axLength, QLatin1Char('w'));
        const QString seen = QStringLiteral("Seen on screen");
        if (c.axLength)
            d.window.addStaticText(ax, QRectF(120, 500, 700, 40));
        if (c.screen)
            d.screenShows(seen);
        d.settings.setUseWindowContext(c.windowContext);
        TextContext context = d.context;
        if (!c.element)
            context.element.reset();
        auto answers = d.ask(context);
        d.walks.runAll();
        d.clock.runUntilIdle();
        EXPECT_EQ(*answers, Answers{c.expected(ax, seen)}) << c.name;
        EXPECT_EQ(d.gatherer.windowText(context), c.windowContext && c.element && c.axLength ? std::optional(ax) : std::nullopt)
            << c.name;
    }
}

TEST(ContextGatherer, ClipboardOffersRecentCopiesMadeAfterTheFirstRequest)
{
    GatherDesk d;
    SimPasteboard& pasteboard = d.sim.pasteboard();
    pasteboard.copy(QStringLiteral("copied while off"));
    EXPECT_EQ(d.gatherer.clipboardText(), std::nullopt) << "off by default";
    d.settings.setUseClipboard(true);
    EXPECT_EQ(d.gatherer.clipboardText(), std::nullopt) << "the first request only fixes the baseline";

    pasteboard.copy(QStringLiteral("  Hello world\n"));
    d.clock.advance(100000); // noticed only now
    EXPECT_EQ(d.gatherer.clipboardText(), QStringLiteral("Hello world"));
    d.clock.advance(599999);
    EXPECT_EQ(d.gatherer.clipboardText(), QStringLiteral("Hello world"));
    d.clock.advance(1);
    EXPECT_EQ(d.gatherer.clipboardText(), std::nullopt) << "600 s after it was noticed";

    const QString longText = QString(1000, QLatin1Char('x'));
    pasteboard.copy(longText);
    EXPECT_EQ(d.gatherer.clipboardText(), longText.left(800));

    struct Case {
        const char* name;
        std::function<void()> copy;
    };
    const Case hidden[] = {
        {"one character", [&] { pasteboard.copy(QStringLiteral(" x ")); }},
        {"concealed", [&] { pasteboard.copy(QStringLiteral("s3cret-pass"), {Pasteboard::ConcealedType}); }},
        {"transient", [&] { pasteboard.copy(QStringLiteral("one-time code"), {Pasteboard::TransientType}); }},
        {"no text", [&] { pasteboard.copyWithoutText({QStringLiteral("public.png")}); }},
    };
    for (const Case& c : hidden) {
        pasteboard.copy(QStringLiteral("Previous copy"));
        ASSERT_EQ(d.gatherer.clipboardText(), QStringLiteral("Previous copy"));
        c.copy();
        EXPECT_EQ(d.gatherer.clipboardText(), std::nullopt) << c.name << " hides the previous copy";
        EXPECT_EQ(d.gatherer.clipboardText(), std::nullopt) << c.name;
    }
}

TEST(ContextGatherer, DefaultWalkQueueAnswersOnTheMainScheduler)
{
    ContextDesk d;
    ManualExecutor captures;
    ScreenContext screen({&d.sim, &d.settings, &d.clock, captures.executor()});
    ContextGatherer gatherer({&d.sim, &d.settings, &d.clock, &screen, {}});
    SimElement& window = d.sim.addApp(QStringLiteral("Chat")).addWindow(QStringLiteral("Thread"), kWindow);
    const QString message(320, QLatin1Char('m'));
    window.addStaticText(message);
    const TextContext context = d.contextOf(window.addTextArea(QString(), kReply));
    EXPECT_EQ(gatherer.windowText(context), std::nullopt);
    EXPECT_TRUE(d.clock.waitFor([&] { return gatherer.windowText(context).has_value(); }, 20000));
    EXPECT_EQ(gatherer.windowText(context), message);
}
