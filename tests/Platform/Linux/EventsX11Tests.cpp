// The X11 key tap and key posting on the field application: typed text arrives (characters with
// no key on the layout too, and on another layout), held keys are swallowed or let through as the
// handler answers, the program's own keys are known, and a stuck main thread loses no key.
#include "Core/Field/KeyTap.h"
#include "Core/Field/TextInserter.h"
#include "Core/Settings/Settings.h"
#include "DesktopSessionFixtures.h"
#include "Platform/KeyboardLayout.h"
#include "Platform/Linux/EventsX11.h"
#include "Platform/Linux/X11Display.h"
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <gtest/gtest.h>
// Xlib last: its macros clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace moxly;
using moxly::test::DesktopSession;

namespace {

constexpr uint16_t kTab = 48;
constexpr uint16_t kA = 0;
constexpr uint16_t kGrave = 50;
constexpr uint16_t kEscape = 53;

// The server's whole keyboard mapping: the symbols of every key code.
std::vector<KeySym> keyboardMapping(X11Display& x)
{
    X11Display::Lock lock(x);
    int min = 0, max = 0, perKeycode = 0;
    XDisplayKeycodes(x.raw(), &min, &max);
    KeySym* map = XGetKeyboardMapping(x.raw(), KeyCode(min), max - min + 1, &perKeycode);
    std::vector<KeySym> symbols(map, map + (max - min + 1) * perKeycode);
    XFree(map);
    return symbols;
}

class EventsX11Test : public moxly::test::DesktopSessionTest {
protected:
    void SetUp() override
    {
        DesktopSessionTest::SetUp();
        if (IsSkipped())
            return;
        events_ = std::make_unique<EventsX11>([] { return true; }, [] { return false; });
        ASSERT_TRUE(session().activate(session().appPid()));
        ASSERT_TRUE(session().command(QStringLiteral("set editor \"\"")));
        ASSERT_TRUE(session().command(QStringLiteral("focus editor")));
    }

    std::unique_ptr<EventsX11> events_;
};

} // namespace

TEST_F(EventsX11Test, TypedTextArrivesWithCharactersTheLayoutHasNoKeyFor)
{
    const QString text = QStringLiteral("caf\u00e9 \u2014 \U0001F44D\U0001F3FD ok");
    TextInserter::type(*events_, text);
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), text)) << session().lastText(QStringLiteral("editor")).toStdString();
    TextInserter::deleteBackward(*events_, 3);
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), text.chopped(3)));
}

TEST_F(EventsX11Test, TypedTextArrivesOnAGermanLayout)
{
    // The keys of a German keyboard where they differ from the U.S. one (Z and Y swapped, the
    // umlauts and sharp s).
    auto x = X11Display::open();
    ASSERT_TRUE(x);
    struct Key {
        unsigned keycode;
        KeySym lower, upper;
    };
    const Key german[] = {{29, XK_z, XK_Z},          {52, XK_y, XK_Y},           {34, XK_udiaeresis, XK_Udiaeresis},
                          {47, XK_odiaeresis, XK_Odiaeresis}, {48, XK_adiaeresis, XK_Adiaeresis}, {20, XK_ssharp, XK_question}};
    {
        X11Display::Lock lock(*x);
        for (const Key& k : german) {
            KeySym symbols[2] = {k.lower, k.upper};
            XChangeKeyboardMapping(x->raw(), int(k.keycode), 2, symbols, 1);
        }
        XSync(x->raw(), False);
    }
    const QString text = QStringLiteral("Gr\u00fc\u00dfe, Zyklus \u00c4rger");
    TextInserter::type(*events_, text);
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), text)) << session().lastText(QStringLiteral("editor")).toStdString();
    const Key us[] = {{29, XK_y, XK_Y}, {52, XK_z, XK_Z}, {34, XK_bracketleft, XK_braceleft},
                      {47, XK_semicolon, XK_colon}, {48, XK_apostrophe, XK_quotedbl}, {20, XK_minus, XK_underscore}};
    X11Display::Lock lock(*x);
    for (const Key& k : us) {
        KeySym symbols[2] = {k.lower, k.upper};
        XChangeKeyboardMapping(x->raw(), int(k.keycode), 2, symbols, 1);
    }
    XSync(x->raw(), False);
}

