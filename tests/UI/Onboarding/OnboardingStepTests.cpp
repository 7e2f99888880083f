// The onboarding's pages on a simulated desktop and a virtual clock: the engine page's status
// and offer card, the permission pages' polls, requests and what arriving trust starts, the
// instructions editor, the practice page's shortcuts and inline-prediction warning, and the done
// page's tips and login switch.
#include "OnboardingFixtures.h"

#include "Core/Local/ModelCatalog.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "Support/AppPaths.h"
#include "UI/Components/Badge.h"
#include "UI/Components/Card.h"
#include "UI/Components/IconTile.h"
#include "UI/Components/KeyCapView.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/SymbolLabel.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Design/PermissionRequests.h"
#include "UI/Models/ModelOfferCard.h"
#include "UI/Onboarding/AccessibilityStep.h"
#include "UI/Onboarding/DoneStep.h"
#include "UI/Onboarding/IntelligenceStep.h"
#include "UI/Onboarding/PersonalizeStep.h"
#include "UI/Onboarding/PracticeStep.h"
#include "UI/Onboarding/ScreenStep.h"
#include "UI/Practice/PlaygroundField.h"
#include "UI/Practice/PlaygroundTextView.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTest>

namespace moxly {
namespace {

TEST_F(OnboardingTest, EnginePageFollowsTheStatusEveryOneAndAHalfSecondsAndTheStoreAtOnce)
{
    auto& page = walkTo<IntelligenceStep>(Step::intelligence);
    SettingRow* row = page.statusRow();
    EXPECT_EQ(row->tile()->symbol(), "exclamationmark.triangle.fill");
    EXPECT_EQ(row->titleLabel()->text(), OnboardingGalleryServices::unavailableStatus().title);
    EXPECT_EQ(row->trailing(), nullptr);
    ASSERT_TRUE(page.offerCard()->isVisible());
    EXPECT_EQ(page.offerCard()->titleLabel()->text(), ModelOfferCard::title(ModelCatalog::recommended()));

    fake.status = {true, "Mox Lite is ready", "Qwen2.5 0.5B runs on this computer.", "", "Mox Lite"};
    fake.base.clock.advance(IntelligenceStep::pollMs - 1);
    EXPECT_EQ(row->tile()->symbol(), "exclamationmark.triangle.fill");
    fake.base.clock.advance(1);
    EXPECT_EQ(row->tile()->symbol(), "checkmark.seal.fill");
    EXPECT_EQ(row->tile()->tint(), Theme::good());
    EXPECT_EQ(row->subtitleLabel()->text(), "Qwen2.5 0.5B runs on this computer.");
    auto* ready = qobject_cast<Badge*>(row->trailing());
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->text(), "Ready");

