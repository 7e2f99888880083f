// Whole flows through the controller: typing into a field of another application on the simulated
// desktop (snapshots on the Accessibility queue, insertion as marked key events that pass the
// event tap) and into the practice view, up to the refresh that confirms each accept and fix.
#include "FlowFixture.h"

using namespace moxly;
using namespace moxly::test;
using Decision = KeyTap::Decision;

class ControllerFlow : public ::testing::Test, public FlowHarness {};

TEST_F(ControllerFlow, TypeAcceptAWordThenTheRestInAnotherApplication)
{
    openMail(QStringLiteral("Thanks for your"));
    answers.push_back(QStringLiteral("help, see you soon"));
    desk.sim.userTypes(QStringLiteral(" "));
    pump(40);
    ASSERT_EQ(requests.size(), 1);
    ASSERT_EQ(controller->displayed(), QStringLiteral("help, see you soon"));
    ASSERT_TRUE(ghost.visible);

    // Typing what the ghost proposes moves it at once, and the snapshot reuses it without the model.
    desk.sim.userTypes(QStringLiteral("h"));
    EXPECT_EQ(controller->displayed(), QStringLiteral("elp, see you soon"));
    EXPECT_EQ(ghost.consumed.last(), (QStringList{"h", "elp, see you soon"}));
    pump(12);
    EXPECT_EQ(before(), QStringLiteral("Thanks for your h"));
    EXPECT_EQ(ghost.shows.last().text, QStringLiteral("elp, see you soon"));
    EXPECT_FALSE(ghost.shows.last().fadeIn);

    // Tab takes the next word with its comma and space; the key itself never reaches Mail.
    desk.sim.clearEventLog();
    desk.sim.userKey(48, QStringLiteral("\t"));
    EXPECT_EQ(postedKeys(desk.sim), QStringList{"elp, "});
    EXPECT_EQ(desk.sim.swallowedEvents().size(), 1);
    EXPECT_EQ(field->text(), QStringLiteral("Thanks for your help, "));
    EXPECT_EQ(controller->displayed(), QStringLiteral("see you soon"));
    EXPECT_EQ(ghost.consumed.last(), (QStringList{"elp, ", "see you soon"}));
    EXPECT_EQ(msUntilSnapshotOf(QStringLiteral("Thanks for your help, ")), CompletionController::acceptDelayMs);
    EXPECT_EQ(ghost.shows.last().text, QStringLiteral("see you soon")) << "confirmed by type-through reuse";

    // The accept-all key takes the rest; the ghost goes.
    desk.sim.clearEventLog();
    desk.sim.userKey(50, QStringLiteral("`"));
    EXPECT_EQ(postedKeys(desk.sim), QStringList{"see you soon"});
    EXPECT_EQ(field->text(), QStringLiteral("Thanks for your help, see you soon"));
    EXPECT_EQ(controller->displayed(), QString());
    EXPECT_FALSE(ghost.visible);
    EXPECT_EQ(msUntilSnapshotOf(field->text()), CompletionController::acceptDelayMs);

    EXPECT_EQ(requests.size(), 1) << "one model call for the whole flow";
    EXPECT_EQ(stats.today().accepts, 2);
    EXPECT_EQ(stats.today().wordsAccepted, 4);
    const Memory::Snapshot learned = memory.snapshot();
    ASSERT_EQ(learned.phrases.size(), 2);
    EXPECT_EQ(learned.phrases[0].accepted, QStringLiteral("see you soon"));
    EXPECT_EQ(learned.phrases[0].app, QStringLiteral("Mail"));
}