TEST_F(EventsX11Test, TapSwallowsTabWhileASuggestionIsPendingAndLetsItThroughOtherwise)
{
    KeyTap tap(*events_);
    bool pending = true;
    std::vector<std::pair<uint16_t, QString>> seen;
    tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString& chars) {
        seen.emplace_back(keyCode, chars);
        return keyCode == kTab && pending ? KeyTap::Decision::consume : KeyTap::Decision::pass;
    };
    int clicks = 0;
    tap.onMouseDown = [&] { ++clicks; };
    tap.setSwallowableKeys({KeyChord{kTab, 0}}, {});
    ASSERT_TRUE(tap.start());
    EXPECT_TRUE(tap.isRunning());

    session().pressKey(kA);
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("a")));
    session().pressKey(kTab); // swallowed
    session().pressKey(kA);
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("aa")));
    pending = false;
    session().pressKey(kTab); // let through
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("aa\t")));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[0], std::make_pair(kA, QStringLiteral("a")));
    EXPECT_EQ(seen[1], std::make_pair(kTab, QStringLiteral("\t")));

    // The program's own typing reaches no handler and is never held, a tab in it neither.
    pending = true;
    TextInserter::type(*events_, QStringLiteral("x\tyz"));
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("aa\tx\tyz"))) << session().lastText(QStringLiteral("editor")).toStdString();
    session().pressKey(kA);
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return seen.size() == 5; }));
    EXPECT_EQ(seen[4].first, kA);

    // Clicks are seen and never held.
    {
        auto x = X11Display::open();
        X11Display::Lock lock(*x);
        XTestFakeButtonEvent(x->raw(), 1, True, CurrentTime);
        XTestFakeButtonEvent(x->raw(), 1, False, CurrentTime);
        XSync(x->raw(), False);
    }
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return clicks == 1; }));
}

TEST_F(EventsX11Test, AKeyTheTapGaveUpOnIsTheApplicationsAlone)
{
    // The main thread is busy past the tap's wait before it comes to a held key: the key goes on
    // to the application, and when the main thread gets to it, the handler only hears of it.
    // Whatever the handler would have done with the key (accept a word while a ghost shows, apply
    // a fix while a card shows, dismiss) is not done.
    struct Case {
        const char* name;
        uint16_t key;
        QString keyTypes;
        QString handlerTypes; // what the handler types when it answers for the key
    };
    const Case cases[] = {
        {"a ghost shows: Tab would accept", kTab, QStringLiteral("\t"), QStringLiteral("milk ")},
        {"a ghost shows: the full accept", kGrave, QStringLiteral("`"), QStringLiteral("milk and eggs.")},
        {"a fix card shows: Tab would apply it", kTab, QStringLiteral("\t"), QStringLiteral("hello ")},
        {"Escape would dismiss", kEscape, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session().command(QStringLiteral("set editor \"\"")));
        KeyTap tap(*events_);
        int answered = 0, observed = 0;
        tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
            if (keyCode != c.key)
                return KeyTap::Decision::pass;
            ++answered;
            if (!c.handlerTypes.isEmpty())
                TextInserter::type(*events_, c.handlerTypes);
            return KeyTap::Decision::consume;
        };
        tap.onKeyObserved = [&](uint16_t keyCode, uint64_t, const QString&) { observed += keyCode == c.key; };
        tap.setSwallowableKeys({}, {KeyChord{c.key, 0}});
        ASSERT_TRUE(tap.start());
        tap.setOverlayShown(true);
        session().pressKey(c.key);
        // Busy past the wait before any event is handled.
        QThread::msleep(EventsX11::replayAfterMs + 500);
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return observed == 1; }));
        session().pressKey(kA);
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), c.keyTypes + u'a'))
            << session().lastText(QStringLiteral("editor")).toStdString();
        EXPECT_EQ(answered, 0);
    }
}

