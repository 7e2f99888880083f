// The controller's fixes in the practice view: when a snapshot shows a card, applies a fix or
// sends a finished sentence to proofreading; the card's keys; the proofreading answer's checks.
#include "ControllerFixture.h"
#include "Core/Completion/FixEngine.h"
#include "FlowFixture.h"
#include <future>

using namespace moxly;
using namespace moxly::test;
using Decision = KeyTap::Decision;

namespace {

const QString kMisspelt = QStringLiteral("I said helo ");     // a confident spelling fix
const QString kUnsure = QStringLiteral("I thnk ");            // two guesses as close: not confident
const QString kLowerStart = QStringLiteral("See you soon. thanks ");  // a capitalization fix
const QString kSentence = QStringLiteral("I has a dog at home. ");    // a finished sentence

QString describe(const Fix& fix) { return fix.original + QStringLiteral("→") + fix.replacement; }

} // namespace

class FixHarness : public ControllerHarness {
public:
    FixHarness()
    {
        controller->setLocalSource(local);
        spell.setGuesses(QStringLiteral("helo"), {QStringLiteral("hello")});
        spell.setGuesses(QStringLiteral("thnk"), {QStringLiteral("thank"), QStringLiteral("think")});
        systemModel.answer(QString(), SystemModel::Response::content(QStringLiteral("I have a dog at home.")));
    }

    // The practice view holds the text with the caret at its end; one decision runs on its
    // snapshot. Answers whether completion went on (a generation was scheduled).
    bool decide(const QString& text)
    {
        view->type(text);
        controller->apply(local->snapshot(), false, 0);
        return controller->pendingKey().has_value();
    }
};

class ControllerFixes : public ::testing::Test, public FixHarness {};

