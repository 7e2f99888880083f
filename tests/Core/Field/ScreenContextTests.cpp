// The screen text context on the simulated desktop: cache ages, captures in flight, eviction, the
// window chosen, the lines kept and their order, and the debug line of every capture.
#include "ContextFixtures.h"
#include "Core/Field/ScreenContext.h"
#include <gtest/gtest.h>

using namespace moxly;
using moxly::test::ContextDesk;
using moxly::test::ManualExecutor;

namespace {

// Sizes in powers of two keep the normalised boxes exact.
const QRectF kWindow(128, 64, 1024, 512);
const QRectF kField(256, 320, 512, 96); // top 320, bottom 416, left 256, right 768

// A recognised line at a place on screen (top-left coordinates) inside the window.
TextObservation line(const QString& text, const QRectF& at, double confidence = 0.9, const QRectF& window = kWindow)
{
    TextObservation o;
    o.topCandidate = text;
    o.confidence = confidence;
    o.boundingBox = QRectF((at.left() - window.left()) / window.width(), 1 - (at.bottom() - window.top()) / window.height(),
                           at.width() / window.width(), at.height() / window.height());
    return o;
}

struct ScreenDesk : ContextDesk {
    ManualExecutor captures;
    ScreenContext screen{{&sim, &settings, &clock, captures.executor()}};
    SimApp& app = sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    SimElement& window = app.addWindow(QStringLiteral("Inbox"), kWindow);
    SimElement& field = window.addTextArea(QString(), kField);
    TextContext context = contextOf(field);

    // A capture of the window that reads these lines, run to its end.
    void capture(const QList<TextObservation>& lines, const TextContext& c)
    {
        window.setRecognizedText(lines);
        screen.refresh(c);
        captures.runAll();
    }
    void capture(const QList<TextObservation>& lines) { capture(lines, context); }
};

const QString kHello = QStringLiteral("Hello there");

} // namespace

TEST(ScreenContext, EntriesAreServedAndRefreshedByAge)
{
    struct Case {
        int64_t ageMs;
        bool served;
        bool captures;
    };
    const Case cases[] = {{5000, true, false}, {6000, true, false}, {10000, true, true},
                          {119999, true, true}, {120000, false, true}, {130000, false, true}};
    for (const Case& c : cases) {
        ScreenDesk d;
        d.capture({line(kHello, QRectF(300, 200, 200, 20))});
        d.clock.advance(c.ageMs);
        EXPECT_EQ(d.screen.text(d.context), c.served ? std::optional<QString>(kHello) : std::nullopt) << c.ageMs;
        EXPECT_EQ(d.captures.pending(), c.captures ? 1 : 0) << c.ageMs;
    }
}

TEST(ScreenContext, OneCaptureRunsPerWindowAndAFocusChangeAlwaysStartsOne)
{
    ScreenDesk d;
    d.window.setRecognizedText({line(kHello, QRectF(300, 200, 200, 20))});
    EXPECT_EQ(d.screen.text(d.context), std::nullopt);
    EXPECT_EQ(d.captures.pending(), 1);
    EXPECT_EQ(d.screen.text(d.context), std::nullopt);
    d.screen.refresh(d.context);
    EXPECT_EQ(d.captures.pending(), 1) << "a capture is running for this window";

    // Another window of the same process is captured alongside.
    TextContext other = d.context;
    other.windowTitle = QStringLiteral("Drafts");
    d.screen.refresh(other);
    EXPECT_EQ(d.captures.pending(), 2);

    d.captures.runAll();
    EXPECT_EQ(d.screen.text(d.context), kHello);
    EXPECT_EQ(d.screen.text(other), kHello);
    EXPECT_EQ(d.captures.pending(), 0);
    d.screen.refresh(d.context);
    EXPECT_EQ(d.captures.pending(), 1) << "refresh has no age test";
}