TEST_F(EventsX11Test, NoKeyWaitsPastTheTapsTimeForAnAnswerBegunLate)
{
    // The handler takes longer than the tap's wait (a main thread held up while it answers): the
    // held key goes on to the application once the wait is up, the key pressed behind it follows
    // while the handler still runs, what the handler types after that is dropped, and the handler
    // hears of the key as the application's once it returns.
    struct Case {
        const char* name;
        int handlerMs; // the longest the handler works: until the editor has both keys
    };
    for (const Case& c : {Case{"a handler of 2.5 s", 2500}, Case{"a handler of 12 s", 12000}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session().command(QStringLiteral("set editor \"\"")));
        KeyTap tap(*events_);
        int answered = 0, observed = 0;
        bool arrivedMeanwhile = false, returned = false;
        tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
            if (keyCode != kTab)
                return KeyTap::Decision::pass;
            ++answered;
            arrivedMeanwhile = DesktopSession::waitUntil(
                [&] { return session().lastText(QStringLiteral("editor")) == QStringLiteral("\ta"); },
                std::chrono::milliseconds(c.handlerMs));
            TextInserter::type(*events_, QStringLiteral("milk "));
            returned = true;
            return KeyTap::Decision::consume;
        };
        tap.onKeyObserved = [&](uint16_t keyCode, uint64_t, const QString&) { observed += keyCode == kTab; };
        tap.setSwallowableKeys({}, {KeyChord{kTab, 0}});
        ASSERT_TRUE(tap.start());
        tap.setOverlayShown(true);
        session().pressKey(kTab);
        session().pressKey(kA);
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return returned; }));
        EXPECT_TRUE(arrivedMeanwhile) << "the keys reached the editor only after the handler: "
                                      << session().lastText(QStringLiteral("editor")).toStdString();
        // Nothing of the handler's typing follows the keys.
        session().pressKey(kA);
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("\taa"), std::chrono::seconds(20)))
            << session().lastText(QStringLiteral("editor")).toStdString();
        EXPECT_TRUE(DesktopSession::waitUntil([&] { return observed == 1; }, std::chrono::seconds(20)));
        EXPECT_EQ(answered, 1);
    }
}

TEST_F(EventsX11Test, ASwallowableKeyNoGrabHeldIsOnlyTakenNoteOf)
{
    // A ghost shows and the handler accepts a word on Tab. A Tab held by the tap's grab is
    // answered; one that reached the application unheld (pressed before the grab took effect, or
    // held by another client) is the application's: the handler only hears of it.
    struct Case {
        const char* name;
        bool held;         // the tap holds the key while shown
        bool otherClient;  // another client grabbed the key first
        QString editor;    // after the Tab
        int answered, observed;
    };
    const Case cases[] = {
        {"held: the word is accepted", true, false, QStringLiteral("milk "), 1, 0},
        {"not held yet", false, false, QStringLiteral("\t"), 0, 1},
        {"held by another client", true, true, QString(), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session().command(QStringLiteral("set editor \"\"")));
        std::unique_ptr<X11Display> other;
        unsigned tabKeycode = 0;
        if (c.otherClient) {
            other = X11Display::open();
            ASSERT_TRUE(other);
            X11Display::Lock lock(*other);
            tabKeycode = XKeysymToKeycode(other->raw(), XK_Tab);
            XGrabKey(other->raw(), int(tabKeycode), 0, other->root(), False, GrabModeAsync, GrabModeAsync);
            XSync(other->raw(), False);
            ASSERT_FALSE(lock.failed());
        }
        const auto letGo = qScopeGuard([&] {
            if (!other)
                return;
            X11Display::Lock lock(*other);
            XUngrabKey(other->raw(), int(tabKeycode), 0, other->root());
            XSync(other->raw(), False);
        });
        KeyTap tap(*events_);
        int answered = 0, observed = 0;
        tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
            if (keyCode != kTab)
                return KeyTap::Decision::pass;
            ++answered;
            TextInserter::type(*events_, QStringLiteral("milk "));
            return KeyTap::Decision::consume;
        };
        tap.onKeyObserved = [&](uint16_t keyCode, uint64_t, const QString&) { observed += keyCode == kTab; };
        tap.setSwallowableKeys({}, {KeyChord{kTab, 0}});
        ASSERT_TRUE(tap.start());
        tap.setOverlayShown(c.held);
        EXPECT_EQ(tap.takenKeys().isEmpty(), !c.otherClient);
        session().pressKey(kTab);
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return answered + observed == 1; }));
        // (The next key once the Tab's outcome is in: pressed before the handler's word is, it
        // would come first.)
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), c.editor))
            << session().lastText(QStringLiteral("editor")).toStdString();
        session().pressKey(kA);
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), c.editor + u'a'))
            << session().lastText(QStringLiteral("editor")).toStdString();
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(observed, c.observed);
    }
}