TEST_F(ControllerFlow, SpellingCardsInAnotherApplication)
{
    // Accepted with Tab: Deletes for the word and its space, then the correction.
    {
        FlowHarness t;
        t.openMail(QStringLiteral("I said helo"));
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(12);
        ASSERT_TRUE(t.card.visible);
        t.desk.sim.clearEventLog();
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.drainAx(); // the field's read, after the key's answer
        EXPECT_EQ(postedKeys(t.desk.sim), (QStringList{"⌫", "⌫", "⌫", "⌫", "⌫", "hello "}));
        EXPECT_EQ(t.field->text(), QStringLiteral("I said hello "));
        EXPECT_EQ(t.msUntilSnapshotOf(QStringLiteral("I said hello ")), CompletionController::fixDelayMs);
        EXPECT_EQ(t.stats.today().fixes.value_or(0), 1);
    }
    // Applied at once in auto mode: no card.
    {
        FlowHarness t;
        t.desk.settings.setFixMode(FixMode::auto_);
        t.openMail(QStringLiteral("I said helo"));
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(12);
        t.drainAx(); // the field's read for the fix
        EXPECT_TRUE(t.card.shows.isEmpty());
        EXPECT_EQ(postedKeys(t.desk.sim), (QStringList{"⌫", "⌫", "⌫", "⌫", "⌫", "hello "}));
        EXPECT_EQ(t.field->text(), QStringLiteral("I said hello "));
        EXPECT_EQ(t.msUntilSnapshotOf(QStringLiteral("I said hello ")), CompletionController::fixDelayMs);
    }
    // Dismissed with Escape: Mail never sees the Escape, and the word is the user's from now on.
    {
        FlowHarness t;
        t.openMail(QStringLiteral("I said helo"));
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(12);
        ASSERT_TRUE(t.card.visible);
        t.desk.sim.userKey(53, kEsc);
        EXPECT_EQ(t.desk.sim.swallowedEvents().size(), 1);
        EXPECT_FALSE(t.card.visible);
        EXPECT_TRUE(postedKeys(t.desk.sim).isEmpty());
        EXPECT_EQ(t.spell.ignoredWords(), QStringList{"helo"});
        t.desk.sim.userTypes(QStringLiteral("helo "));
        t.pump(12);
        EXPECT_EQ(t.before(), QStringLiteral("I said helo helo "));
        EXPECT_EQ(t.card.shows.size(), 1) << "never offered again";
        const Memory::Snapshot learned = t.memory.snapshot();
        EXPECT_TRUE(std::any_of(learned.terms.begin(), learned.terms.end(),
                                [](const Memory::LearnedTerm& term) { return term.key == QStringLiteral("helo"); }));
    }
}

TEST_F(ControllerFlow, AGrammarCardWithAnEmojiInAnotherApplicationDeletesWholeCharacters)
{
    systemModel.answer(QString(), SystemModel::Response::content(QStringLiteral("My dog 🐶 is happy today.")));
    openMail(QStringLiteral("My dog 🐶 are happy today"));
    desk.sim.userTypes(QStringLiteral(". "));
    pump(12);
    pool.runAll();
    pump(0);
    ASSERT_TRUE(card.visible);
    desk.sim.clearEventLog();
    desk.sim.userKey(48, QStringLiteral("\t"));
    drainAx(); // the field's read, after the key's answer
    const QStringList keys = postedKeys(desk.sim);
    ASSERT_GT(keys.size(), 26);
    EXPECT_EQ(keys.mid(0, 26), QStringList(26, QStringLiteral("⌫"))) << "25 characters of the sentence and the space";
    EXPECT_EQ(keys.mid(26).join(QString()), QStringLiteral("My dog 🐶 is happy today. ")) << "in chunks";
    EXPECT_EQ(field->text(), QStringLiteral("My dog 🐶 is happy today. "));
}

class PracticeFlow : public ::testing::Test, public FlowHarness {};

TEST_F(PracticeFlow, AcceptsAndRefreshesAtOnce)
{
    practice(QStringLiteral("Hello"));
    answers.push_back(QStringLiteral(" world, again and more"));
    controller->scheduleRefresh(0);
    advance(0);
    advance(qint64(desk.settings.debounceMs()));
    ASSERT_EQ(controller->displayed(), QStringLiteral(" world, again and more"));

    desk.settings.setWordAcceptIncludesPunctuation(false);
    desk.settings.setTabShortcutsEnabled(false); // the practice view honours the accept keys anyway
    EXPECT_EQ(key(48, QStringLiteral("\t")), Decision::consume);
    EXPECT_EQ(view->content, QStringLiteral("Hello world"));
    EXPECT_EQ(desk.clock.nextDelay(), 0);
    advance(0);
    EXPECT_EQ(before(), QStringLiteral("Hello world"));
    EXPECT_EQ(controller->displayed(), QStringLiteral(", again and more"));

    EXPECT_EQ(key(48, QStringLiteral("\t")), Decision::consume);
    EXPECT_EQ(view->content, QStringLiteral("Hello world, "));
    advance(0);
    EXPECT_EQ(key(50, QStringLiteral("`")), Decision::consume);
    EXPECT_EQ(view->content, QStringLiteral("Hello world, again and more"));
    EXPECT_FALSE(ghost.visible);
    EXPECT_EQ(desk.clock.nextDelay(), 0);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_EQ(stats.today().accepts, 3);
}

