// The event tap: what reaches the handlers, what is delivered and what is swallowed.
#include "Core/Field/KeyTap.h"
#include "Core/Field/TextInserter.h"
#include "Core/Settings/Log.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/UserDefaults.h"
#include "Support/Scheduler.h"
#include "TestSupport/Files.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempHome.h"
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace moxly;

namespace {

enum class Handler { none, pass, consume };

struct TapCase {
    EventType type;
    bool marked;
    bool recording;
    Handler handler;
};

std::string describe(const TapCase& c)
{
    const char* handler[] = {"none", "pass", "consume"};
    return "type " + std::to_string(uint32_t(c.type)) + (c.marked ? " marked" : "") + (c.recording ? " recording" : "")
        + " handler " + handler[int(c.handler)];
}

class KeyTapTest : public ::testing::Test {
protected:
    SimDesktop sim;
    KeyTap tap{sim.events()};
    int keyCalls = 0;
    int mouseCalls = 0;

    void install(Handler handler)
    {
        tap.onKeyDown = nullptr;
        tap.onMouseDown = nullptr;
        if (handler == Handler::none)
            return;
        const auto decision = handler == Handler::pass ? KeyTap::Decision::pass : KeyTap::Decision::consume;
        tap.onKeyDown = [this, decision](uint16_t, uint64_t, const QString&) {
            ++keyCalls;
            return decision;
        };
        tap.onMouseDown = [this] { ++mouseCalls; };
    }

    // Sends one event from outside through the session's taps.
    void send(EventType type, bool marked)
    {
        if (type == EventType::KeyDown && !marked) {
            sim.userKey(48, QStringLiteral("\t"));
        } else if (type == EventType::KeyDown) {
            InputEvent e = InputEvent::keyboard(0, true);
            e.unicode = QStringLiteral("x");
            e.sourceUserData = syntheticEventMarker;
            sim.events().postKeyEvent(e);
        } else {
            sim.userMouseDown(type == EventType::RightMouseDown);
        }
    }

