// Snapshots that are older than what the program typed into the field: read before an accept, a
// key typed through the ghost or an applied fix and delivered after it, or read from an
// application that takes the program's keys late or loses them.
#include "FlowFixture.h"

using namespace moxly;
using namespace moxly::test;

namespace {

const QString kBase = QStringLiteral("Thanks for your ");
const QString kSuggestion = QStringLiteral("help, see you soon");

} // namespace

class LateHarness : public FlowHarness {
public:
    std::unique_ptr<SlowApplication> slowMail;

    // "help, see you soon" shows after "Thanks for your " in Mail, which takes the program's keys
    // that late when a lag is given.
    void showHelp(std::optional<int64_t> lagMs = std::nullopt)
    {
        if (lagMs)
            slowMail = std::make_unique<SlowApplication>(*this, *lagMs);
        openMail(QStringLiteral("Thanks for your"));
        answers.push_back(kSuggestion);
        desk.sim.userTypes(QStringLiteral(" "));
        pump(40);
        ASSERT_EQ(controller->displayed(), kSuggestion);
        ASSERT_TRUE(ghost.visible);
        ghost.shows.clear();
        desk.sim.clearEventLog();
    }

    // Every text the ghost showed since its records were last emptied is what is left of the
    // suggestion once the field holds `typed` after the base.
    void expectNothingShownAgainOf(const QString& typed)
    {
        const QString rest = kSuggestion.mid(typed.size());
        for (const FakeGhost::Shown& shown : ghost.shows)
            EXPECT_TRUE(rest.endsWith(shown.text)) << "shown again: " << shown.text.toStdString();
    }
};

class LateSnapshots : public ::testing::Test, public LateHarness {};

TEST_F(LateSnapshots, ASnapshotReadBeforeAChangeIsNotTakenForTheField)
{
    struct Case {
        const char* name;
        std::function<void(LateHarness&)> change; // after the snapshot was read
        QString typed;                            // what the field holds after the base then
    };
    const QList<Case> cases = {
        {"an accepted word", [](LateHarness& t) { t.desk.sim.userKey(48, QStringLiteral("\t")); }, "help, "},
        {"a key typed through the ghost", [](LateHarness& t) { t.desk.sim.userTypes(QStringLiteral("h")); }, "h"},
        {"a key typed through, then the rest of the word accepted",
         [](LateHarness& t) {
             t.desk.sim.userTypes(QStringLiteral("h"));
             t.desk.sim.userKey(48, QStringLiteral("\t"));
         },
         "help, "},
    };
    for (const Case& c : cases) {
        for (const bool escape : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (escape ? ", then Escape" : ", then Tab"));
            LateHarness t;
            t.showHelp();
            t.snapshotInFlight();
            c.change(t);
            ASSERT_EQ(t.field->text(), kBase + c.typed);
            t.pump(0);
            t.expectNothingShownAgainOf(c.typed);

            t.desk.sim.clearEventLog();
            if (escape) {
                t.desk.sim.userKey(53, kEsc);
                ASSERT_TRUE(t.controller->dismissed());
                EXPECT_EQ(t.controller->dismissed()->location, t.field->text().size())
                    << "dismissed where the caret is in the field";
                t.pump(200);
                EXPECT_FALSE(t.ghost.visible);
            } else {
                t.desk.sim.userKey(48, QStringLiteral("\t"));
                const QString next = c.typed.size() < 6 ? QStringLiteral("elp, ") : QStringLiteral("see ");
                EXPECT_EQ(postedKeys(t.desk.sim), QStringList{next}) << "the next piece, once";
                EXPECT_EQ(t.field->text(), kBase + c.typed + next);
                t.pump(200);
                t.expectNothingShownAgainOf(c.typed + next);
                EXPECT_EQ(t.before(), t.field->text());
            }
            EXPECT_EQ(t.requests.size(), 1) << "the model is not asked again";
        }
    }
}

