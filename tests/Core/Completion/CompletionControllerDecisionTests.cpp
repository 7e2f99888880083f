// The completion decision: where completion may run and where the text invites it, reuse of the
// suggestion on screen, the cache, generations and their staleness.
#include "ControllerFixture.h"
#include "Platform/Events.h"
#include <future>

using namespace moxly;
using namespace moxly::test;

class DecisionHarness : public ControllerHarness {
public:
    // A snapshot of the practice field with the text before the caret and after it.
    TextContext snapshot(const QString& before, const QString& after = {})
    {
        view->content = before + after;
        view->selStart = before.size();
        view->selLength = 0;
        controller->setLocalSource(local);
        return *local->snapshot();
    }

    // Lets the debounce run out and every generation answer.
    void generate() { advance(qint64(desk.settings.debounceMs())); }

    // The practice view holds the text; a refresh decides, the engine answers, the ghost shows it.
    void showAnswer(const QString& before, const QString& answer)
    {
        snapshot(before);
        answers.push_back(answer);
        controller->scheduleRefresh(0);
        advance(0);
        generate();
    }

    // Escape on a suggestion shown after "Hello " with the given behaviour.
    void escapeSuggestion(EscapeBehavior behaviour)
    {
        desk.settings.setEscapeBehavior(behaviour);
        showAnswer(QStringLiteral("Hello "), QStringLiteral("world again"));
        ASSERT_TRUE(ghost.visible);
        controller->handleKey(53, 0, QStringLiteral("\x1b"));
        desk.settings.setEscapeBehavior(EscapeBehavior::dismiss);
    }
    void pauseApp() { escapeSuggestion(EscapeBehavior::pauseInApp); }
    void dismissHere() { escapeSuggestion(EscapeBehavior::dismiss); }
};

class ControllerDecision : public ::testing::Test, public DecisionHarness {};