    // The download finishes: the card goes without waiting for a tick.
    fake.models.set(ModelCatalog::recommended().id, ModelState::installed());
    settle();
    EXPECT_FALSE(page.offerCard()->isVisible());
}

TEST_F(OnboardingTest, EnginePageWithAModelInstalledHasNoOfferCard)
{
    fake.models.states.insert_or_assign(ModelCatalog::plus().id, ModelState::installed());
    auto& page = walkTo<IntelligenceStep>(Step::intelligence);
    EXPECT_FALSE(page.offerCard()->isVisible());
}

TEST_F(OnboardingTest, TrustArrivingOnTheAccessibilityPageStartsTheTapAndAttachesTheSource)
{
    fake.sim.setTrusted(false);
    auto& page = walkTo<AccessibilityStep>(Step::accessibility);
    EXPECT_TRUE(page.requestButton()->isVisible());
    EXPECT_TRUE(page.instructions()->isVisible());
    EXPECT_FALSE(page.grantedLabel()->isVisible());

    // The request prompts (on Linux: switches the desktop's accessibility on) and opens nothing;
    // the page waits for its poll.
    page.requestButton()->click();
    EXPECT_EQ(fake.sim.trustPrompts(), 1);
    EXPECT_TRUE(fake.base.urls.opened.isEmpty());
    EXPECT_TRUE(page.requestButton()->isVisible());

    fake.sim.setTrusted(true);
    fake.base.clock.advance(AccessibilityStep::pollMs);
    EXPECT_TRUE(page.grantedLabel()->isVisible());
    EXPECT_EQ(page.grantedLabel()->reveal(), 1);
    EXPECT_EQ(page.grantedLabel()->color(), ThemedLabel::toneColor(Tone::good));
    EXPECT_FALSE(page.requestButton()->isVisible());
    EXPECT_FALSE(page.instructions()->isVisible());
    EXPECT_EQ(fake.sim.tapCount(), 1);
    ASSERT_TRUE(fake.axSource.frontApp());
    EXPECT_EQ(fake.axSource.frontApp()->bundleID, "com.apple.Notes");
    EXPECT_EQ(primary()->text(), "Continue");

    // Withdrawn: back to the button, and nothing else happens.
    fake.sim.setTrusted(false);
    fake.base.clock.advance(AccessibilityStep::pollMs);
    EXPECT_TRUE(page.requestButton()->isVisible());
    EXPECT_FALSE(page.grantedLabel()->isVisible());
    EXPECT_EQ(primary()->text(), "Waiting…");
    EXPECT_EQ(fake.sim.tapCount(), 1);
}

TEST_F(OnboardingTest, AccessibilityPageMadeWhileTrustedStartsNothing)
{
    auto& page = walkTo<AccessibilityStep>(Step::accessibility);
    EXPECT_TRUE(page.grantedLabel()->isVisible());
    EXPECT_FALSE(page.requestButton()->isVisible());
    fake.base.clock.advance(5 * AccessibilityStep::pollMs);
    EXPECT_EQ(fake.sim.tapCount(), 0);
    EXPECT_FALSE(fake.axSource.frontApp());
}

// The permission pages' privacy lines are true: what is kept on this computer (daily counts, and
// what "Learn how I write" learns), where, how to erase it, and that nothing is sent anywhere.
TEST_F(OnboardingTest, PrivacyLinesSayWhatIsKeptWhereAndHowToEraseIt)
{
    auto& access = walkTo<AccessibilityStep>(Step::accessibility);
    const QString text = access.privacyNote()->text();
    for (const QString& part : {QStringLiteral("sent anywhere"), AppPaths::displayPath(AppPaths::applicationSupport()),
                                QStringLiteral("daily counts"), QStringLiteral("\u201cLearn how I write\u201d"),
                                QStringLiteral("Forget All"), QStringLiteral("stats.json")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains("is stored")) << text.toStdString();

    // The screen page speaks of its screenshots only, which are never kept.
    auto& screen = walkTo<ScreenStep>(Step::screen);
    QStringList lines;
    for (const SymbolLabel* label : screen.findChildren<SymbolLabel*>())
        lines << label->text();
    EXPECT_TRUE(lines.contains("The screenshot and its text are never saved or sent.")) << lines.join('|').toStdString();
}

// Reading the screen waits for the user's yes: the page offers it and claims nothing before it
// was given, and Skip leaves it off.
TEST_F(OnboardingTest, ScreenPageOffersScreenReadingAndSkipLeavesItOff)
{
    auto& page = walkTo<ScreenStep>(Step::screen);
    EXPECT_FALSE(settings.useScreenshotContext());
    EXPECT_TRUE(page.turnOnButton()->isVisible());
    EXPECT_EQ(page.turnOnButton()->text(), "Turn On Screen Reading");
    EXPECT_FALSE(page.stateLabel()->isVisible());
    EXPECT_EQ(page.note()->text(), "You can skip this and turn it on later in Settings \u2192 Context.");
    EXPECT_TRUE(primary()->isEnabled()); // never holds the walk-through up

    skip()->click();
    settle();
    EXPECT_EQ(view->step(), Step::personalize);
    EXPECT_FALSE(settings.useScreenshotContext());
    EXPECT_EQ(fake.sim.captureAccessRequests(), 0);
}

// Turned on, the page says so at once; capture is asked for only when the desktop does not allow
// it yet, and the page follows it every second.
TEST_F(OnboardingTest, TurningScreenReadingOnSaysSoAndAsksForCaptureOnlyWhenNeeded)
{
    const QString on = QStringLiteral("Screen reading is on \u2014 Moxly reads the window you're typing in.");
    const struct {
        const char* name;
        bool capture;
        QString label;
        int requests;
    } cases[] = {
        {"capture allowed", true, on, 0},
        {"no capture yet", false, QStringLiteral("Screen reading is on. It starts once the desktop allows screen capture."), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.reset();
        settings.setUseScreenshotContext(false);
        fake.sim.setCaptureAccess(c.capture);
        const int before = fake.sim.captureAccessRequests();
        auto& page = walkTo<ScreenStep>(Step::screen);
        page.turnOnButton()->click();
        settle();
        EXPECT_TRUE(settings.useScreenshotContext());
        EXPECT_TRUE(page.stateLabel()->isVisible());
        EXPECT_EQ(page.stateLabel()->text(), c.label);
        EXPECT_FALSE(page.turnOnButton()->isVisible());
        EXPECT_EQ(page.note()->text(), "Turn it off any time in Settings \u2192 Context.");
        EXPECT_EQ(fake.sim.captureAccessRequests() - before, c.requests);

        fake.sim.setCaptureAccess(true);
        fake.base.clock.advance(ScreenStep::pollMs);
        EXPECT_EQ(page.stateLabel()->text(), on);
        EXPECT_TRUE(fake.base.urls.opened.isEmpty());
    }
}

TEST_F(OnboardingTest, InstructionsAreStoredPerKeystrokeAndReturnMakesANewLine)
{
    settings.setUserInstructions(QString());
    auto& page = walkTo<PersonalizeStep>(Step::personalize);
    QPlainTextEdit* editor = page.editor();
    editor->setFocus();
    QTest::keyClicks(editor, "Hi");
    EXPECT_EQ(settings.userInstructions(), "Hi");
    pressReturn(editor);
    QTest::keyClicks(editor, "Bye");
    EXPECT_EQ(settings.userInstructions(), "Hi\nBye");
    EXPECT_EQ(view->step(), Step::personalize);
}

TEST_F(OnboardingTest, PracticePageFollowsTheShortcuts)
{
    auto& page = walkTo<PracticeStep>(Step::practice);
    EXPECT_EQ(page.subtitleLabel()->text(),
              QStringLiteral("Type a message — misspell a word on purpose! Press Tab to take grey text or apply a correction."));
    EXPECT_EQ(page.hintKeys()[0]->text(), "Tab");
    EXPECT_EQ(page.hintKeys()[2]->text(), "esc");

    settings.setAcceptWordShortcut(Shortcut{2, {Shortcut::control}}); // Ctrl+D
    settle();
    EXPECT_EQ(page.subtitleLabel()->text(),
              QStringLiteral("Type a message — misspell a word on purpose! Press Ctrl+D to take grey text or apply a correction."));
    EXPECT_EQ(page.hintKeys()[0]->text(), "Ctrl+D");
}

TEST_F(OnboardingTest, PracticeFieldIsServedAndKeepsItsReturn)
{
    auto& page = walkTo<PracticeStep>(Step::practice);
    ASSERT_TRUE(page.field());
    EXPECT_FALSE(fake.practiceSource.expired()); // registered as the controller's practice source
    PlaygroundTextView& text = page.field()->textView();
    text.setFocus();
    QTest::keyClicks(&text, "Hi");
    pressReturn(&text);
    QTest::keyClicks(&text, "there");
    EXPECT_EQ(text.toPlainText(), "Hi\nthere");
    EXPECT_EQ(view->step(), Step::practice);
}

TEST_F(OnboardingTest, DonePageTipsAndLoginSwitch)
{
    const auto tips = DoneStep::tips(settings.acceptWordShortcut(), settings.toggleShortcut(), false);
    ASSERT_EQ(tips.size(), 4u);
    EXPECT_EQ(tips[0].first, "text.cursor");
    EXPECT_EQ(tips[1].second, QStringLiteral("Press Tab a few times to take just the first words, then keep typing."));
    EXPECT_EQ(tips[3], std::make_pair(QStringLiteral("power"), QStringLiteral("Ctrl+Alt+C turns completions on or off everywhere.")));

    // Arriving with launch at login off switches it on: the autostart entry is written.
    const QString entry = fake.base.loginItem().entryPath();
    ASSERT_FALSE(QFile::exists(entry));
    auto& page = walkTo<DoneStep>(Step::done);
    EXPECT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(page.loginSwitch()->isChecked());
    EXPECT_EQ(page.tipLabels()[3]->text(), tips[3].second);

    // Switching it off removes the entry, and finishing leaves it off.
    page.loginSwitch()->click();
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(page.loginSwitch()->isChecked());
    primary()->click();
    EXPECT_FALSE(QFile::exists(entry));
}

// Grammar is proofread only by a system model: without one, the correction tip names what is
// corrected here.
TEST_F(OnboardingTest, DonePageNamesGrammarOnlyWhereASystemModelProofreadsIt)
{
    const struct {
        CompletionEngine::AppleStatus status;
        const char* tip;
    } cases[] = {
        {CompletionEngine::AppleStatus::ready, "Typos and grammar slips get a small correction card — Tab applies it."},
        {CompletionEngine::AppleStatus::notEligible,
         "Spelling and capitalization slips get a small correction card — Tab applies it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        fake.appleStatus = c.status;
        DoneStep page(fake.services);
        ASSERT_EQ(page.tipLabels().size(), 4);
        EXPECT_EQ(page.tipLabels()[2]->text(), QString::fromUtf8(c.tip));
    }
}

TEST_F(OnboardingTest, DonePageLeavesAnEnabledLoginItemAlone)
{
    ASSERT_TRUE(fake.base.loginItem().setEnabled(true));
    const QString entry = fake.base.loginItem().entryPath();
    {
        QFile f(entry);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("# the user's own line\n");
    }
    auto& page = walkTo<DoneStep>(Step::done);
    EXPECT_TRUE(page.loginSwitch()->isChecked());
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("# the user's own line")); // not written again
}

} // namespace
} // namespace moxly