TEST_F(LateSnapshots, ASnapshotReadBeforeAnAppliedFixNeitherOffersNorAsksAgain)
{
    openMail(QStringLiteral("I said helo"));
    answers.push_back(QStringLiteral("today"));
    desk.sim.userTypes(QStringLiteral(" "));
    pump(12);
    ASSERT_TRUE(card.visible);
    snapshotInFlight();
    desk.sim.clearEventLog();
    desk.sim.userKey(48, QStringLiteral("\t"));
    // (Applied once the field's read lands, after the key's answer.)
    pump(0);
    ASSERT_EQ(field->text(), QStringLiteral("I said hello "));
    pump(200);
    EXPECT_EQ(postedKeys(desk.sim), (QStringList{"⌫", "⌫", "⌫", "⌫", "⌫", "hello "})) << "applied once";
    EXPECT_EQ(card.shows.size(), 1);
    EXPECT_EQ(before(), QStringLiteral("I said hello "));
    for (const CompletionRequest& request : requests)
        EXPECT_EQ(request.textBefore, QStringLiteral("I said hello ")) << "nothing asked for the old text";
}

TEST_F(LateSnapshots, AnApplicationThatTakesTheKeysLateGetsEachPieceOnce)
{
    struct Case {
        const char* name;
        int64_t lagMs;
        int64_t secondTabAfterMs; // after the first Tab
    };
    for (const Case& c : QList<Case>{{"second Tab while the first piece is on its way", 150, 60},
                                     {"second Tab once it has arrived", 150, 300},
                                     {"keys 1.2 s late", 1200, 1100},
                                     {"keys 2.5 s late", 2500, 1100}}) {
        SCOPED_TRACE(c.name);
        LateHarness t;
        t.showHelp(c.lagMs);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        EXPECT_EQ(t.slowMail->held(), 1);
        t.pump(c.secondTabAfterMs);
        EXPECT_EQ(t.controller->displayed(), QStringLiteral("see you soon"));
        t.expectNothingShownAgainOf(QStringLiteral("help, "));

        t.ghost.shows.clear();
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.pump(c.lagMs + 250);
        EXPECT_EQ(t.field->text(), kBase + QStringLiteral("help, see "));
        EXPECT_EQ(t.before(), t.field->text());
        EXPECT_EQ(t.controller->displayed(), QStringLiteral("you soon"));
        t.expectNothingShownAgainOf(QStringLiteral("help, see "));
        EXPECT_EQ(t.requests.size(), 1);
    }
}

