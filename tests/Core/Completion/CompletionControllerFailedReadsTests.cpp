// Reads of another application's field that fail or go unanswered: what cannot be read is not
// known, and is never taken for the harmless answer (no web page, nothing after the caret).
#include "FlowFixture.h"

using namespace moxly;
using namespace moxly::test;

namespace {

const QString kURL = QStringLiteral("AXURL");

} // namespace

class PageHarness : public FlowHarness {
public:
    SimElement* page = nullptr;

    // A browser page on bank.example whose text area holds the text with the caret at its end;
    // the controller runs.
    void openBankPage(const QString& text)
    {
        SimApp& app = desk.sim.addApp(QStringLiteral("Chrome"), QStringLiteral("com.google.Chrome"));
        page = &app.addWindow(QStringLiteral("Bank"), QRectF(100, 100, 800, 600)).addChild(QStringLiteral("AXWebArea"));
        page->set(kURL, QStringLiteral("https://www.bank.example/transfer"));
        open(page->addTextArea(text, QRectF(120, 140, 600, 300)));
    }

    QStringList learnedTerms()
    {
        QStringList terms;
        for (const Memory::LearnedTerm& term : memory.snapshot().terms)
            terms << term.key;
        return terms;
    }
};

class FailedReads : public ::testing::Test, public PageHarness {};

TEST_F(FailedReads, AFieldOnADisabledSiteStaysOffWhileItsAddressCannotBeRead)
{
    struct Case {
        const char* name;
        bool disabled;     // bank.example is turned off in the settings
        bool readAtFirst;  // the address answers when the field is first read
        std::function<void(SimElement&)> failAddress;
        bool completes;
    };
    const auto fails = [](SimElement& p) { p.fail(kURL); };
    const auto timesOut = [](SimElement& p) { p.timeOut(kURL); };
    const QList<Case> cases = {
        {"site not disabled, the address read fails", false, true, fails, true},
        {"disabled site, the address read fails", true, true, fails, false},
        {"disabled site, the address read times out", true, true, timesOut, false},
        {"disabled site, the address never read", true, false, fails, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness t;
        if (c.disabled)
            t.desk.settings.setDisabledDomains({QStringLiteral("bank.example")});
        t.openBankPage(QStringLiteral("Pay to"));
        if (c.readAtFirst) {
            ASSERT_EQ(t.controller->frontDomain(), QStringLiteral("bank.example"));
            // Past the lifetime of the source's answer: the next snapshot asks for the address again.
            t.pump(AXTextSource::domainLifetimeMs + 100);
        }
        c.failAddress(*t.page);
        if (!c.readAtFirst)
            t.pump(AXTextSource::domainLifetimeMs + 100);

        t.desk.sim.userTypes(QStringLiteral(" Kensington"));
        t.pump(50);
        t.answers.push_back(QStringLiteral("my landlord"));
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(100);
        EXPECT_EQ(t.requests.size(), c.completes ? 2 : 0);
        EXPECT_EQ(t.ghost.visible, c.completes);
        EXPECT_EQ(t.learnedTerms().contains(QStringLiteral("kensington")), c.completes)
            << "the writing memory observes the field only where it may";
    }
}

TEST_F(FailedReads, NoGhostWhereTheTextAfterTheCaretCannotBeRead)
{
    struct Case {
        const char* name;
        QString after; // in the field after the caret
        std::function<void(SimElement&)> script;
        bool shows;
    };
    const QString kCount = QStringLiteral("AXNumberOfCharacters");
    const QString kValue = QStringLiteral("AXValue");
    const QString kStringForRange = QStringLiteral("AXStringForRange");
    const auto none = [](SimElement&) {};
    // Answers the text before the caret ("Thanks for your" and the space typed) and nothing after it.
    const auto onlyBefore = [kStringForRange, kValue](SimElement& f) {
        f.fail(kValue);
        f.onParameterized(kStringForRange, [&f](const AXValue& p) -> std::optional<AXValue> {
            const std::optional<AXRange> r = p.toRange();
            if (!r || r->location + r->length > f.selection().location)
                return std::nullopt;
            return AXValue(f.text().mid(r->location, r->length));
        });
    };
    const QList<Case> cases = {
        {"every read answering, nothing after the caret", "", none, true},
        {"every read answering, text after the caret", " time", none, false},
        {"no character count at all, nothing after the caret", "",
         [kCount, kValue](SimElement& f) {
             f.fail(kCount, AXError::AttributeUnsupported).fail(kValue, AXError::AttributeUnsupported);
         },
         true},
        {"the count fails", " time", [kCount, kValue](SimElement& f) { f.fail(kCount).fail(kValue); }, false},
        {"the count times out", " time", [kCount, kValue](SimElement& f) { f.timeOut(kCount).fail(kValue); }, false},
        {"the text after the caret fails", " time", onlyBefore, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness t;
        t.openMail(QStringLiteral("Thanks for your") + c.after);
        t.field->select(15);
        c.script(*t.field);
        t.answers.push_back(QStringLiteral("help"));
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(100);
        ASSERT_EQ(t.before(), QStringLiteral("Thanks for your "));
        EXPECT_EQ(t.ghost.visible, c.shows);
        EXPECT_EQ(t.controller->displayed(), c.shows ? QStringLiteral("help") : QString());
    }
}

// The read taken when the engine answers passes the same checks as every snapshot before the
// answer is shown on it.
TEST_F(FailedReads, AnAnswerIsShownOnlyWhereTheReadTakenThenAllowsIt)
{
    struct Case {
        const char* name;
        std::function<void(FlowHarness&)> whileAnswering;
        bool shows;
    };
    const QString kCount = QStringLiteral("AXNumberOfCharacters");
    const QString kValue = QStringLiteral("AXValue");
    const QList<Case> cases = {
        {"every read answering", [](FlowHarness&) {}, true},
        {"the length and value reads fail", [kCount, kValue](FlowHarness& t) { t.field->fail(kCount).fail(kValue); },
         false},
        {"the length and value reads time out",
         [kCount, kValue](FlowHarness& t) { t.field->timeOut(kCount).timeOut(kValue); }, false},
        {"Mail turned off", [](FlowHarness& t) {
             t.desk.settings.setApp(QStringLiteral("com.apple.mail"), QStringLiteral("Mail"), false);
         },
         false},
        {"secure input on", [](FlowHarness& t) { t.desk.sim.setSecureInput(true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowHarness t;
        t.openMail(QStringLiteral("Thanks for your"));
        t.answers.push_back(QStringLiteral("help, see you soon"));
        t.whileAnswering = [&t, &c] { c.whileAnswering(t); };
        t.desk.sim.userTypes(QStringLiteral(" "));
        t.pump(100);
        ASSERT_EQ(t.requests.size(), 1);
        EXPECT_EQ(t.ghost.visible, c.shows);
        EXPECT_EQ(t.ghost.shows.isEmpty(), !c.shows);
        EXPECT_EQ(t.controller->displayed(), c.shows ? QStringLiteral("help, see you soon") : QString());
    }
}