TEST(ScreenContext, SettingPermissionAndSecureInputStopCaptures)
{
    ScreenDesk d;
    d.capture({line(kHello, QRectF(300, 200, 200, 20))});
    d.clock.advance(10000);

    d.settings.setUseScreenshotContext(false);
    EXPECT_EQ(d.screen.text(d.context), std::nullopt) << "a fresh entry is not served with the setting off";
    d.screen.refresh(d.context);
    EXPECT_EQ(d.captures.pending(), 0);

    d.settings.setUseScreenshotContext(true);
    d.sim.setCaptureAccess(false);
    EXPECT_EQ(d.screen.text(d.context), std::nullopt);
    d.screen.refresh(d.context);
    EXPECT_EQ(d.captures.pending(), 0);

    d.sim.setCaptureAccess(true);
    d.sim.setSecureInput(true);
    EXPECT_EQ(d.screen.text(d.context), kHello) << "secure input stops captures, not serving";
    d.screen.refresh(d.context);
    EXPECT_EQ(d.captures.pending(), 0);
}

TEST(ScreenContext, KeyIsProcessAndTitle)
{
    ScreenDesk d;
    EXPECT_EQ(ScreenContext::key(d.context), QStringLiteral("%1|Inbox").arg(d.app.pid()));
    TextContext untitled = d.context;
    untitled.windowTitle.reset();
    EXPECT_EQ(ScreenContext::key(untitled), QStringLiteral("%1|").arg(d.app.pid()));
}

TEST(ScreenContext, ThirteenthWindowEvictsTheOldestEntry)
{
    ScreenDesk d;
    QList<TextContext> windows;
    for (int i = 0; i < 13; ++i) {
        TextContext c = d.context;
        c.windowTitle = QStringLiteral("Document %1").arg(i);
        d.capture({line(QStringLiteral("Text %1").arg(i), QRectF(300, 200, 200, 20))}, c);
        windows.append(c);
        d.clock.advance(1000);
    }
    EXPECT_EQ(d.screen.text(windows[0]), std::nullopt);
    for (int i = 1; i < 13; ++i)
        EXPECT_EQ(d.screen.text(windows[i]), QStringLiteral("Text %1").arg(i)) << i;
}

TEST(ScreenContext, ChoosesTheProcesssOrdinaryWindowUnderTheFieldElseTheLargest)
{
    struct Win {
        QRectF frame;
        int layer = 0;
        bool otherApp = false;
    };
    struct Case {
        const char* name;
        QList<Win> windows;
        int captured; // index into windows, -1: none
        bool noScreen = false;
    };
    const QRectF centre(400, 300, 300, 200);   // holds the field's centre (512, 368)
    const QRectF aside(900, 600, 300, 200);    // does not
    const Case cases[] = {
        {"200 wide or 120 high is too small",
         {{QRectF(400, 300, 200, 400)}, {QRectF(400, 300, 400, 120)}, {QRectF(1000, 600, 201, 121)}}, 2},
        {"no window large enough", {{QRectF(400, 300, 200, 400)}}, -1},
        {"another layer is ignored", {{centre, 3}, {aside}}, 1},
        {"another process's window is ignored", {{centre, 0, true}, {aside}}, 1},
        {"both hold the centre: the first", {{QRectF(300, 300, 400, 300)}, {centre}}, 0},
        {"none holds it: the largest", {{aside}, {QRectF(1000, 10, 400, 300)}}, 1},
        {"equal areas: the first", {{QRectF(900, 600, 300, 200)}, {QRectF(1000, 10, 200, 300)}}, 0},
        {"no screen, no field: the largest", {{centre}, {QRectF(900, 600, 400, 300)}}, 1, true},
    };
    for (const Case& c : cases) {
        ContextDesk d;
        ManualExecutor captures;
        ScreenContext screen({&d.sim, &d.settings, &d.clock, captures.executor()});
        SimApp& mail = d.sim.addApp(QStringLiteral("Mail"));
        SimApp& other = d.sim.addApp(QStringLiteral("Other"));
        // The field lives in a small window of its own that is never a candidate.
        SimElement& holder = mail.addWindow(QStringLiteral("Holder"), QRectF(500, 360, 100, 100));
        const TextContext context = d.contextOf(holder.addTextField(QString(), QRectF(506, 362, 12, 12)));
        QList<SimElement*> windows;
        for (const Win& w : c.windows) {
            SimElement& e = (w.otherApp ? other : mail).addWindow(QStringLiteral("W"), w.frame);
            e.setWindowLayer(w.layer);
            windows.append(&e);
        }
        if (c.noScreen)
            d.sim.setScreens({});
        screen.refresh(context);
        captures.runAll();
        for (int i = 0; i < windows.size(); ++i) {
            const QList<QSize> sizes = windows[i]->captureSizes();
            if (i == c.captured)
                EXPECT_EQ(sizes, QList<QSize>{c.windows[i].frame.size().toSize()}) << c.name;
            else
                EXPECT_TRUE(sizes.isEmpty()) << c.name << " window " << i;
        }
    }
}