TEST_F(EventsX11Test, HeldKeysAmongQuicklyTypedOnesAreAllAnswered)
{
    // Reading a key makes the tap talk to the server, which may hand over the next events early:
    // a held key among them is answered all the same (unanswered, it would freeze the keyboard).
    KeyTap tap(*events_);
    tap.onKeyDown = [](uint16_t, uint64_t, const QString&) { return KeyTap::Decision::pass; };
    tap.setSwallowableKeys({KeyChord{kTab, 0}}, {});
    ASSERT_TRUE(tap.start());
    QString typed;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 6; ++i)
            session().pressKey(kA);
        session().pressKey(kTab);
        typed += QStringLiteral("aaaaaa\t");
    }
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), typed)) << session().lastText(QStringLiteral("editor")).toStdString();
}

TEST_F(EventsX11Test, WhatASwallowedPressTypesArrivesHoweverLongTheKeyIsHeld)
{
    // The handler types while the press waits for its answer, as accepting a suggestion does; the
    // grab the press set off must not take that typing for itself.
    KeyTap tap(*events_);
    int calls = 0;
    bool accept = true;
    tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
        if (keyCode != kTab || !accept)
            return KeyTap::Decision::pass;
        ++calls;
        TextInserter::type(*events_, QStringLiteral("milk "));
        return KeyTap::Decision::consume;
    };
    tap.setSwallowableKeys({KeyChord{kTab, 0}}, {});
    ASSERT_TRUE(tap.start());
    // Repeats begin soon after the press, so that the longest hold has many of them.
    session().setAutoRepeat(250, 30);
    QString expected;
    for (const int hold : {0, 30, 60, 120, 500, 1200}) {
        SCOPED_TRACE(hold);
        session().holdKey(kTab, hold);
        expected += QStringLiteral("milk ");
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
    }
    // A held swallowed key acts once: its repeats were neither asked about nor let through.
    session().pressKey(kA);
    expected += QStringLiteral("a");
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
    EXPECT_EQ(calls, 6);

    // A key let through repeats in the application as usual.
    accept = false;
    session().holdKey(kTab, 1200);
    EXPECT_TRUE(DesktopSession::waitUntil([&] { return session().lastText(QStringLiteral("editor")).count(u'\t') >= 2; }))
        << session().lastText(QStringLiteral("editor")).toStdString();
    session().setAutoRepeat(660, 40);
}

TEST_F(EventsX11Test, KeysHeldWhileShownAreTakenOnlyWhileSomethingIsShown)
{
    KeyTap tap(*events_);
    int calls = 0, observed = 0;
    tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
        calls += keyCode == kTab;
        return keyCode == kTab ? KeyTap::Decision::consume : KeyTap::Decision::pass;
    };
    tap.onKeyObserved = [&](uint16_t keyCode, uint64_t, const QString&) { observed += keyCode == kTab; };
    tap.setSwallowableKeys({}, {KeyChord{kTab, 0}});
    ASSERT_TRUE(tap.start());
    // Nothing shown: the key goes on without waiting for the handler (which hears of it).
    session().pressKey(kTab);
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("\t")));
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return observed == 1; }));
    tap.setOverlayShown(true);
    session().pressKey(kTab); // swallowed
    session().pressKey(kA);
    ASSERT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("\ta")));
    EXPECT_EQ(calls, 1);
    tap.setOverlayShown(false);
    session().pressKey(kTab);
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("\ta\t")));
    EXPECT_TRUE(tap.takenKeys().isEmpty());
}