    bool lastDownDelivered(EventType type)
    {
        for (const InputEvent& e : sim.swallowedEvents())
            if (e.type == type)
                return false;
        for (const InputEvent& e : sim.deliveredEvents())
            if (e.type == type)
                return true;
        ADD_FAILURE() << "the event went nowhere";
        return false;
    }
};

TEST_F(KeyTapTest, DeliversOrSwallowsByTypeMarkerRecordingAndHandler)
{
    ASSERT_TRUE(tap.start());
    for (EventType type : {EventType::KeyDown, EventType::LeftMouseDown, EventType::RightMouseDown}) {
        for (bool marked : {false, true}) {
            if (marked && type != EventType::KeyDown)
                continue; // only keys are ever marked
            for (bool recording : {false, true}) {
                for (Handler handler : {Handler::none, Handler::pass, Handler::consume}) {
                    const TapCase c{type, marked, recording, handler};
                    SCOPED_TRACE(describe(c));
                    sim.clearEventLog();
                    keyCalls = mouseCalls = 0;
                    install(handler);
                    tap.setRecordingShortcut(recording);
                    send(type, marked);

                    const bool key = type == EventType::KeyDown;
                    const bool userKey = key && !marked && !recording;
                    EXPECT_EQ(keyCalls, userKey && handler != Handler::none ? 1 : 0);
                    EXPECT_EQ(mouseCalls, !key && handler != Handler::none ? 1 : 0);
                    EXPECT_EQ(lastDownDelivered(type), !(userKey && handler == Handler::consume));
                }
            }
        }
    }
}

TEST_F(KeyTapTest, HandlerGetsKeyCodeFlagsAndAtMostEightUnits)
{
    ASSERT_TRUE(tap.start());
    uint16_t code = 0;
    uint64_t flags = 0;
    QString chars;
    tap.onKeyDown = [&](uint16_t k, uint64_t f, const QString& c) {
        code = k;
        flags = f;
        chars = c;
        return KeyTap::Decision::pass;
    };
    sim.userKey(0, QStringLiteral("abcdefghij"), EventFlags::Shift | EventFlags::AlphaShift);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(flags, EventFlags::Shift | EventFlags::AlphaShift);
    EXPECT_EQ(chars, QStringLiteral("abcdefgh"));

    sim.userKey(53, QString());
    EXPECT_EQ(code, 53);
    EXPECT_EQ(chars, QString());
}

TEST_F(KeyTapTest, TypesOutsideTheMaskAndUnknownTypesAreDelivered)
{
    install(Handler::consume);
    for (EventType type : {EventType::KeyUp, EventType::FlagsChanged, EventType::Null, EventType::MouseMoved}) {
        InputEvent e = InputEvent::keyboard(48, true);
        e.type = type;
        EXPECT_TRUE(tap.handle(type, e)) << uint32_t(type);
    }
    EXPECT_EQ(keyCalls, 0);
    EXPECT_EQ(mouseCalls, 0);
    // Fed by hand before any tap exists (the program's own windows do so).
    EXPECT_FALSE(tap.handle(EventType::KeyDown, InputEvent::keyboard(48, true)));
    EXPECT_TRUE(tap.handle(EventType::TapDisabledByTimeout, InputEvent()));
}

TEST_F(KeyTapTest, StartsOnceAndOnlyWhenTrusted)
{
    sim.setTrusted(false);
    EXPECT_FALSE(tap.start());
    EXPECT_EQ(sim.tapCount(), 0);
    EXPECT_FALSE(tap.start());
    EXPECT_EQ(sim.tapCount(), 0);
    EXPECT_FALSE(tap.isRunning());

    sim.setTrusted(true);
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(sim.tapCount(), 1);
    EXPECT_TRUE(tap.isRunning());
    EXPECT_TRUE(tap.start());
    EXPECT_EQ(sim.tapCount(), 1);

    {
        KeyTap second(sim.events());
        EXPECT_TRUE(second.start());
        EXPECT_EQ(sim.tapCount(), 2);
    }
    EXPECT_EQ(sim.tapCount(), 1); // a tap goes with its owner
}

TEST_F(KeyTapTest, SeesEventsAgainAfterTheSystemDisablesIt)
{
    install(Handler::consume);
    ASSERT_TRUE(tap.start());
    for (EventType reason : {EventType::TapDisabledByTimeout, EventType::TapDisabledByUserInput}) {
        SCOPED_TRACE(uint32_t(reason));
        keyCalls = mouseCalls = 0;
        sim.disableTaps(reason);
        sim.userKey(48, QStringLiteral("\t"));
        sim.userMouseDown();
        EXPECT_EQ(keyCalls, 1);
        EXPECT_EQ(mouseCalls, 1);
    }
}

// A desktop that must hold keys in advance, where another program holds some of them, and whose
// events reach the main thread later than they happen.
struct HoldingTap final : EventTap {
    struct Calls {
        QList<KeyChord> always, whileShown;
        bool shownHeld = false;
        int retries = 0;
        QList<KeyChord> taken; // what the next try finds
        std::vector<std::function<void()>> afterPending;
    };
    explicit HoldingTap(Calls& c) : calls(c) {}
    void setEnabled(bool) override {}
    bool isEnabled() const override { return true; }
    void setSwallowableKeys(const QList<KeyChord>& always, const QList<KeyChord>& whileShown) override
    {
        calls.always = always;
        calls.whileShown = whileShown;
        found = calls.taken;
    }
    void setShownKeysHeld(bool held) override
    {
        calls.shownHeld = held;
        found = calls.taken;
    }
    QList<KeyChord> takenKeys() const override { return found; }
    void retryTakenKeys() override
    {
        ++calls.retries;
        found = calls.taken;
    }
    void afterPendingEvents(std::function<void()> done) override { calls.afterPending.push_back(std::move(done)); }
    Calls& calls;
    QList<KeyChord> found;
};

struct HoldingEvents final : Events {
    HoldingTap::Calls calls;
    std::unique_ptr<EventTap> createTap(uint64_t, EventTap::Callback) override { return std::make_unique<HoldingTap>(calls); }
    bool postKeyEvent(const InputEvent&) override { return true; }
    bool isSecureInputEnabled() override { return false; }
};

TEST(KeyTapHolding, KeysSetBeforeStartAreHeldOnStartAndTheShownOnesFollowTheOverlay)
{
    HoldingEvents events;
    KeyTap tap(events);
    const KeyChord toggle{8, EventFlags::Control | EventFlags::Option}, tab{48, 0}, escape{53, 0};
    tap.setSwallowableKeys({toggle}, {tab, escape});
    tap.setOverlayShown(true);
    ASSERT_TRUE(tap.start());
    EXPECT_EQ(events.calls.always, QList<KeyChord>{toggle});
    EXPECT_EQ(events.calls.whileShown, (QList<KeyChord>{tab, escape}));
    EXPECT_TRUE(events.calls.shownHeld);
    tap.setOverlayShown(false);
    EXPECT_FALSE(events.calls.shownHeld);
    EXPECT_FALSE(tap.isOverlayShown());
}

TEST(KeyTapHolding, TakenKeysAreReportedLoggedOnceAndTriedAgainUntilFree)
{
    test::TempHome home;
    InMemoryUserDefaults defaults;
    defaults.set(QStringLiteral("debugLogging"), true);
    Log::setDefaults(&defaults);
    HoldingEvents events;
    VirtualScheduler clock;
    KeyTap tap(events, &clock);
    QList<QList<KeyChord>> reports;
    tap.onTakenKeysChanged = [&](const QList<KeyChord>& taken) { reports << taken; };
    const KeyChord force{49, EventFlags::Control | EventFlags::Option}, tab{48, 0};
    events.calls.taken = {force};
    tap.setSwallowableKeys({force}, {tab});
    ASSERT_TRUE(tap.start());
    EXPECT_EQ(reports, QList<QList<KeyChord>>{{force}});
    EXPECT_EQ(tap.takenKeys(), QList<KeyChord>{force});

    // Still taken at the next tries: no new report, no new line; the same again when an overlay
    // shows and Tab turns out taken too.
    clock.advance(KeyTap::retryTakenMs);
    EXPECT_EQ(events.calls.retries, 1);
    events.calls.taken = {force, tab};
    tap.setOverlayShown(true);
    EXPECT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.last(), (QList<KeyChord>{force, tab}));
    clock.advance(KeyTap::retryTakenMs);
    EXPECT_EQ(events.calls.retries, 2);

