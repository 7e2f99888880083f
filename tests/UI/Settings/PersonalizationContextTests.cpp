// The Personalization pane (instructions editor, apps link), the Context pane (OCR warning,
// Grant, Relaunch) and the learned-memory view over a real writing memory in a temporary folder.
#include "Settle.h"
#include "Core/Settings/Memory.h"
#include "Core/Settings/Settings.h"
#include "Support/AppPaths.h"
#include "UI/Components/BrandButton.h"
#include "UI/Components/SymbolButton.h"
#include "UI/Components/SettingRow.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Theme.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/ContextPane.h"
#include "UI/Settings/MemoryStatsRow.h"
#include "UI/Settings/PersonalizationPane.h"
#include "UI/Support/UiProbe.h"

#include <QAbstractButton>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(MemoryText, PhraseLeadKeepsTheLast48Characters)
{
    const QString hundred = QString(52, QLatin1Char('a')) + QString(48, QLatin1Char('b'));
    EXPECT_EQ(MemoryStatsRow::phraseLead(hundred), "…" + QString(48, QLatin1Char('b')) + " ");
    EXPECT_EQ(MemoryStatsRow::phraseLead("ten chars!"), "…ten chars! ");
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    const QString accented = QString::fromUtf8("e\u0301");
    for (const QString& unit : {family, accented}) {
        QString text = QStringLiteral("x");
        for (int i = 0; i < 60; ++i)
            text += unit;
        EXPECT_EQ(MemoryStatsRow::phraseLead(text), "…" + unit.repeated(48) + " ");
    }
    EXPECT_EQ(MemoryStatsRow::countsTitle(3, 1), "3 names & terms · 1 phrase learned");
    EXPECT_EQ(MemoryStatsRow::countsTitle(1, 0), "1 name or term · 0 phrases learned");
    EXPECT_EQ(AppPaths::displayPath(AppPaths::home() + "/.local/share/Moxly/memory.json"),
              "~/.local/share/Moxly/memory.json");
    EXPECT_EQ(AppPaths::displayPath("/srv/memory.json"), "/srv/memory.json");
}

class MemoryViewTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Memory& memory = *fake.base.services.memory;
    MemoryStatsRow row{fake.base.services};

    void SetUp() override { test::grab(row, {620, 500}); }
    // Waits for the memory's queue, then lets its counts reach the main thread.
    void drain()
    {
        memory.snapshot();
        fake.base.clock.runUntilIdle();
        settle();
    }
    void learnTerm(const QString& word, int times)
    {
        for (int i = 0; i < times; ++i) {
            const QString field = QStringLiteral("f") + QString::number(i);
            memory.observe(field, "hi " + word, false);
            memory.observe(field, "hi " + word + " ", false);
        }
        drain();
    }
    bool shows(const QString& text) const { return row.shownTexts().contains(text); }
};

TEST_F(MemoryViewTest, EmptyMemoryShowsNoneYetAndTheFile)
{
    EXPECT_EQ(row.row()->titleLabel()->text(), "0 names & terms · 0 phrases learned");
    row.view();
    EXPECT_TRUE(row.contents()->isVisible());
    EXPECT_EQ(row.viewButton()->text(), "Hide");
    EXPECT_TRUE(shows("File: " + memory.url()));
    EXPECT_TRUE(shows("Names & Terms (0)"));
    EXPECT_TRUE(shows("Learned Phrases (0)"));
    EXPECT_EQ(row.shownTexts().count("None yet."), 2);
    EXPECT_LE(row.scrollArea()->maximumHeight(), MemoryStatsRow::listHeight);
}

TEST_F(MemoryViewTest, ListsFollowCountsWhileOpenAndResnapshotOnView)
{
    learnTerm("Zorblat", 3);
    EXPECT_EQ(row.row()->titleLabel()->text(), "1 name or term · 0 phrases learned");
    row.view();
    EXPECT_TRUE(shows("Zorblat"));
    EXPECT_TRUE(shows("×3"));

    memory.learnAccepted("Mail", "Thanks for the note", " see you tomorrow");
    drain(); // the count changes while open: a new snapshot
    EXPECT_TRUE(shows("…Thanks for the note  see you tomorrow"));

    row.hide();
    learnTerm("Quendor", 1);
    EXPECT_EQ(row.terms().size(), 1); // closed: no snapshot
    row.view();
    EXPECT_EQ(row.terms().size(), 2);
}