TEST_F(EventsX11Test, ASwallowedKeyThatHidTheOverlayStaysHeldUntilItIsReleased)
{
    // The press takes the last word and the overlay hides at once; the key is still down and
    // repeating: its repeats are swallowed with it, not typed into the editor.
    KeyTap tap(*events_);
    int calls = 0;
    tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
        if (keyCode != kTab || !tap.isOverlayShown())
            return KeyTap::Decision::pass;
        ++calls;
        TextInserter::type(*events_, QStringLiteral("eggs."));
        tap.setOverlayShown(false);
        return KeyTap::Decision::consume;
    };
    tap.setSwallowableKeys({}, {KeyChord{kTab, 0}});
    ASSERT_TRUE(tap.start());
    session().setAutoRepeat(250, 30);
    QString expected;
    for (const int hold : {30, 400, 900}) {
        SCOPED_TRACE(hold);
        tap.setOverlayShown(true);
        session().holdKey(kTab, hold);
        // (The next key once the word is in: pressed before a busy main thread has typed it, it
        // would wait behind the grab and come first.)
        expected += QStringLiteral("eggs.");
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
        session().pressKey(kA);
        expected += QStringLiteral("a");
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
    }
    EXPECT_EQ(calls, 3);
    // Released, the key is the application's again.
    session().pressKey(kTab);
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected + QStringLiteral("\t")));
    session().setAutoRepeat(660, 40);
}

TEST_F(EventsX11Test, KeysPressedAndReleasedWhileAnAnswerIsAwaitedAreToldApart)
{
    // While the main thread takes its time over a press, the keyboard waits; the key's release,
    // its repeats and a next press queue up behind it. Whatever comes meanwhile, each press is
    // asked about once and a repeat never.
    bool tabDown = false;
    auto fake = [&](bool down) {
        session().setKeyDown(kTab, down);
        tabDown = down;
    };
    struct Case {
        const char* name;
        std::function<void()> meanwhile; // while the first press waits for its answer
        int presses;
    };
    const Case cases[] = {
        {"held past the repeat delay, released before the answer",
         [&] {
             QThread::msleep(300);
             fake(false);
             QThread::msleep(200);
         },
         1},
        {"released and pressed again before the answer",
         [&] {
             QThread::msleep(50);
             fake(false);
             QThread::msleep(50);
             fake(true);
             QThread::msleep(50);
             fake(false);
             QThread::msleep(200);
         },
         2},
        // The server repeats the key once more before it takes in the release that waits behind
        // the press: a repeat after the release.
        {"released within the repeat delay, before the answer",
         [&] {
             QThread::msleep(50);
             fake(false);
             QThread::msleep(450);
         },
         1},
        // The repeat that came meanwhile sets the grab off again once the press is answered; what
        // the handler typed is posted then, while the key is still held.
        {"held past the repeat delay and the answer",
         [&] {
             QThread::msleep(300);
             QTimer::singleShot(500, [&] { fake(false); });
         },
         1},
    };
    session().setAutoRepeat(100, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session().command(QStringLiteral("set editor \"\"")));
        KeyTap tap(*events_);
        int calls = 0;
        tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
            if (keyCode != kTab || !tap.isOverlayShown())
                return KeyTap::Decision::pass;
            if (++calls == 1)
                c.meanwhile();
            TextInserter::type(*events_, QStringLiteral("milk "));
            return KeyTap::Decision::consume;
        };
        tap.setSwallowableKeys({}, {KeyChord{kTab, 0}});
        ASSERT_TRUE(tap.start());
        tap.setOverlayShown(true);
        fake(true);
        QString expected = QStringLiteral("milk ").repeated(c.presses);
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
        session().pressKey(kA);
        expected += QStringLiteral("a");
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
        // And the next press is one of its own.
        ASSERT_TRUE(DesktopSession::waitUntil([&] { return !tabDown; }));
        session().pressKey(kTab);
        expected += QStringLiteral("milk ");
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
        EXPECT_EQ(calls, c.presses + 1);
    }
    session().setAutoRepeat(660, 40);
}