    // Free again: reported, and no more tries.
    events.calls.taken = {};
    clock.advance(KeyTap::retryTakenMs);
    EXPECT_EQ(reports.last(), QList<KeyChord>{});
    clock.advance(10 * KeyTap::retryTakenMs);
    EXPECT_EQ(events.calls.retries, 3);

    Log::flush();
    Log::setDefaults(nullptr);
    const QString log = QString::fromUtf8(test::readFile(Log::path()));
    EXPECT_EQ(log.count(QStringLiteral("shortcut Ctrl+Alt+Space is taken by another program")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("shortcut Tab is taken by another program")), 1) << log.toStdString();
}

} // namespace

TEST(KeyTapHolding, ARecordingEndsOnceTheTapHasCaughtUpUnlessRecordingBeganAgain)
{
    HoldingEvents events;
    KeyTap tap(events);
    int ended = 0;
    // No tap yet: nothing is on its way, the end is at once.
    tap.setRecordingShortcut(true);
    tap.endRecordingShortcut([&] { ++ended; });
    EXPECT_FALSE(tap.isRecordingShortcut());
    EXPECT_EQ(ended, 1);

    ASSERT_TRUE(tap.start());
    const auto catchUp = [&] {
        for (auto& done : std::exchange(events.calls.afterPending, {}))
            done();
    };
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "recording again meanwhile" : "");
        tap.setRecordingShortcut(true);
        tap.endRecordingShortcut([&] { ++ended; });
        EXPECT_TRUE(tap.isRecordingShortcut()) << "keys on their way still find it recording";
        if (again)
            tap.setRecordingShortcut(true);
        catchUp();
        EXPECT_EQ(tap.isRecordingShortcut(), again);
    }
    EXPECT_EQ(ended, 3);
}
