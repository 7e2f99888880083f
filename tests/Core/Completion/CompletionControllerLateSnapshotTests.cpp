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
        int64_t secondTabAfterMs; // after the first Tab
    };
    for (const Case& c : QList<Case>{{"second Tab while the first piece is on its way", 60},
                                     {"second Tab once it has arrived", 300}}) {
        SCOPED_TRACE(c.name);
        LateHarness t;
        t.showHelp(150);
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        EXPECT_EQ(t.slowMail->held(), 1);
        t.pump(c.secondTabAfterMs);
        EXPECT_EQ(t.controller->displayed(), QStringLiteral("see you soon"));
        t.expectNothingShownAgainOf(QStringLiteral("help, "));

        t.ghost.shows.clear();
        t.desk.sim.userKey(48, QStringLiteral("\t"));
        t.pump(400);
        EXPECT_EQ(t.field->text(), kBase + QStringLiteral("help, see "));
        EXPECT_EQ(t.before(), t.field->text());
        EXPECT_EQ(t.controller->displayed(), QStringLiteral("you soon"));
        t.expectNothingShownAgainOf(QStringLiteral("help, see "));
        EXPECT_EQ(t.requests.size(), 1);
    }
}

TEST_F(LateSnapshots, KeysThatNeverArriveAreWaitedForOnlySoLong)
{
    showHelp(-1);
    desk.sim.userKey(48, QStringLiteral("\t"));
    ASSERT_EQ(field->text(), kBase);
    pump(CompletionController::typedArrivalMs / 2);
    EXPECT_EQ(controller->displayed(), QStringLiteral("see you soon")) << "still waiting for the keys";

    pump(CompletionController::typedArrivalMs / 2 + 100);
    EXPECT_EQ(before(), kBase) << "the field as it is";
    EXPECT_EQ(controller->displayed(), kSuggestion) << "the field lacks the piece, so it is offered again";
    EXPECT_TRUE(ghost.visible);
    field->clearCalls();
    pump(500);
    EXPECT_EQ(field->calls().count(QStringLiteral("AXSelectedTextRange")), 0) << "no more snapshots";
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