TEST_F(MemoryViewTest, RemovalsRefreshAfter50msAndAStalePhraseRemovesNothing)
{
    learnTerm("Zorblat", 1);
    memory.learnAccepted("Mail", "first one", " kept");
    drain();
    row.view();
    ASSERT_EQ(row.terms().size(), 1);
    ASSERT_EQ(row.phrases().size(), 1);
    const Memory::LearnedPhrase stale = row.phrases().first();

    // The removal runs on the memory's own queue; its count change refreshes an open list as soon
    // as it arrives, and the list is taken again 50 ms after the removal in any case.
    row.removeTerm(row.terms().first());
    memory.snapshot();   // the removal has run
    fake.base.clock.advance(MemoryStatsRow::refreshDelayMs);
    EXPECT_TRUE(row.terms().isEmpty());

    // The shown phrase went and another took its place: removing the shown one keeps the new one.
    memory.forgetEverything();
    memory.learnAccepted("Notes", "second one", " new");
    drain();
    row.removePhrase(stale);
    fake.base.clock.advance(MemoryStatsRow::refreshDelayMs);
    ASSERT_EQ(row.phrases().size(), 1);
    EXPECT_EQ(row.phrases().first().accepted, " new");
}

TEST_F(MemoryViewTest, ForgetAllAsksFirstThenEmptiesListsAndShowFileWritesAnEmptyFile)
{
    learnTerm("Zorblat", 1);
    row.view();
    row.forgetAll();
    ASSERT_TRUE(row.confirmation());
    EXPECT_EQ(row.confirmation()->windowModality(), Qt::WindowModal); // open(), no nested event loop
    row.confirmation()->button(QMessageBox::Cancel)->click();
    drain();
    EXPECT_EQ(row.terms().size(), 1);
    EXPECT_EQ(memory.termCount(), 1);
    EXPECT_FALSE(row.confirmation());

    row.forgetAll();
    ASSERT_TRUE(row.confirmation());
    QAbstractButton* forget = nullptr;
    for (QAbstractButton* b : row.confirmation()->buttons())
        if (b->text() == "Forget Everything")
            forget = b;
    ASSERT_TRUE(forget);
    forget->click();
    EXPECT_TRUE(row.terms().isEmpty());
    EXPECT_EQ(row.shownTexts().count("None yet."), 2);
    drain();
    EXPECT_EQ(row.row()->titleLabel()->text(), "0 names & terms · 0 phrases learned");
    EXPECT_FALSE(QFile::exists(memory.url()));

    row.showFile();
    EXPECT_TRUE(QFile::exists(memory.url()));
    EXPECT_EQ(fake.base.reveals.revealed, QStringList{memory.url()});
}

TEST_F(MemoryViewTest, OpenListsFollowAChangeOfAppearance)
{
    learnTerm("Zorblat", 2);
    memory.learnAccepted("Mail", "Thanks for the note", " see you tomorrow");
    drain();
    row.view();
    Appearance::shared().setOverride(ColorScheme::dark);
    settle();
    const QImage img = test::grab(row, {620, 500});
    // The lists stand on the dark card, not on the light page they were made on.
    const QPoint blank = row.scrollArea()->mapTo(&row, QPoint(row.scrollArea()->width() - 20, 4));
    EXPECT_LT(test::pixel(img, blank).lightness(), 80);
    // Remove buttons and the phrase's lead in the dark appearance's secondary colour.
    for (SymbolButton* remove : row.findChildren<SymbolButton*>()) {
        const QRect at(remove->mapTo(&row, QPoint(0, 0)), remove->size());
        EXPECT_FALSE(test::inkBounds(img, test::pixel(img, at.topLeft()), 60, at).isEmpty());
    }
    const QString grey = Theme::secondary(ColorScheme::dark).name(QColor::HexArgb);
    bool lead = false;
    for (QLabel* label : row.findChildren<QLabel*>())
        lead = lead || (label->textFormat() == Qt::RichText && label->text().contains(grey));
    EXPECT_TRUE(lead);
}

class PersonalizationContextTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();
};

TEST_F(PersonalizationContextTest, InstructionsStayLegibleWhenTheAppearanceChanges)
{
    settings.setUserInstructions(QStringLiteral("MMMM MMMM MMMM"));
    PersonalizationPane pane(fake.services);
    test::grab(pane, {676, 700});
    Appearance::shared().setOverride(ColorScheme::dark);
    settle();
    EXPECT_EQ(pane.editor()->palette().color(QPalette::Text), Appearance::paletteFor(ColorScheme::dark).color(QPalette::Text));
    const QImage img = test::grab(pane, {676, 700});
    const QRect text(pane.editor()->mapTo(&pane, QPoint(0, 0)), QSize(pane.editor()->width(), 30));
    int lightest = 0;
    for (int y = text.top(); y < text.bottom(); ++y)
        for (int x = text.left(); x < text.right(); ++x)
            lightest = std::max(lightest, test::pixel(img, x, y).lightness());
    EXPECT_GT(lightest, 180); // light ink on the dark field
}