TEST_F(LateSnapshots, AFailedReadWhileTheKeysAreOnTheirWayChangesNothing)
{
    struct Case {
        const char* name;
        int64_t lagMs;
        std::function<void(SimElement&)> failOnce; // the caret read of the refresh after the Tab
    };
    const QString kCaret = QStringLiteral("AXSelectedTextRange");
    const QList<Case> cases = {
        {"every read answering", 300, nullptr},
        {"the caret read fails", 600, [kCaret](SimElement& f) { f.fail(kCaret); }},
        {"the caret read times out", 600, [kCaret](SimElement& f) { f.timeOut(kCaret); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateHarness t;
        t.showHelp(c.lagMs);
        t.field->clearCalls();
        if (c.failOnce)
            c.failOnce(*t.field);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        for (int ms = 0; ms < 100 && !t.field->calls().contains(kCaret); ++ms)
            t.pump(1);
        ASSERT_TRUE(t.field->calls().contains(kCaret));
        t.field->clearInjections();
        // The application tells of a change before it has taken the keys: its field still reads
        // as it was before the Tab.
        t.ax.onChange(false);
        t.pump(30);
        ASSERT_EQ(t.field->text(), kBase);
        EXPECT_EQ(t.controller->displayed(), QStringLiteral("see you soon"));
        t.expectNothingShownAgainOf(QStringLiteral("help, "));

        t.pump(c.lagMs);
        EXPECT_EQ(t.field->text(), kBase + QStringLiteral("help, "));
        EXPECT_EQ(t.before(), t.field->text());
        EXPECT_EQ(t.controller->displayed(), QStringLiteral("see you soon")) << "the rest, without a key";
        EXPECT_TRUE(t.ghost.visible);

        t.ghost.shows.clear();
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.pump(c.lagMs + 200);
        EXPECT_EQ(t.field->text(), kBase + QStringLiteral("help, see "));
        t.expectNothingShownAgainOf(QStringLiteral("help, see "));
        EXPECT_EQ(t.requests.size(), 1) << "the model is not asked again";
    }
}

// Keys lost for good: once the typing window has closed the field is taken as it reads, but the
// words typed from there are not offered there again, so the next Tab cannot type them twice.
TEST_F(LateSnapshots, KeysThatNeverArriveAreWaitedForOnlySoLongAndNotOfferedAgain)
{
    showHelp(-1);
    desk.sim.userKey(48, QStringLiteral("\t"));
    ASSERT_EQ(field->text(), kBase);
    pump(CompletionController::typedArrivalMs / 2);
    EXPECT_EQ(controller->displayed(), QStringLiteral("see you soon")) << "still waiting for the keys";

    pump(CompletionController::typedArrivalMs / 2 + 100);
    EXPECT_EQ(before(), kBase) << "the field as it is";
    EXPECT_FALSE(ghost.visible);
    EXPECT_TRUE(ghost.shows.isEmpty()) << "nothing offered again where the words were typed";
    field->clearCalls();
    pump(500);
    EXPECT_EQ(field->calls().count(QStringLiteral("AXSelectedTextRange")), 0) << "no more snapshots";

    desk.sim.clearEventLog();
    desk.sim.userKey(48, QStringLiteral("\t"));
    pump(100);
    EXPECT_TRUE(postedKeys(desk.sim).isEmpty()) << "the Tab is the application's";
    EXPECT_EQ(field->text(), kBase + QStringLiteral("\t"));
    // The field reads otherwise now: the model is asked for it as ever.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last().textBefore, kBase + QStringLiteral("\t"));
}

TEST_F(LateSnapshots, TheUsersOwnKeysAndClicksWhileTheKeysAreLateAreHandledAsEver)
{
    struct Case {
        const char* name;
        std::function<void(LateHarness&)> act;
        QString field; // afterwards
    };
    const QList<Case> cases = {
        {"a key that does not type the ghost text", [](LateHarness& t) { t.desk.sim.userTypes(QStringLiteral("x")); },
         kBase + QStringLiteral("help, x")},
        {"a click", [](LateHarness& t) { t.desk.sim.userMouseDown(); }, kBase + QStringLiteral("help, ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateHarness t;
        t.showHelp(150);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.pump(30);
        c.act(t);
        EXPECT_FALSE(t.ghost.visible) << "hidden at once";
        EXPECT_EQ(t.field->text(), kBase) << "nothing has arrived yet";
        t.pump(400);
        EXPECT_EQ(t.field->text(), c.field);
        EXPECT_EQ(t.before(), c.field);
        EXPECT_FALSE(t.ghost.visible);
        t.expectNothingShownAgainOf(QStringLiteral("help, "));
    }
}

TEST_F(LateSnapshots, WordsThatNeverArrivedAreOfferedAgainOnceTheUserEditedTheField)
{
    struct Case {
        const char* name;
        int64_t betweenMs; // between the user's two edits
    };
    for (const Case& c : QList<Case>{{"a snapshot reads the field between the edits", 30},
                                     {"no snapshot between the edits", 0}}) {
        SCOPED_TRACE(c.name);
        LateHarness t;
        t.showHelp(-1);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.pump(30);
        // The user's own edits: one that invites no suggestion, then one that undoes it.
        t.desk.sim.userTypes(QStringLiteral("."));
        t.pump(c.betweenMs);
        t.desk.sim.userKey(51);
        t.pump(CompletionController::typedArrivalMs + 100);
        ASSERT_EQ(t.before(), kBase);
        EXPECT_EQ(t.controller->displayed(), kSuggestion);
        EXPECT_EQ(t.requests.size(), 1) << "from the cache";
    }
}

// A field that stops being a readable field while the accepted words are on their way is not
// taken for a field that is behind: nothing more is offered, and no accept key types into it.
TEST_F(LateSnapshots, AFieldThatTurnsSecureOrGoesAwayAfterAnAcceptGetsNoMoreWords)
{
    struct Case {
        const char* name;
        std::function<void(LateHarness&)> change; // right after the Tab accepted "help, "
        int64_t nextTabAfterMs;
        bool stillOffered;
    };
    const auto secure = [](LateHarness& t) {
        t.field->set(QStringLiteral("AXSubrole"), AXValue(QStringLiteral("AXSecureTextField")));
    };
    const QList<Case> cases = {
        {"the caret read fails", [](LateHarness& t) { t.field->fail(QStringLiteral("AXSelectedTextRange")); }, 100,
         true},
        {"the input turns into a password field", secure, 100, false},
        {"the input turns into a password field with secure input, Tab before any read",
         [secure](LateHarness& t) {
             secure(t);
             t.desk.sim.setSecureInput(true);
         },
         0, false},
        {"the field goes away", [](LateHarness& t) { t.field->remove(); }, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateHarness t;
        t.showHelp(300);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        ASSERT_EQ(postedKeys(t.desk.sim), QStringList{"help, "});
        c.change(t);
        t.pump(c.nextTabAfterMs);
        if (c.nextTabAfterMs > 0) {
            EXPECT_EQ(t.ghost.visible, c.stillOffered) << "what no field takes ends at once";
        }
        t.desk.sim.clearEventLog();
        const int heldBefore = t.slowMail->held();
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        if (c.stillOffered) {
            EXPECT_EQ(postedKeys(t.desk.sim), QStringList{"see "});
            continue;
        }
        EXPECT_TRUE(postedKeys(t.desk.sim).isEmpty()) << "nothing typed into the field";
        EXPECT_EQ(t.slowMail->held(), heldBefore + 1) << "the Tab is the application's";
        t.pump(400);
        EXPECT_FALSE(t.ghost.visible);
        EXPECT_FALSE(t.field->text().contains(QStringLiteral("see")));
    }
}

// A correction of the text as it was before an accept is not offered while the accepted words
// are on their way: replacing it would delete characters counted from the old text after the
// words have landed.
TEST_F(LateSnapshots, AProofreadingAnswerWhileTheKeysAreOnTheirWayShowsNoCard)
{
    const QString sentence = QStringLiteral("I has a dog at home. ");
    for (const bool answerBeforeAccept : {true, false}) {
        SCOPED_TRACE(answerBeforeAccept ? "the correction arrives before the Tab" : "the correction arrives after it");
        LateHarness t;
        t.systemModel.answer(QString(), SystemModel::Response::content(QStringLiteral("I have a dog at home.")));
        // The sentence's proofreading (the first job for the pool) answers when the test lets it.
        ManualExecutor proofreading;
        bool holdNext = false;
        CompletionController::Environment env = t.environment();
        env.pool = [&holdNext, pool = t.pool.executor(), held = proofreading.executor()](std::function<void()> fn) {
            (std::exchange(holdNext, false) ? held : pool)(std::move(fn));
        };
        t.controller = std::make_unique<CompletionController>(env);
        t.slowMail = std::make_unique<SlowApplication>(t, 150);
        t.openMail(QStringLiteral("I has a dog at home"));
        holdNext = true;
        t.answers.push_back(QStringLiteral("See you soon"));
        t.desk.sim.userTypes(QStringLiteral(". "));
        t.pump(40);
        ASSERT_EQ(proofreading.pending(), 1);
        ASSERT_EQ(t.controller->displayed(), QStringLiteral("See you soon"));
        t.desk.sim.clearEventLog();

        if (answerBeforeAccept) {
            proofreading.runAll();
            t.pump(0);
            ASSERT_TRUE(t.card.visible);
            t.desk.sim.userKey(48, QStringLiteral("\t"));
            t.pump(400);
            EXPECT_EQ(t.field->text(), QStringLiteral("I have a dog at home. "));
            continue;
        }
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        ASSERT_EQ(postedKeys(t.desk.sim), QStringList{"See "});
        proofreading.runAll();
        t.pump(0);
        EXPECT_FALSE(t.card.visible);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.pump(400);
        EXPECT_EQ(t.field->text(), sentence + QStringLiteral("See you "));
        EXPECT_FALSE(postedKeys(t.desk.sim).contains(QStringLiteral("⌫")));
        EXPECT_TRUE(t.card.shows.isEmpty());
    }
}