TEST(ScreenContext, CapturesAtMost2000PixelsWide)
{
    struct Case {
        QSizeF window;
        QSize pixels;
    };
    for (const Case& c : {Case{{4000, 1001}, {2000, 500}}, Case{{1200, 700}, {1200, 700}}, Case{{2000, 300}, {2000, 300}}}) {
        ScreenDesk d;
        SimElement& big = d.app.addWindow(QStringLiteral("Big"), QRectF(QPointF(0, 0), c.window));
        TextContext context = d.contextOf(big.addTextField());
        d.screen.refresh(context);
        d.captures.runAll();
        EXPECT_EQ(big.captureSizes(), QList<QSize>{c.pixels}) << c.window.width();
    }
}

TEST(ScreenContext, KeepsConfidentLinesOfTwoCharactersWithALetterOrNumber)
{
    ScreenDesk d;
    TextContext noField = d.context;
    noField.fieldFrame.reset();
    TextObservation unread = line(QStringLiteral("ignored"), QRectF(300, 100, 100, 20));
    unread.topCandidate.reset();
    d.capture({line(QStringLiteral("a"), QRectF(300, 100, 100, 20)),
               line(QStringLiteral(" - -- "), QRectF(300, 120, 100, 20)),
               line(QStringLiteral("Confident enough?"), QRectF(300, 140, 100, 20), 0.29),
               line(QStringLiteral("ok"), QRectF(300, 160, 100, 20), 0.3),
               line(QStringLiteral("  ab \n"), QRectF(300, 180, 100, 20)),
               unread,
               line(QStringLiteral("e\u0301 "), QRectF(300, 200, 100, 20)),
               line(QStringLiteral("42"), QRectF(300, 220, 100, 20))},
              noField);
    EXPECT_EQ(d.screen.text(noField), QStringLiteral("ok\nab\n42"));
}

TEST(ScreenContext, PrefersLinesJustAboveTheField)
{
    // Xy is the line under test; "Below" stands under the field and is only ever a fallback.
    const TextObservation below = line(QStringLiteral("Below"), QRectF(256, 448, 200, 20));
    struct Case {
        const char* name;
        QRectF x;
        const char* expected;
    };
    const Case cases[] = {
        {"40 high, 8 inside the field's top: above", QRectF(300, 288, 100, 40), "Xy"},
        {"40 high, 9 inside: kept, not above", QRectF(300, 289, 100, 40), "Xy\nBelow"},
        {"a quarter of its height inside: kept", QRectF(300, 290, 100, 40), "Xy\nBelow"},
        {"half its height inside: covers the field", QRectF(300, 310, 100, 20), "Below"},
        {"ends 24 left of the field", QRectF(100, 200, 132, 20), "Xy\nBelow"},
        {"ends 23 left of the field", QRectF(100, 200, 133, 20), "Xy"},
        {"starts 24 right of the field", QRectF(792, 200, 100, 20), "Xy\nBelow"},
        {"starts 23 right of the field", QRectF(791, 200, 100, 20), "Xy"},
    };
    for (const Case& c : cases) {
        ScreenDesk d;
        d.capture({line(QStringLiteral("Xy"), c.x), below});
        EXPECT_EQ(d.screen.text(d.context), QString::fromUtf8(c.expected)) << c.name;
    }

    // Nearest first under the budget, then read top-down: 1000 and 600 are taken, 300 is not.
    ScreenDesk d;
    const QString far(300, QLatin1Char('c')), middle(600, QLatin1Char('b')), near(1000, QLatin1Char('a'));
    d.capture({line(far, QRectF(300, 100, 400, 20)), line(middle, QRectF(300, 200, 400, 20)),
               line(near, QRectF(300, 300, 400, 20))});
    EXPECT_EQ(d.screen.text(d.context), middle + QLatin1Char('\n') + near);
}