TEST_F(EventsX11Test, TypingChangesNoKeyboardMappingWhenOnlyChordsHoldItsKeys)
{
    // The default shortcuts hold Space and C with Control and Option, the accept keys and Escape
    // alone: a plain space or c typed meets no grab, so it goes through its own key.
    auto x = X11Display::open();
    ASSERT_TRUE(x);
    KeyTap tap(*events_);
    tap.onKeyDown = [](uint16_t, uint64_t, const QString&) { return KeyTap::Decision::pass; };
    tap.setSwallowableKeys({Settings::defaultToggleShortcut.chord(), Settings::defaultForceShortcut.chord()},
                           {KeyChord{kTab, 0}, KeyChord{kGrave, 0}, KeyChord{kEscape, 0}});
    ASSERT_TRUE(tap.start());
    tap.setOverlayShown(true);
    const std::vector<KeySym> before = keyboardMapping(*x);
    TextInserter::type(*events_, QStringLiteral("milk and "));
    TextInserter::type(*events_, QStringLiteral("Chocolate cake "));
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("milk and Chocolate cake ")))
        << session().lastText(QStringLiteral("editor")).toStdString();
    EXPECT_TRUE(keyboardMapping(*x) == before);
    // A key held on its own still never takes the program's typing: a tab and a grave accent
    // go through spare key codes.
    TextInserter::type(*events_, QStringLiteral("\t`"));
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), QStringLiteral("milk and Chocolate cake \t`")))
        << session().lastText(QStringLiteral("editor")).toStdString();
}

TEST_F(EventsX11Test, ACharacterThatCannotBeTypedIsReportedNotTyped)
{
    // Every key code without symbols is given one, so that no spare is left for a character the
    // layout has no key for; given back afterwards.
    auto x = X11Display::open();
    ASSERT_TRUE(x);
    std::vector<int> filled;
    {
        X11Display::Lock lock(*x);
        int min = 0, max = 0, perKeycode = 0;
        XDisplayKeycodes(x->raw(), &min, &max);
        KeySym* map = XGetKeyboardMapping(x->raw(), KeyCode(min), max - min + 1, &perKeycode);
        for (int k = min; k <= max; ++k) {
            if (std::all_of(map + (k - min) * perKeycode, map + (k - min + 1) * perKeycode,
                            [](KeySym s) { return s == NoSymbol; })) {
                KeySym symbols[2] = {XK_F35, XK_F35};
                XChangeKeyboardMapping(x->raw(), k, 2, symbols, 1);
                filled.push_back(k);
            }
        }
        XFree(map);
        XSync(x->raw(), False);
    }
    const auto giveBack = qScopeGuard([&] {
        X11Display::Lock lock(*x);
        for (int k : filled) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            XChangeKeyboardMapping(x->raw(), k, 2, none, 1);
        }
        XSync(x->raw(), False);
    });
    const auto typed = [&](const QString& text) {
        InputEvent down = InputEvent::keyboard(TextInserter::textKeyCode, true);
        down.unicode = text;
        return events_->postKeyEvent(down);
    };
    struct Case {
        const char* name;
        QString text;
        bool typed;
    };
    const Case cases[] = {
        {"on the layout", QStringLiteral("ab"), true},
        {"no key and no spare", QStringLiteral("\u2014"), false},
        {"no key among keys", QStringLiteral("c\u00e9d"), false},
        {"a control character", QStringLiteral("e\u0001"), false},
    };
    QString expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typed(c.text), c.typed);
        for (const QChar ch : c.text)
            if (ch.unicode() < 0x80 && ch.isPrint())
                expected += ch;
        EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected)) << session().lastText(QStringLiteral("editor")).toStdString();
    }
    // So too while a held key's press waits for its answer, when posts wait for the keyboard.
    KeyTap tap(*events_);
    std::optional<bool> answer;
    tap.onKeyDown = [&](uint16_t keyCode, uint64_t, const QString&) {
        if (keyCode != kTab)
            return KeyTap::Decision::pass;
        answer = typed(QStringLiteral("f\u2014"));
        return KeyTap::Decision::consume;
    };
    tap.setSwallowableKeys({KeyChord{kTab, 0}}, {});
    ASSERT_TRUE(tap.start());
    session().pressKey(kTab);
    ASSERT_TRUE(DesktopSession::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(session().waitForText(QStringLiteral("editor"), expected + u'f')) << session().lastText(QStringLiteral("editor")).toStdString();
}