TEST_F(PersonalizationContextTest, ExamplesNameNoApplicationOfAnotherSystem)
{
    PersonalizationPane pane(fake.services);
    QStringList texts;
    for (const QLabel* label : pane.findChildren<QLabel*>())
        texts << label->text();
    const QString shown = texts.join(u'\n');
    ASSERT_TRUE(shown.contains("Per-app instructions"));
    for (const char* app : {"Messages", "iMessage", "Safari", "Mail", "Notes", "Pages", "Keynote", "Xcode", "Finder"})
        EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(app)))) << app;
}

TEST_F(PersonalizationContextTest, InstructionsStoreEveryKeystrokeKeepingCaretAndFocus)
{
    settings.setUserInstructions("Hello world");
    PersonalizationPane pane(fake.services);
    pane.resize(676, 1000);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    QPlainTextEdit* editor = pane.editor();
    EXPECT_GE(editor->parentWidget()->minimumHeight(), PersonalizationPane::editorMinimumHeight);
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(5);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_Comma);
    EXPECT_EQ(settings.userInstructions(), "Hello, world");
    settle();
    EXPECT_EQ(editor->textCursor().position(), 6);
    EXPECT_TRUE(editor->hasFocus());

    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(settings.userInstructions(), "");

    editor->setPlainText("as typed");
    pane.appsButton()->click();
    EXPECT_EQ(fake.model.pane(), SettingsPane::apps);
    EXPECT_EQ(settings.userInstructions(), "as typed");
}

TEST_F(PersonalizationContextTest, OcrWarningFollowsItsSwitchAndThePermission)
{
    fake.permissions.screen = false;
    settings.setUseScreenshotContext(false);
    ContextPane pane(fake.services);
    test::grab(pane, {676, 900});
    EXPECT_FALSE(pane.warningShown());

    auto* ocr = pane.findChildren<Toggle*>().at(1);
    ocr->click();
    EXPECT_TRUE(settings.useScreenshotContext());
    EXPECT_TRUE(pane.warningShown());

    auto buttons = pane.warning()->trailing()->findChildren<BrandButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[0]->click();
    EXPECT_EQ(fake.permissions.screenRequests, 1);
    buttons[1]->click();
    EXPECT_EQ(fake.relaunches, 1);

    fake.permissions.screen = true;
    fake.base.clock.advance(ContextPane::pollMs);
    EXPECT_FALSE(pane.warningShown());
    fake.permissions.screen = false;
    fake.base.clock.advance(ContextPane::pollMs);
    EXPECT_TRUE(pane.warningShown());
    ocr->click();
    EXPECT_FALSE(pane.warningShown());
    EXPECT_EQ(fake.permissions.screenRequests, 1); // the switch leaves the permission alone
}

// The pane's privacy line is true: it names what is kept on this computer (daily counts, and what
// "Learn how I write" learns), where, how to erase it, and that nothing is sent anywhere.
TEST_F(PersonalizationContextTest, PrivacyLineSaysWhatIsKeptWhereAndHowToEraseIt)
{
    ContextPane pane(fake.services);
    test::grab(pane, {676, 900});
    const QString text = pane.privacyRow()->subtitleLabel()->text();
    for (const QString& part : {QStringLiteral("sent anywhere"), AppPaths::displayPath(AppPaths::applicationSupport()),
                                QStringLiteral("daily counts"), QStringLiteral("\u201cLearn how I write\u201d"),
                                QStringLiteral("Forget All"), QStringLiteral("stats.json")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " in " << text.toStdString();
    EXPECT_FALSE(text.contains("is stored")) << text.toStdString();
}

TEST_F(PersonalizationContextTest, RelaunchWithoutADelegateDoesNothing)
{
    fake.services.relaunch = nullptr;
    fake.permissions.screen = false;
    settings.setUseScreenshotContext(true);
    ContextPane pane(fake.services);
    test::grab(pane, {676, 900});
    pane.warning()->trailing()->findChildren<BrandButton*>().at(1)->click();
    EXPECT_EQ(fake.relaunches, 0);
}

} // namespace
} // namespace moxly