TEST(ScreenContext, WithoutAFieldTakesTheLast40LinesFromTheFirstOfThem)
{
    ScreenDesk d;
    TextContext noField = d.context;
    noField.fieldFrame.reset();
    QList<TextObservation> lines;
    QStringList texts;
    for (int i = 0; i < 50; ++i) {
        texts.append(QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0')).leftJustified(100, QLatin1Char('x')));
        lines.append(line(texts.last(), QRectF(200, 70 + i * 10, 800, 8)));
    }
    d.capture(lines, noField);
    // Lines 10 to 49 are considered; 14 lines of 100 characters use up the budget.
    EXPECT_EQ(d.screen.text(noField), texts.mid(10, 14).join(QLatin1Char('\n')));
}

TEST(ScreenContext, NothingRecognisedIsStoredButNeverServed)
{
    ScreenDesk d;
    d.capture({});
    EXPECT_EQ(d.screen.text(d.context), std::nullopt);
    d.clock.advance(5000);
    EXPECT_EQ(d.screen.text(d.context), std::nullopt);
    EXPECT_EQ(d.captures.pending(), 0) << "the empty result holds captures off for 6 s";
    d.screen.refresh(d.context);
    EXPECT_EQ(d.captures.pending(), 1) << "a focus change still captures";
}

TEST(ScreenContext, FailuresStoreNothingAndLogMinusOne)
{
    ScreenDesk d;
    d.enableLog();
    const QString pid = QString::number(d.app.pid());
    d.capture({line(kHello, QRectF(300, 200, 200, 20))});
    EXPECT_TRUE(d.logText().endsWith(QStringLiteral(" ocr 11 chars for pid ") + pid + QLatin1Char('\n'))) << d.logText().toStdString();

    struct Case {
        const char* name;
        std::function<void()> fail;
        std::function<void()> heal;
    };
    const Case cases[] = {
        {"capture", [&] { d.window.setCaptureFails(); }, [&] { d.window.setCaptureFails(false); }},
        {"recognition", [&] { d.window.setRecognitionFails(); }, [&] { d.window.setRecognitionFails(false); }},
        {"window list", [&] { d.sim.setWindowListFails(true); }, [&] { d.sim.setWindowListFails(false); }},
    };
    for (const Case& c : cases) {
        d.clock.advance(200000); // nothing left to serve, the listing is stale
        c.fail();
        EXPECT_EQ(d.screen.text(d.context), std::nullopt) << c.name;
        d.captures.runAll();
        EXPECT_TRUE(d.logText().endsWith(QStringLiteral(" ocr -1 chars for pid ") + pid + QLatin1Char('\n'))) << c.name;
        EXPECT_EQ(d.screen.text(d.context), std::nullopt) << c.name;
        EXPECT_EQ(d.captures.pending(), 1) << c.name << ": nothing stored, so the next request captures again";
        c.heal();
        d.captures.runAll();
        EXPECT_EQ(d.screen.text(d.context), kHello) << c.name;
    }
}

TEST(ScreenContext, ReusesTheWindowListingFor3Seconds)
{
    ScreenDesk d;
    d.capture({line(kHello, QRectF(300, 200, 200, 20))});
    d.sim.setWindowListFails(true);
    d.clock.advance(2999);
    d.screen.refresh(d.context);
    d.captures.runAll();
    EXPECT_EQ(d.window.captureSizes().size(), 2) << "the listing of 2.999 s ago serves";
    d.clock.advance(1);
    d.screen.refresh(d.context);
    d.captures.runAll();
    EXPECT_EQ(d.window.captureSizes().size(), 2) << "at 3 s the listing is fetched again, and fails";
}

TEST(ScreenContext, DefaultCapturesRunOnTheSharedPool)
{
    ContextDesk d;
    ScreenContext screen({&d.sim, &d.settings, &d.clock, {}});
    SimElement& window = d.sim.addApp(QStringLiteral("Mail")).addWindow(QStringLiteral("Inbox"), kWindow);
    window.setRecognizedText({line(kHello, QRectF(300, 200, 200, 20))});
    const TextContext context = d.contextOf(window.addTextArea(QString(), kField));
    EXPECT_EQ(screen.text(context), std::nullopt);
    EXPECT_TRUE(d.clock.waitFor([&] { return screen.text(context).has_value(); }, 20000));
    EXPECT_EQ(window.captureSizes().size(), 1);
}
