// The controller's key handling and refresh scheduling: what each key does in each state, how
// requests for snapshots coalesce, the single snapshot in flight, focus changes, the global switch
// and the pause expiry.
#include "ControllerFixture.h"
#include "Platform/Events.h"
#include <future>

using namespace moxly;
using namespace moxly::test;
using Decision = KeyTap::Decision;

namespace {

constexpr uint64_t kCommand = EventFlags::Command, kShift = EventFlags::Shift, kOption = EventFlags::Option,
                   kControl = EventFlags::Control;
constexpr int64_t typingDelayMs = CompletionController::typingDelayMs;

} // namespace

class KeysHarness : public ControllerHarness {
public:
    // Shows "world again" after "Hello " in the practice view, then forgets the overlay's records.
    void showSuggestion()
    {
        practice(QStringLiteral("Hello "));
        answers.push_back(QStringLiteral("world again"));
        controller->scheduleRefresh(0);
        advance(0);
        advance(desk.settings.debounceMs());
        ASSERT_EQ(controller->displayed(), QStringLiteral("world again"));
        ASSERT_TRUE(ghost.visible);
        ghost.shows.clear();
        ghost.hides = 0;
    }
};

class ControllerKeys : public ::testing::Test, public KeysHarness {};

TEST_F(ControllerKeys, HandleKeyTable)
{
    struct Case {
        const char* name;
        bool shown;              // a suggestion is on screen
        uint16_t code;
        QString chars;
        uint64_t flags;
        std::function<void(ControllerHarness&)> setUp; // settings and sources
        Decision decision;
        QString displayed;       // afterwards
        bool ghostVisible;
        int64_t refreshIn;       // delay of the refresh asked for; -1 for none
        bool dismissed;          // the field and caret were recorded as dismissed
        QStringList paused;
    };
    const auto none = [](ControllerHarness&) {};
    const QString world = QStringLiteral("world again");
    const QList<Case> cases = {
        {"word accept", true, 48, "\t", 0, none, Decision::consume, "again", true, 0, false, {}},
        {"full accept", true, 50, "`", 0, none, Decision::consume, "", false, 0, false, {}},
        {"accept keys off, practice window still accepts", true, 48, "\t", 0,
         [](ControllerHarness& t) { t.desk.settings.setTabShortcutsEnabled(false); }, Decision::consume, "again", true, 0,
         false, {}},
        {"accept keys off elsewhere: the key is typing", true, 48, "\t", 0,
         [](ControllerHarness& t) {
             t.desk.settings.setTabShortcutsEnabled(false);
             t.view->focused = false;
         },
         Decision::pass, "", false, 12, false, {}},
        {"escape dismisses", true, 53, kEsc, 0, none, Decision::consume, "", false, -1, true, {}},
        {"escape pauses the app", true, 53, kEsc, 0,
         [](ControllerHarness& t) { t.desk.settings.setEscapeBehavior(EscapeBehavior::pauseInApp); }, Decision::consume,
         "", false, -1, true, {"moxly"}},
        {"escape passes through", true, 53, kEsc, 0,
         [](ControllerHarness& t) { t.desk.settings.setEscapeBehavior(EscapeBehavior::passthrough); }, Decision::pass, "",
         false, -1, true, {}},
        {"shift-escape is a control character", true, 53, kEsc, kShift, none, Decision::pass, "", false, 12, false, {}},
        {"command-escape clears", true, 53, kEsc, kCommand, none, Decision::pass, "", false, 50, false, {}},
        {"control-a clears", true, 0, "\x01", kControl, none, Decision::pass, "", false, 50, false, {}},
        {"option is typing", true, 0, "å", kOption, none, Decision::pass, "", false, 12, false, {}},
        {"typing through", true, 13, "w", 0, none, Decision::pass, "orld again", true, 12, false, {}},
        {"caps lock does not spoil an accept key", true, 48, "\t", EventFlags::AlphaShift, none, Decision::consume,
         "again", true, 0, false, {}},
        {"two characters at once", true, 0, "wo", 0, none, Decision::pass, "rld again", true, 12, false, {}},
        {"the whole rest in one key", true, 0, world, 0, none, Decision::pass, "", false, 12, false, {}},
        {"escape with nothing shown", false, 53, kEsc, 0, none, Decision::pass, "", false, 12, false, {}},
        {"tab with nothing shown", false, 48, "\t", 0, none, Decision::pass, "", false, 12, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysHarness t;
        if (c.shown)
            t.showSuggestion();
        c.setUp(t);
        EXPECT_EQ(t.key(c.code, c.chars, c.flags), c.decision);
        EXPECT_EQ(t.controller->displayed(), c.displayed);
        EXPECT_EQ(t.ghost.visible, c.ghostVisible);
        // Only the statistics' save (seconds away) may wait besides the refresh.
        const int64_t next = t.desk.clock.nextDelay();
        if (c.refreshIn < 0)
            EXPECT_TRUE(next < 0 || next > 1000) << next;
        else
            EXPECT_EQ(next, c.refreshIn);
        EXPECT_EQ(t.controller->dismissed().has_value(), c.dismissed);
        EXPECT_EQ(QStringList(t.controller->pausedApps().values()), c.paused);
        EXPECT_EQ(t.controller->lastKeyAt(), t.desk.clock.now());
        // Typing and accepting only move or hide the ghost; the next decision works out what remains
        // of the suggestion.
        const bool clears = c.decision == Decision::consume ? c.dismissed : c.refreshIn != typingDelayMs;
        if (c.shown) {
            EXPECT_EQ(t.controller->suggestion().has_value(), !clears);
        }
    }
}

TEST_F(ControllerKeys, AKeyThatWentOnToTheApplicationIsOnlyTakenNoteOf)
{
    // The tap gave up waiting for an answer and the key went on: whatever it does here otherwise
    // (accept, dismiss, switch off), now it only hides the ghost and has the field read again.
    struct Case {
        const char* name;
        uint16_t code;
        QString chars;
        uint64_t flags;
    };
    const Case cases[] = {
        {"word accept", 48, "\t", 0},
        {"full accept", 50, "`", 0},
        {"escape", 53, kEsc, 0},
        {"the on/off shortcut", Settings::defaultToggleShortcut.chord().keyCode, "c",
         Settings::defaultToggleShortcut.chord().flags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysHarness t;
        t.showSuggestion();
        t.controller->start();
        InputEvent event = InputEvent::keyboard(c.code, true);
        event.flags = c.flags;
        event.unicode = c.chars;
        event.reachedApplication = true;
        EXPECT_TRUE(t.tap.handle(EventType::KeyDown, event));
        EXPECT_EQ(t.view->content, QStringLiteral("Hello "));
        EXPECT_FALSE(t.ghost.visible);
        EXPECT_FALSE(t.controller->dismissed().has_value());
        EXPECT_TRUE(t.controller->pausedApps().isEmpty());
        EXPECT_TRUE(t.desk.settings.completionsEnabled());
        const int reads = t.view->reads;
        t.advance(100);
        EXPECT_GT(t.view->reads, reads) << "the field is read again";
    }
}

TEST_F(ControllerKeys, TypingThroughMovesTheGhostAtOnce)
{
    showSuggestion();
    key(13, QStringLiteral("w"));
    EXPECT_EQ(ghost.consumed, (QList<QStringList>{{"w", "orld again"}}));
    EXPECT_EQ(ghost.hides, 0);
}

TEST_F(ControllerKeys, PauseInAppWithoutBundleIdentifierPausesNothing)
{
    local = std::make_shared<LocalTextSource>(view, 99, std::nullopt);
    desk.settings.setEscapeBehavior(EscapeBehavior::pauseInApp);
    showSuggestion();
    EXPECT_EQ(key(53, kEsc), Decision::consume);
    EXPECT_TRUE(controller->pausedApps().isEmpty());
    EXPECT_FALSE(ghost.visible);
}

TEST_F(ControllerKeys, GlobalShortcutsComeFirst)
{
    showSuggestion();
    // Control-Option-C toggles: off clears the ghost and says so.
    EXPECT_EQ(key(8, "c", kControl | kOption), Decision::consume);
    EXPECT_FALSE(desk.settings.completionsEnabled());
    EXPECT_FALSE(ghost.visible);
    EXPECT_EQ(hud.notices, (QList<QStringList>{{"Completions Off", "pause.circle"}}));

    // Control-Option-Space forces even while completions are off, and never accepts.
    answers.push_back(QStringLiteral("world again"));
    EXPECT_EQ(key(49, " ", kControl | kOption), Decision::consume);
    EXPECT_EQ(requests.size(), 1) << "the cache answers";
    EXPECT_EQ(controller->displayed(), QStringLiteral("world again"));
    EXPECT_EQ(shownCount(), 2) << "a cached answer shown as a new suggestion counts again";
    settle();
    EXPECT_EQ(controller->displayed(), QString()) << "the toggle's own refresh, unforced, clears it again";
}

TEST_F(ControllerKeys, ToggleEndsAPauseAndSwitchesOn)
{
    struct Case {
        bool enabled;
        int64_t pausedForMs; // 0: no pause; negative: an expired one
        bool on;
    };
    for (const Case& c : QList<Case>{{true, 0, false}, {false, 0, true}, {false, 3600000, true}, {true, 3600000, true},
                                     {true, -1000, false}}) {
        ControllerHarness t;
        t.desk.settings.setCompletionsEnabled(c.enabled);
        if (c.pausedForMs)
            t.desk.settings.setPausedUntil(t.desk.clock.currentDateTime().addMSecs(c.pausedForMs));
        t.controller->toggleGlobally();
        EXPECT_EQ(t.desk.settings.completionsEnabled(), c.on);
        if (c.pausedForMs > 0) {
            EXPECT_FALSE(t.desk.settings.pausedUntil());
        }
        EXPECT_EQ(t.hud.notices.value(0).value(0), c.on ? "Completions On" : "Completions Off");
        EXPECT_EQ(t.hud.notices.value(0).value(1), c.on ? "text.cursor" : "pause.circle");
        EXPECT_EQ(t.desk.clock.nextDelay(), 0) << "a refresh follows";
    }
}

TEST_F(ControllerKeys, KeysCloseTogetherTakeOneSnapshot)
{
    practice(QStringLiteral("He"));
    typeKey(QStringLiteral("l"));
    advance(5);
    typeKey(QStringLiteral("l"));
    advance(5);
    typeKey(QStringLiteral("o"));
    advance(1);
    EXPECT_EQ(view->reads, 0);
    advance(1);
    EXPECT_EQ(view->reads, 1) << "one snapshot, 12 ms after the first key";
    EXPECT_EQ(controller->lastCtx()->textBefore, QStringLiteral("Hello"));
}

TEST_F(ControllerKeys, AClickDuringAPendingRefreshGetsItsOwn)
{
    controller->start();
    practice(QStringLiteral("Hello"));
    advance(200);
    drainAx();
    view->reads = 0;
    typeKey(QStringLiteral(" "));
    advance(6);
    desk.sim.userMouseDown();
    advance(6);
    EXPECT_EQ(view->reads, 1) << "the typing refresh at 12 ms";
    advance(73);
    EXPECT_EQ(view->reads, 1);
    advance(1);
    EXPECT_EQ(view->reads, 2) << "and the click's own, 80 ms after it";
}

TEST_F(ControllerKeys, ARequestDuringASnapshotRetakesItOnceAndKeepsTheForce)
{
    SimApp& app = desk.sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    SimElement& field = app.addWindow(QStringLiteral("Draft"), QRectF(100, 100, 800, 600))
                            .addTextArea(QStringLiteral("All done."), QRectF(120, 140, 600, 300));
    field.select(9, 0);
    desk.sim.focus(field);
    controller->start();
    desk.clock.advance(50);
    ASSERT_TRUE(desk.clock.waitFor([&] { return controller->lastCtx().has_value(); }));
    settle();
    ASSERT_FALSE(controller->pendingKey()) << "after a full stop nothing is generated unless forced";

    // Hold the Accessibility queue so that the first snapshot stays in flight.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ax.queue().async([released] { released.wait(); });
    field.clearCalls();
    controller->refresh(false);
    controller->refresh(true);
    controller->refresh(false);
    release.set_value();
    ASSERT_TRUE(desk.clock.waitFor([&] { return controller->pendingKey().has_value(); }));
    ax.queue().sync([] {});
    settle();
    EXPECT_EQ(field.calls().count(QStringLiteral("AXSelectedTextRange")), 2) << field.calls().join(", ").toStdString();
}

TEST_F(ControllerKeys, FocusChangesKeepPausesWithinAnApplication)
{
    desk.settings.setUseWindowContext(true);
    SimApp& notes = desk.sim.addApp(QStringLiteral("Notes"), QStringLiteral("com.apple.Notes"));
    SimElement& first = notes.addWindow(QStringLiteral("One"), QRectF(100, 100, 800, 600))
                            .addTextArea(QStringLiteral("H"), QRectF(120, 140, 600, 300));
    SimElement& second = notes.addWindow(QStringLiteral("Two"), QRectF(200, 100, 800, 600))
                             .addTextArea(QStringLiteral("H"), QRectF(220, 140, 600, 300));
    SimApp& mail = desk.sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    SimElement& draft = mail.addWindow(QStringLiteral("Draft"), QRectF(100, 100, 800, 600))
                            .addTextArea(QStringLiteral("H"), QRectF(120, 140, 600, 300));
    QStringList names;
    QObject::connect(controller.get(), &CompletionController::frontAppNameChanged,
                     [&](const QString& name) { names << name; });
    desk.sim.focus(first);
    controller->start();
    advance(150);
    ASSERT_TRUE(desk.clock.waitFor([&] { return walks.pending() > 0; }));
    walks.runAll();
    settle();
    EXPECT_EQ(controller->frontBundleID(), QStringLiteral("com.apple.Notes"));
    EXPECT_EQ(controller->frontPid(), notes.pid());

    // A pause by Escape in Notes (shown through the practice view, which names Notes' bundle).
    local = std::make_shared<LocalTextSource>(view, 99, QStringLiteral("com.apple.Notes"));
    desk.settings.setEscapeBehavior(EscapeBehavior::pauseInApp);
    practice(QStringLiteral("Hello "));
    answers.push_back(QStringLiteral("world again"));
    controller->scheduleRefresh(0);
    advance(0);
    advance(15);
    ASSERT_TRUE(ghost.visible);
    key(53, kEsc);
    ASSERT_EQ(controller->pausedApps().size(), 1);
    view->focused = false;

    const int prewarmsBefore = prewarms;
    walks.runAll();
    desk.sim.focus(second);
    desk.clock.runUntilIdle();
    EXPECT_EQ(controller->pausedApps().size(), 1) << "another window of the same application";
    EXPECT_FALSE(controller->dismissed());
    EXPECT_GT(prewarms, prewarmsBefore);
    EXPECT_EQ(desk.clock.nextDelay(), 50);
    desk.clock.advance(150);
    ax.queue().sync([] {});
    desk.clock.runUntilIdle();
    EXPECT_EQ(walks.pending(), 0) << "nothing is read ahead where Escape paused completions";
    settle();

    desk.sim.focus(draft);
    desk.clock.runUntilIdle();
    EXPECT_TRUE(controller->pausedApps().isEmpty()) << "another application";
    desk.clock.advance(149);
    ax.queue().sync([] {});
    desk.clock.runUntilIdle();
    EXPECT_EQ(walks.pending(), 0);
    desk.clock.advance(1);
    ASSERT_TRUE(desk.clock.waitFor([&] { return walks.pending() > 0; })) << "window text is fetched ahead at +150 ms";
    settle();
    EXPECT_EQ(controller->frontAppName(), QStringLiteral("Mail"));
    EXPECT_EQ(names, (QStringList{"Notes", "Mail"}));
}

TEST_F(ControllerKeys, AnExpiredPauseIsClearedWithinTenSeconds)
{
    controller->start();
    settle();
    desk.settings.setPausedUntil(desk.clock.currentDateTime().addSecs(15));
    advance(10000);
    EXPECT_TRUE(desk.settings.pausedUntil()) << "not expired yet";
    advance(10000);
    EXPECT_FALSE(desk.settings.pausedUntil());
    EXPECT_TRUE(desk.settings.completionsEnabled());
}