TEST_F(ControllerFixes, HandleFixTable)
{
    struct Case {
        const char* name;
        FixMode mode;
        bool grammar;
        QString text;
        std::function<void(FixHarness&)> before; // runs with the default settings (suggest, grammar on)
        bool goesOn;        // completion went on for the snapshot
        QString card;       // the fix the card was shown with for the snapshot, "" for none
        bool cardVisible;
        QString field;      // the view's text afterwards ("" for unchanged)
        int proofreads;     // proofreading jobs started for the snapshot
    };
    const auto none = [](FixHarness&) {};
    const auto showCard = [](FixHarness& t) { t.decide(kMisspelt); };
    const QList<Case> cases = {
        {"everything off: the card goes", FixMode::off, false, kMisspelt, showCard, true, "", false, "", 0},
        {"fix mode off: no spelling", FixMode::off, true, kMisspelt, none, true, "", false, "", 0},
        {"fix mode off, grammar on: proofread", FixMode::off, true, kSentence, none, true, "", false, "", 1},
        {"grammar off: no proofreading", FixMode::suggest, false, kSentence, none, true, "", false, "", 0},
        {"suggest: a card", FixMode::suggest, true, kMisspelt, none, false, "helo→hello", true, "", 0},
        {"auto, confident spelling: applied", FixMode::auto_, false, kMisspelt, none, false, "", false,
         "I said hello ", 0},
        {"auto, unsure spelling: a card", FixMode::auto_, false, kUnsure, none, false, "thnk→thank", true, "", 0},
        {"auto, capitalization: a card", FixMode::auto_, false, kLowerStart, none, false, "thanks→Thanks", true, "",
         0},
        {"a dismissed capitalization goes on to completion", FixMode::suggest, true, kLowerStart,
         [](FixHarness& t) {
             t.decide(kLowerStart);
             t.key(53, kEsc);
         },
         true, "", false, "", 0},
        {"a fix applied before is not offered again in the field", FixMode::suggest, false, kMisspelt,
         [](FixHarness& t) {
             t.desk.settings.setFixMode(FixMode::auto_);
             t.decide(kMisspelt);
         },
         true, "", false, "", 0},
        {"a pending card that still applies is shown again", FixMode::suggest, false, kMisspelt,
         [](FixHarness& t) {
             t.decide(kMisspelt);
             t.card.visible = false;
         },
         false, "helo→hello", true, "", 0},
        {"a pending card that no longer applies goes", FixMode::suggest, false, QStringLiteral("I said hello "),
         showCard, true, "", false, "", 0},
        {"a sentence already sent is not sent again", FixMode::suggest, true, kSentence,
         [](FixHarness& t) {
             t.decide(kSentence);
             t.pool.runAll();
         },
         true, "", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixHarness t;
        c.before(t);
        t.card.shows.clear();
        t.desk.settings.setFixMode(c.mode);
        t.desk.settings.setGrammarFix(c.grammar);
        const int jobs = t.pool.pending();
        EXPECT_EQ(t.decide(c.text), c.goesOn);
        EXPECT_EQ(t.card.shows.isEmpty() ? QString() : describe(t.card.shows.last()), c.card);
        EXPECT_EQ(t.card.visible, c.cardVisible);
        EXPECT_EQ(t.controller->pendingFix().has_value(), c.cardVisible);
        EXPECT_EQ(t.view->content, c.field.isEmpty() ? c.text : c.field);
        EXPECT_EQ(t.pool.pending() - jobs, c.proofreads);
    }
}

TEST_F(ControllerFixes, TheAcceptKeyAppliesTheCard)
{
    learning = true;
    ASSERT_FALSE(decide(kMisspelt));
    EXPECT_EQ(key(48, QStringLiteral("\t")), Decision::consume);
    EXPECT_EQ(view->content, QStringLiteral("I said hello "));
    ASSERT_EQ(view->edits.size(), 1);
    EXPECT_EQ(view->edits[0].start, 7) << "the word and its space, nothing more";
    EXPECT_FALSE(card.visible);
    EXPECT_FALSE(controller->pendingFix());
    EXPECT_TRUE(controller->dismissedFixes().contains(controller->lastCtx()->fieldKey + "|helo|hello"));
    EXPECT_EQ(stats.today().fixes.value_or(0), 1);
    EXPECT_EQ(desk.clock.nextDelay(), 0) << "the practice view refreshes at once";
}

TEST_F(ControllerFixes, AKeyThatWentOnToTheApplicationNeitherAppliesNorDismissesTheCard)
{
    for (const auto& [code, chars] : {std::pair{uint16_t(48), QStringLiteral("\t")}, std::pair{uint16_t(53), kEsc}}) {
        SCOPED_TRACE(chars.toStdString());
        FixHarness t;
        t.learning = true;
        t.controller->start();
        ASSERT_FALSE(t.decide(kMisspelt));
        ASSERT_TRUE(t.card.visible);
        InputEvent event = InputEvent::keyboard(code, true);
        event.unicode = chars;
        event.reachedApplication = true;
        EXPECT_TRUE(t.tap.handle(EventType::KeyDown, event));
        EXPECT_FALSE(t.card.visible);
        EXPECT_EQ(t.view->content, kMisspelt);
        EXPECT_TRUE(t.view->edits.isEmpty());
        EXPECT_TRUE(t.controller->dismissedFixes().isEmpty());
        EXPECT_TRUE(FixEngine::ignored().isEmpty());
        EXPECT_TRUE(t.spell.ignoredWords().isEmpty());
        EXPECT_EQ(t.stats.today().fixes.value_or(0), 0);
    }
}

TEST_F(ControllerFixes, EscapeOnASpellingCardKeepsTheWord)
{
    learning = true;
    ASSERT_FALSE(decide(kMisspelt));
    EXPECT_EQ(key(53, kEsc), Decision::consume);
    EXPECT_FALSE(card.visible);
    EXPECT_FALSE(controller->pendingFix());
    EXPECT_EQ(view->content, kMisspelt);
    EXPECT_TRUE(FixEngine::ignored().contains(QStringLiteral("helo")));
    EXPECT_EQ(spell.ignoredWords(), QStringList{"helo"});
    const Memory::Snapshot learned = memory.snapshot();
    EXPECT_TRUE(std::any_of(learned.terms.begin(), learned.terms.end(),
                            [](const Memory::LearnedTerm& t) { return t.key == QStringLiteral("helo"); }));

    // Never offered again, in this field or another.
    card.shows.clear();
    EXPECT_TRUE(decide(kMisspelt));
    view = std::make_shared<FakeLocalTextView>();
    local = std::make_shared<LocalTextSource>(view, 99, QStringLiteral("moxly"));
    controller->setLocalSource(local);
    EXPECT_TRUE(decide(kMisspelt));
    EXPECT_TRUE(card.shows.isEmpty());
}

TEST_F(ControllerFixes, ADismissedCapitalizationIsOfferedAgainInAnotherField)
{
    ASSERT_FALSE(decide(kLowerStart));
    key(53, kEsc);
    EXPECT_TRUE(FixEngine::ignored().isEmpty());
    EXPECT_TRUE(spell.ignoredWords().isEmpty());
    EXPECT_TRUE(decide(kLowerStart)) << "not in this field";

    view = std::make_shared<FakeLocalTextView>();
    local = std::make_shared<LocalTextSource>(view, 99, QStringLiteral("moxly"));
    controller->setLocalSource(local);
    card.shows.clear();
    EXPECT_FALSE(decide(kLowerStart));
    ASSERT_EQ(card.shows.size(), 1);
    EXPECT_EQ(describe(card.shows[0]), QStringLiteral("thanks→Thanks"));
}

TEST_F(ControllerFixes, AnyOtherKeyHidesTheCardAndIsHandledFurther)
{
    ASSERT_FALSE(decide(kMisspelt));
    EXPECT_EQ(typeKey(QStringLiteral("x")), Decision::pass);
    EXPECT_FALSE(card.visible);
    EXPECT_FALSE(controller->pendingFix());
    EXPECT_EQ(desk.clock.nextDelay(), CompletionController::typingDelayMs);
}

TEST_F(ControllerFixes, AFixThatNoLongerMatchesIsNotApplied)
{
    struct Case {
        const char* name;
        std::function<void(FixHarness&)> change; // after the card showed, before the accept key
    };
    const QList<Case> cases = {
        {"a selection", [](FixHarness& t) { t.view->selStart = 2, t.view->selLength = 4; }},
        {"typed on", [](FixHarness& t) { t.view->type(kMisspelt + "and"); }},
        {"another field", [](FixHarness& t) {
             t.view = std::make_shared<FakeLocalTextView>();
             t.view->type(kMisspelt);
             t.local = std::make_shared<LocalTextSource>(t.view, 99, QStringLiteral("moxly"));
             t.controller->setLocalSource(t.local);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixHarness t;
        ASSERT_FALSE(t.decide(kMisspelt));
        c.change(t);
        const QString text = t.view->content;
        EXPECT_EQ(t.key(48, QStringLiteral("\t")), Decision::consume);
        EXPECT_EQ(t.view->content, text);
        EXPECT_TRUE(t.view->edits.isEmpty());
        EXPECT_FALSE(t.card.visible);
        EXPECT_TRUE(t.controller->dismissedFixes().isEmpty());
        EXPECT_EQ(t.stats.today().fixes.value_or(0), 0);
        EXPECT_EQ(t.desk.clock.nextDelay(), 0);
    }
}

TEST_F(ControllerFixes, AGrammarAnswerShowsACardWhileTheTextStaysAsItWas)
{
    desk.settings.setFixMode(FixMode::auto_);
    EXPECT_TRUE(decide(kSentence)) << "completion goes on while the sentence is proofread";
    EXPECT_EQ(controller->proofed(), QStringList{"I has a dog at home."});
    pool.runAll();
    settle();
    ASSERT_EQ(systemModel.calls().size(), 1);
    EXPECT_EQ(systemModel.calls()[0].prompt, QStringLiteral("I has a dog at home."));
    ASSERT_EQ(card.shows.size(), 1);
    EXPECT_EQ(card.shows[0],
              (Fix{Fix::Kind::grammar, "I has a dog at home.", "I have a dog at home.", " ", false}));
    EXPECT_EQ(controller->pendingFix()->location, qint64(kSentence.size()));
    EXPECT_FALSE(controller->pendingKey()) << "the ghost suggestion gives way to the card";
    EXPECT_EQ(view->content, kSentence) << "never applied by itself, even in auto mode";

    EXPECT_EQ(key(50, QStringLiteral("`")), Decision::consume) << "the accept-all key applies it too";
    EXPECT_EQ(view->content, QStringLiteral("I have a dog at home. "));
}

TEST_F(ControllerFixes, AGrammarAnswerAfterAnotherKeyIsDiscarded)
{
    struct Case {
        const char* name;
        std::function<void(FixHarness&)> meanwhile;
    };
    const QList<Case> cases = {
        {"typed on", [](FixHarness& t) { t.decide(kSentence + "W"); }},
        {"the caret moved", [](FixHarness& t) {
             t.view->selStart = 3;
             t.controller->apply(t.local->snapshot(), false, 0);
         }},
        {"no field", [](FixHarness& t) { t.controller->apply(std::nullopt, false, 0); }},
        {"a focus change", [](FixHarness& t) { t.controller->focusDidChange(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixHarness t;
        t.decide(kSentence);
        c.meanwhile(t);
        t.pool.runAll();
        t.settle();
        EXPECT_TRUE(t.card.shows.isEmpty());
        EXPECT_FALSE(t.controller->pendingFix());
    }

    // The key alone, before any snapshot: the answer still finds the text as it was.
    FixHarness t;
    t.decide(kSentence);
    t.pool.runAll();
    t.settle();
    EXPECT_EQ(t.card.shows.size(), 1);
}

TEST_F(ControllerFixes, ADismissedGrammarFixIsNotShownAgainInTheField)
{
    decide(kSentence);
    pool.runAll();
    settle();
    ASSERT_TRUE(card.visible);
    key(53, kEsc);
    EXPECT_TRUE(controller->dismissedFixes().contains(controller->lastCtx()->fieldKey +
                                                      "|I has a dog at home.|I have a dog at home."));
    EXPECT_TRUE(FixEngine::ignored().isEmpty()) << "only spelling dismissals touch the word lists";

    // The sentence is proofread once; the same correction of it in this field would not show.
    card.shows.clear();
    decide(QStringLiteral("Hi. ") + kSentence);
    EXPECT_EQ(pool.pending(), 0);
    EXPECT_TRUE(card.shows.isEmpty());
}

TEST_F(ControllerFixes, ProofreadingKeepsTheNewestSixtySentencesAcrossFields)
{
    const auto sentence = [](int i) { return QStringLiteral("This is sentence number %1 here.").arg(i); };
    for (int i = 0; i < 61; ++i)
        decide(sentence(i) + " ");
    EXPECT_EQ(pool.pending(), 61);
    EXPECT_EQ(controller->proofed().size(), CompletionController::maxProofed);
    EXPECT_EQ(controller->proofed().first(), sentence(1));

    // Another field: a sentence among the last sixty is not sent again; the one that fell out is.
    view = std::make_shared<FakeLocalTextView>();
    local = std::make_shared<LocalTextSource>(view, 99, QStringLiteral("moxly"));
    controller->setLocalSource(local);
    decide(sentence(30) + " ");
    EXPECT_EQ(pool.pending(), 61);
    decide(sentence(0) + " ");
    EXPECT_EQ(pool.pending(), 62);
}

TEST_F(ControllerFixes, ANewSnapshotCancelsTheRunningProofreading)
{
    decide(kSentence);
    decide(QStringLiteral("Something else entirely"));
    pool.runAll();
    settle();
    EXPECT_TRUE(card.shows.isEmpty());
    EXPECT_FALSE(controller->pendingFix());
}

TEST_F(ControllerFixes, DebugLogLines)
{
    desk.defaults.set(Settings::debugLoggingKey, true);
    decide(kMisspelt);
    key(48, QStringLiteral("\t"));
    settle(); // the refresh after the fix; a later decision would cancel the proofreading
    decide(kSentence);
    pool.runAll();
    settle();
    key(53, kEsc);
    view->type(QStringLiteral("Hello"));
    answers.push_back(QStringLiteral(" \"big\" world"));
    controller->scheduleRefresh(0);
    advance(0);
    advance(qint64(desk.settings.debounceMs()));
    key(50, QStringLiteral("`"));

    QStringList lines;
    for (const QString& line : desk.logText().split(u'\n', Qt::SkipEmptyParts)) {
        const QString message = line.mid(13);
        if (message.startsWith(QStringLiteral("fix ")) || message.startsWith(QStringLiteral("applied fix ")) ||
            message.startsWith(QStringLiteral("grammar fix: ")) || message.startsWith(QStringLiteral("accept ")))
            lines << message;
    }
    EXPECT_EQ(lines, (QStringList{
                         "fix spelling: \"helo\" → \"hello\"",
                         "applied fix \"helo\" → \"hello\"",
                         "grammar fix: \"I has a dog at home.\" → \"I have a dog at home.\"",
                         "fix grammar: \"I has a dog at home.\" → \"I have a dog at home.\"",
                         "accept \" \\\"big\\\" world\"",
                     }));
}

TEST(FixInAnotherApplication, TheAcceptKeyIsAnsweredAtOnceAndTheFixAppliedAfterTheRead)
{
    // The key that applies a card is answered before the field is read: the read goes to the
    // Accessibility queue (an application that does not answer would keep every key of the
    // session waiting). The fix follows once the read lands, unless the key went on to the
    // application meanwhile, or the user typed on before it.
    struct Case {
        const char* name;
        std::function<void(FlowHarness&)> meanwhile; // after the answer, before the read lands
        QStringList posted;
        QString field;
    };
    const QStringList applied{"⌫", "⌫", "⌫", "⌫", "⌫", "hello "};
    const QList<Case> cases = {
        {"nothing else", nullptr, applied, QStringLiteral("I said hello ")},
        {"the tap gave up on the answer: the key went on",
         [](FlowHarness& t) {
             t.field->setText(QStringLiteral("I said helo \t")).select(13);
             InputEvent tab = InputEvent::keyboard(48, true);
             tab.unicode = QStringLiteral("\t");
             tab.reachedApplication = true;
             t.tap.handle(EventType::KeyDown, tab);
         },
         {}, QStringLiteral("I said helo \t")},
        {"a key typed on", [](FlowHarness& t) { t.desk.sim.userTypes(QStringLiteral("x")); }, {},
         QStringLiteral("I said helo x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness t;
        t.openMail(QStringLiteral("I said helo"));
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(12);
        ASSERT_TRUE(t.card.visible);
        t.field->clearCalls();
        t.desk.sim.clearEventLog();
        {
            // The Accessibility queue is busy meanwhile: no read of the field can land.
            std::promise<void> queueFree;
            t.ax.queue().async([free = queueFree.get_future().share()] { free.wait(); });
            EXPECT_EQ(t.key(48, QStringLiteral("\t")), Decision::consume);
            EXPECT_TRUE(t.field->calls().isEmpty()) << "read while the key waited: " << t.field->calls().join(", ").toStdString();
            EXPECT_FALSE(t.card.visible);
            if (c.meanwhile)
                c.meanwhile(t);
            queueFree.set_value();
        }
        t.pump(200);
        EXPECT_EQ(postedKeys(t.desk.sim), c.posted);
        EXPECT_EQ(t.field->text(), c.field);
        EXPECT_EQ(t.card.shows.size(), 1) << "the card does not come back while the fix is on its way";
    }
}