TEST_F(ControllerDecision, BaseConditions)
{
    struct Case {
        const char* name;
        std::function<void(DecisionHarness&, TextContext&)> setUp;
        bool allowed, forcedAllowed;
    };
    const QList<Case> cases = {
        {"plain", [](auto&, auto&) {}, true, true},
        {"secure input", [](auto& t, auto&) { t.desk.sim.setSecureInput(true); }, false, false},
        {"selection", [](auto&, auto& c) { c.hasSelection = true; }, false, false},
        {"completions off", [](auto& t, auto&) { t.desk.settings.setCompletionsEnabled(false); }, false, true},
        {"paused",
         [](auto& t, auto&) { t.desk.settings.setPausedUntil(t.desk.clock.currentDateTime().addSecs(60)); }, false,
         true},
        {"app disabled", [](auto& t, auto& c) { t.desk.settings.setApp(*c.bundleID, "Moxly", false); }, false, true},
        {"off by default, no bundle",
         [](auto& t, auto& c) {
             t.desk.settings.setEnableByDefault(false);
             c.bundleID.reset();
         },
         false, true},
        {"paused by escape", [](auto& t, auto&) { t.pauseApp(); }, false, true},
        {"disabled domain",
         [](auto& t, auto& c) {
             c.domain = QStringLiteral("bank.example");
             t.desk.settings.setDisabledDomains({"bank.example"});
         },
         false, true},
        {"other domain disabled",
         [](auto& t, auto& c) {
             c.domain = QStringLiteral("news.example");
             t.desk.settings.setDisabledDomains({"bank.example"});
         },
         true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DecisionHarness t;
        TextContext c = t.snapshot(QStringLiteral("Hello "));
        k.setUp(t, c);
        EXPECT_EQ(t.controller->baseAllowed(c, false), k.allowed);
        EXPECT_EQ(t.controller->baseAllowed(c, true), k.forcedAllowed);
    }
}

TEST_F(ControllerDecision, Invitation)
{
    struct Case {
        const char* name;
        QString before, after;
        std::function<void(DecisionHarness&)> setUp;
        bool invited, forcedInvited;
    };
    const auto none = [](DecisionHarness&) {};
    const QList<Case> cases = {
        {"a word", "Hello ", "", none, true, true},
        {"a full stop", "All done.", "", none, false, true},
        {"an exclamation", "Great!", "", none, false, true},
        {"an ellipsis", "Well...", "", none, true, true},
        {"a line break", "Dear Ada,\n", "", none, false, true},
        {"a carriage return", "Dear Ada,\r", "", none, false, true},
        {"before a closing parenthesis", "(see ", " )", none, true, true},
        {"before a closing quote", "“see ", "”", none, true, true},
        {"before closers and a line", "(see ", ")\"\nmore text", none, true, true},
        {"before a letter", "see ", "you", none, false, true},
        {"before a letter, mid-line on", "see ", "you",
         [](DecisionHarness& t) { t.desk.settings.setMidLineCompletion(true); }, true, true},
        {"blanks after", "see ", " \t ", none, true, true},
        {"one character", "a", "", none, false, false},
        {"one character among blanks", " \n a \n", "", none, false, false},
        {"two characters", "ab", "", none, true, true},
        {"a typo", "Hello wrodl", "", [](DecisionHarness& t) { t.desk.settings.setSuppressOnTypo(true); }, false,
         true},
        {"a typo, suppression off", "Hello wrodl", "", none, true, true},
        {"at the dismissed caret", "Hello ", "", [](DecisionHarness& t) { t.dismissHere(); }, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DecisionHarness t;
        const TextContext c = t.snapshot(k.before, k.after);
        k.setUp(t);
        EXPECT_EQ(t.controller->canComplete(c, false), k.invited);
        EXPECT_EQ(t.controller->canComplete(c, true), k.forcedInvited);
    }
    DecisionHarness t;
    TextContext c = t.snapshot(QStringLiteral("All done."));
    c.hasSelection = true;
    EXPECT_FALSE(t.controller->canComplete(c, true)) << "never with a selection";
    c.hasSelection = false;
    t.desk.sim.setSecureInput(true);
    EXPECT_FALSE(t.controller->canComplete(c, true)) << "never with secure input";
}

TEST_F(ControllerDecision, TypingThroughReusesTheSuggestionWithoutFadingOrCountingAgain)
{
    showAnswer(QStringLiteral("Hello "), QStringLiteral("world again"));
    EXPECT_EQ(ghost.shows, (QList<FakeGhost::Shown>{{"world again", true}}));
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(requests.value(0).textBefore, QStringLiteral("Hello "));

    typeKey(QStringLiteral("w"));
    typeKey(QStringLiteral("o"));
    advance(CompletionController::typingDelayMs);
    EXPECT_EQ(ghost.shows.last(), (FakeGhost::Shown{"rld again", false}));
    EXPECT_EQ(controller->displayed(), QStringLiteral("rld again"));
    EXPECT_EQ(controller->suggestion()->text, QStringLiteral("world again")) << "the record stays as it was made";
    EXPECT_EQ(shownCount(), 1);
    EXPECT_EQ(requests.size(), 1);

    // Back past the start of the suggestion: a new decision (the old text is cached).
    view->type(QStringLiteral("Hell"));
    controller->scheduleRefresh(0);
    advance(0);
    EXPECT_FALSE(ghost.visible);
    EXPECT_EQ(controller->pendingKey(), CompletionController::cacheKey(*local->snapshot()));
}

TEST_F(ControllerDecision, TheCacheKeepsEightyKeysFirstInFirstOut)
{
    const auto text = [](int i) { return QStringLiteral("Note %1 is ").arg(i); };
    for (int i = 0; i < 81; ++i) {
        showAnswer(text(i), QStringLiteral("the end"));
        controller->clear();
    }
    ASSERT_EQ(requests.size(), 81);
    showAnswer(text(1), QStringLiteral("unused"));
    EXPECT_EQ(requests.size(), 81) << "the second key is still cached";
    EXPECT_EQ(controller->displayed(), QStringLiteral("the end"));
    controller->clear();
    answers.clear();
    showAnswer(text(0), QStringLiteral("the end"));
    EXPECT_EQ(requests.size(), 82) << "the first key was dropped by the 81st";
}

TEST_F(ControllerDecision, TheCacheKeyIsTheFieldAndTheLast160Characters)
{
    const TextContext c = snapshot(QString(40, QLatin1Char('x')) + QString(160, QLatin1Char('y')));
    EXPECT_EQ(CompletionController::cacheKey(c), c.fieldKey + "|" + QString(160, QLatin1Char('y')));
}

TEST_F(ControllerDecision, ARepeatedSnapshotLeavesTheScheduledGenerationAlone)
{
    snapshot(QStringLiteral("Hello "));
    controller->refresh(false);
    advance(10);
    controller->refresh(false);
    advance(4);
    EXPECT_TRUE(requests.isEmpty());
    advance(1);
    EXPECT_EQ(requests.size(), 1) << "15 ms after the first snapshot, not after the second";
}

TEST_F(ControllerDecision, TheRequestCarriesTheSnapshotAndTheLength)
{
    desk.settings.setLength(CompletionLength::long_);
    snapshot(QStringLiteral("Thanks for "), QStringLiteral(" )\nSee you"));
    answers.push_back(QStringLiteral("your help"));
    controller->refresh(false);
    generate();
    ASSERT_EQ(requests.size(), 1);
    const CompletionRequest& r = requests[0];
    EXPECT_EQ(r.appName, QStringLiteral("Notes"));
    EXPECT_EQ(r.bundleID, QStringLiteral("moxly"));
    EXPECT_EQ(r.windowTitle, QStringLiteral("Practice"));
    EXPECT_EQ(r.textBefore, QStringLiteral("Thanks for "));
    EXPECT_EQ(r.textAfter, QStringLiteral(" )")) << "the rest of the line, unchanged";
    EXPECT_EQ(r.length, CompletionLength::long_);
    EXPECT_FALSE(r.windowText);

    snapshot(QStringLiteral("Thanks, "), QStringLiteral(" \nSee you"));
    controller->refresh(false);
    generate();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[1].textAfter) << "blanks are no rest of the line";
}

TEST_F(ControllerDecision, StaleAnswers)
{
    struct Case {
        const char* name;
        std::function<void(DecisionHarness&)> meanwhile; // while the engine works
        QList<FakeGhost::Shown> shows;
        bool newDecision; // a generation for the new text follows
        const char* log;
    };
    const QList<Case> cases = {
        {"a click", [](DecisionHarness& t) { t.desk.sim.userMouseDown(); }, {}, true,
         "gen cancelled tokenMatch=false taskCancelled=true"},
        {"a key that matches", [](DecisionHarness& t) { t.typeKey(QStringLiteral("w")); }, {{"orld again", true}},
         false, "show sinceKey=0ms inline=true"},
        {"a key that does not match", [](DecisionHarness& t) { t.typeKey(QStringLiteral("x")); }, {}, true,
         "gen ctx=0ms model=0ms sinceKey=0ms raw=\"world again\" clean=\"world again\" ctxChars=0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DecisionHarness t;
        t.desk.enableLog();
        t.controller->start();
        t.advance(200);
        t.drainAx();
        t.snapshot(QStringLiteral("Hello "));
        t.answers.push_back(QStringLiteral("world again"));
        t.controller->refresh(false);
        t.desk.clock.advance(15);
        t.desk.clock.runUntilIdle();
        ASSERT_EQ(t.pool.pending(), 1) << "the engine is at work";
        k.meanwhile(t);
        t.settle();
        EXPECT_EQ(t.ghost.shows, k.shows);
        EXPECT_TRUE(t.desk.logText().contains(QString::fromUtf8(k.log))) << t.desk.logText().toStdString();
        t.advance(100);
        EXPECT_EQ(t.requests.size(), k.newDecision ? 2 : 1);
    }
}

TEST_F(ControllerDecision, AFreshSnapshotAfterANewerDecisionChangesNothing)
{
    SimApp& app = desk.sim.addApp(QStringLiteral("Mail"), QStringLiteral("com.apple.mail"));
    SimElement& field = app.addWindow(QStringLiteral("Draft"), QRectF(100, 100, 800, 600))
                            .addTextArea(QStringLiteral("Thanks for "), QRectF(120, 140, 600, 300));
    field.select(11, 0);
    desk.sim.focus(field);
    controller->start();
    desk.clock.advance(50);
    ASSERT_TRUE(desk.clock.waitFor([&] { return controller->pendingKey().has_value(); }));
    answers.push_back(QStringLiteral("your help"));
    advance(15);
    ASSERT_TRUE(desk.clock.waitFor([&] { return ghost.visible; }));
    const TextContext thanks = *controller->lastCtx();
    controller->clear();

    // A generation for "Hello " answers; its fresh snapshot waits on the held queue while the user
    // goes back to "Thanks for " and the cache shows that suggestion again.
    field.setText(QStringLiteral("Hello "));
    field.select(6, 0);
    controller->refresh(false);
    ASSERT_TRUE(desk.clock.waitFor([&] { return controller->pendingKey().has_value(); }));
    answers.push_back(QStringLiteral("world again"));
    desk.clock.advance(15);
    desk.clock.runUntilIdle();
    ASSERT_EQ(pool.pending(), 1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ax.queue().async([released] { released.wait(); });
    pool.runAll();
    desk.clock.runUntilIdle(); // the answer: the fresh snapshot is queued
    controller->apply(thanks, false, 1);
    ASSERT_EQ(controller->displayed(), QStringLiteral("your help"));
    release.set_value();
    ax.queue().sync([] {});
    settle();
    EXPECT_EQ(controller->displayed(), QStringLiteral("your help"));
    ASSERT_TRUE(controller->suggestion());
    EXPECT_EQ(controller->suggestion()->text, QStringLiteral("your help"));
    EXPECT_EQ(controller->lastCtx()->textBefore, QStringLiteral("Thanks for "));
}

TEST_F(ControllerDecision, OnDemandOnlyTheForceShortcutGenerates)
{
    desk.settings.setOnlyOnDemand(true);
    snapshot(QStringLiteral("Hello "));
    controller->refresh(false);
    advance(1000);
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_FALSE(controller->pendingKey());

    answers.push_back(QStringLiteral("world again"));
    EXPECT_EQ(controller->handleKey(49, EventFlags::Control | EventFlags::Option, QStringLiteral(" ")), KeyTap::Decision::consume);
    EXPECT_EQ(desk.clock.nextDelay(), 0) << "no debounce when forced";
    settle();
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(controller->displayed(), QStringLiteral("world again"));

    // A cached answer still shows without the shortcut.
    controller->clear();
    controller->refresh(false);
    settle();
    EXPECT_EQ(controller->displayed(), QStringLiteral("world again"));
    EXPECT_EQ(requests.size(), 1);
}

TEST_F(ControllerDecision, NoSnapshotHidesEverything)
{
    showAnswer(QStringLiteral("Hello "), QStringLiteral("world again"));
    ASSERT_TRUE(ghost.visible);
    view->focused = false; // and the simulated desktop has no focused field
    controller->refresh(false);
    ASSERT_TRUE(desk.clock.waitFor([&] { return !controller->lastCtx(); }));
    EXPECT_FALSE(ghost.visible);
    EXPECT_FALSE(controller->suggestion());
}

TEST_F(ControllerDecision, EmptyAndRejectedAnswersShowNothing)
{
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(" \n ")}) {
        DecisionHarness t;
        t.snapshot(QStringLiteral("Hello "));
        t.answers.push_back(answer);
        t.controller->refresh(false);
        t.generate();
        EXPECT_EQ(t.requests.size(), 1);
        EXPECT_FALSE(t.ghost.visible);
        EXPECT_FALSE(t.controller->pendingKey());
        EXPECT_EQ(t.shownCount(), 0);
    }
}