TEST_F(PracticeFlow, AcceptingTheLastWordOrWithNothingToTakeLeavesNoGhost)
{
    struct Case {
        const char* name;
        QString suggestion;
        uint16_t code;
        QString field;     // afterwards
        bool ghostVisible;
    };
    const QList<Case> cases = {
        {"the last word has no space after it", " world", 48, "Hello world", false},
        {"a leading tab gives an empty piece: nothing happens", "\tworld", 48, "Hello", true},
        {"the whole suggestion with its leading spaces", "  world again", 50, "Hello  world again", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness t;
        t.practice(QStringLiteral("Hello"));
        t.answers.push_back(c.suggestion);
        t.controller->scheduleRefresh(0);
        t.advance(0);
        t.advance(qint64(t.desk.settings.debounceMs()));
        ASSERT_TRUE(t.ghost.visible) << t.controller->displayed().toStdString();
        EXPECT_EQ(t.key(c.code, QString()), Decision::consume);
        EXPECT_EQ(t.view->content, c.field);
        EXPECT_EQ(t.ghost.visible, c.ghostVisible);
    }
}

TEST_F(PracticeFlow, AFixWithAnEmojiOrACombiningMarkLeavesNothingBehind)
{
    struct Case {
        QString text;       // typed, the caret after it
        QString correction; // the model's
        QString field;      // afterwards
    };
    const QList<Case> cases = {
        {"My dog 🐶 are happy today. ", "My dog 🐶 is happy today.", "My dog 🐶 is happy today. "},
        {"The cafe\u0301 are open all day. ", "The cafe\u0301 is open all day.", "The cafe\u0301 is open all day. "},
        {"Hi.\nMy 👩‍💻 friends is coding now! ", "My 👩‍💻 friends are coding now!",
         "Hi.\nMy 👩‍💻 friends are coding now! "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FlowHarness t;
        t.systemModel.answer(QString(), SystemModel::Response::content(c.correction));
        t.practice(c.text);
        t.controller->scheduleRefresh(0);
        t.advance(0);
        t.pool.runAll();
        t.settle();
        ASSERT_TRUE(t.card.visible);
        EXPECT_EQ(t.key(48, QStringLiteral("\t")), Decision::consume);
        EXPECT_EQ(t.view->content, c.field);
        EXPECT_EQ(t.desk.clock.nextDelay(), 0) << "the practice view refreshes at once";
    }
}

TEST_F(ControllerFlow, EscapeBeforeTheSnapshotOfAnAcceptDismissesWhereTheCaretIsNow)
{
    // On a busy machine the user may dismiss the rest of a suggestion before the snapshot that
    // follows an accept (or a key that typed what the ghost proposed) has come back.
    openMail(QStringLiteral("Thanks for your"));
    answers.push_back(QStringLiteral("help, see you soon"));
    answers.push_back(QStringLiteral("see you soon"));
    desk.sim.userTypes(QStringLiteral(" "));
    pump(40);
    ASSERT_EQ(controller->displayed(), QStringLiteral("help, see you soon"));
    desk.sim.userTypes(QStringLiteral("h"));
    desk.sim.userKey(48, QStringLiteral("\t"));
    ASSERT_EQ(field->text(), QStringLiteral("Thanks for your help, "));
    ASSERT_EQ(before(), QStringLiteral("Thanks for your ")) << "the snapshots are still to come";
    desk.sim.clearEventLog();
    desk.sim.userKey(53, kEsc);
    EXPECT_EQ(desk.sim.swallowedEvents().size(), 1);
    ASSERT_TRUE(controller->dismissed());
    EXPECT_EQ(controller->dismissed()->location, field->text().size());

    // The snapshot of the new caret finds the suggestion dismissed there.
    EXPECT_GE(msUntilSnapshotOf(field->text()), 0);
    pump(200);
    EXPECT_FALSE(ghost.visible);
    EXPECT_EQ(requests.size(), 1);
}
