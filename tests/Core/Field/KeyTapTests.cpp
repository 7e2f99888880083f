// The event tap: what reaches the handlers, what is delivered and what is swallowed.
#include "Core/Field/KeyTap.h"
#include "Core/Field/TextInserter.h"
#include "Platform/Sim/SimDesktop.h"
#include "TestSupport/QtPrinters.h"
#include <gtest/gtest.h>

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
                    tap.isRecordingShortcut = recording;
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

} // namespace
