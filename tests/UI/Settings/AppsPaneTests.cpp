// The Apps & Websites pane: rule order, the running applications offered, adding from the menu and
// from a desktop entry, rows (dividers, one open, switch, delete, instructions per keystroke), the
// footnote, and the web sites with their normalisation.
#include "Settle.h"
#include "Core/Settings/Settings.h"
#include "UI/Components/RowDivider.h"
#include "UI/Components/ThemedLabel.h"
#include "UI/Components/Toggle.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/AppRuleRow.h"
#include "UI/Settings/AppsPane.h"
#include "UI/Support/UiProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace moxly {
namespace {

AppRule rule(const QString& id, const QString& name, bool enabled = true, const QString& instructions = {})
{
    return AppRule{id, name, enabled, instructions};
}

AppRules rulesOf(std::initializer_list<AppRule> list)
{
    AppRules rules;
    for (const AppRule& r : list)
        rules.insert(r.bundleID, r);
    return rules;
}

QStringList names(const QList<AppRule>& rules)
{
    QStringList out;
    for (const AppRule& r : rules)
        out << r.name;
    return out;
}

TEST(AppsText, RulesByNameCaseInsensitivelyTiesByIdentifier)
{
    const AppRules rules = rulesOf({rule("c.gamma", "gamma"), rule("b.beta", "Beta"), rule("z.alpha", "alpha"),
                                    rule("a.alpha", "Alpha")});
    const QList<AppRule> sorted = AppsPane::sortedRules(rules);
    EXPECT_EQ(names(sorted), QStringList({"Alpha", "alpha", "Beta", "gamma"}));
    EXPECT_EQ(sorted[0].bundleID, "a.alpha");
}

TEST(AppsText, RuleNames)
{
    EXPECT_EQ(AppsPane::ruleName("Editor.app"), "Editor");
    EXPECT_EQ(AppsPane::ruleName("My.app Studio.app"), "My Studio");
}

class AppsPaneTest : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
    Settings& settings = fake.base.settings();

    std::unique_ptr<AppsPane> open()
    {
        auto pane = std::make_unique<AppsPane>(fake.services);
        test::grab(*pane, {676, 1200});
        return pane;
    }
    QStringList menuTitles(AppsPane& pane)
    {
        pane.fillRunningMenu();
        QStringList titles;
        for (QAction* action : pane.runningMenu()->actions())
            titles << action->text();
        return titles;
    }
};

TEST_F(AppsPaneTest, RunningAppsOfferedCaseSensitivelyWithExclusions)
{
    settings.setAppRules(rulesOf({rule("com.ruled.on", "Ruled"), rule("com.ruled.off", "Off", false)}));
    fake.sim.addOwnApp();
    fake.sim.addApp("gamma", "com.gamma");
    fake.sim.addApp("alpha", "com.alpha");
    fake.sim.addApp("Beta", "com.beta");
    fake.sim.addApp("Daemon", "com.daemon").setRegular(false);
    fake.sim.addApp("Nameless bundle", "");
    fake.sim.addApp("Ruled", "com.ruled.on");
    fake.sim.addApp("Off", "com.ruled.off");
    fake.sim.addApp("", "com.unnamed");
    auto pane = open();
    EXPECT_EQ(menuTitles(*pane), QStringList({"com.unnamed", "Beta", "alpha", "gamma"}));

    // Choosing one adds it switched on under its name and opens its row.
    pane->runningMenu()->actions()[1]->trigger();
    EXPECT_EQ(settings.appRules().value("com.beta"), rule("com.beta", "Beta", true, ""));
    settle();
    ASSERT_NE(pane->ruleRow("com.beta"), nullptr);
    EXPECT_TRUE(pane->ruleRow("com.beta")->isExpanded());
    EXPECT_TRUE(pane->ruleRow("com.beta")->instructionsField()->isVisible());
    EXPECT_FALSE(menuTitles(*pane).contains("Beta"));
}

TEST_F(AppsPaneTest, NoRulesShowOnlyTheAddRowAndAnEmptyMenu)
{
    settings.setAppRules({});
    auto pane = open();
    EXPECT_TRUE(pane->shownRules().isEmpty());
    EXPECT_FALSE(pane->addRowDivider()->isVisible());
    EXPECT_TRUE(menuTitles(*pane).isEmpty());
    EXPECT_TRUE(pane->shownSites().isEmpty());
}

TEST_F(AppsPaneTest, DefaultRulesListedByNameSwitchedOff)
{
    auto pane = open();
    const QList<AppRule> sorted = AppsPane::sortedRules(defaultAppRules());
    QStringList ids;
    for (const AppRule& r : sorted)
        ids << r.bundleID;
    EXPECT_EQ(pane->shownRules(), ids);
    EXPECT_FALSE(pane->ruleRow(ids[0])->toggle()->isChecked());
    QList<bool> dividers(ids.size(), true);
    dividers[0] = false;
    EXPECT_EQ(pane->ruleDividers(), dividers);
    EXPECT_TRUE(pane->addRowDivider()->isVisible());
    EXPECT_EQ(pane->addRowDivider()->inset(), 0);
}

TEST_F(AppsPaneTest, ChoosingAnEntryAddsOrReenablesItsRule)
{
    QTemporaryDir dir;
    auto write = [&dir](const QString& file, const QByteArray& text) {
        QFile f(dir.filePath(file));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    settings.setAppRules(rulesOf({rule("org.example.Mail", "My Mail", false, "Formal.")}));
    auto pane = open();

    fake.chosenApplication = write("org.example.Mail.desktop", "[Desktop Entry]\nName=Mail\n");
    pane->chooseApp();
    EXPECT_EQ(settings.appRules().value("org.example.Mail"), rule("org.example.Mail", "My Mail", true, "Formal."));
    EXPECT_EQ(pane->selection(), "org.example.Mail");

    fake.chosenApplication = write("org.example.Editor.desktop", "[Desktop Entry]\nName=Editor.app\n");
    pane->chooseApp();
    EXPECT_EQ(settings.appRules().value("org.example.Editor").name, "Editor");
    EXPECT_EQ(pane->selection(), "org.example.Editor");

    // Cancelled, or not a desktop entry: nothing changes.
    const AppRules before = settings.appRules();
    fake.chosenApplication.clear();
    pane->chooseApp();
    fake.chosenApplication = write("notes.txt", "just text");
    pane->chooseApp();
    EXPECT_EQ(settings.appRules(), before);
    EXPECT_EQ(pane->selection(), "org.example.Editor");
    EXPECT_EQ(fake.chooserRuns, 4);
}

TEST_F(AppsPaneTest, RowsOpenOneAtATimeSwitchDeleteAndInstructions)
{
    settings.setAppRules(rulesOf({rule("a", "Alpha"), rule("b", "Beta", true, "Short.")}));
    auto pane = open();
    AppRuleRow* alpha = pane->ruleRow("a");
    AppRuleRow* beta = pane->ruleRow("b");
    EXPECT_FALSE(alpha->header()->marked());
    EXPECT_TRUE(beta->header()->marked());

    alpha->header()->click();
    EXPECT_TRUE(alpha->isExpanded());
    EXPECT_DOUBLE_EQ(alpha->header()->chevronAngle(), 90);
    beta->header()->click();
    EXPECT_FALSE(alpha->isExpanded());
    EXPECT_TRUE(beta->isExpanded());
    EXPECT_EQ(beta->instructionsField()->toPlainText(), "Short.");
    beta->header()->click();
    EXPECT_EQ(pane->selection(), std::nullopt);

    // Every keystroke is stored; the mark appears as soon as there are instructions.
    alpha->header()->click();
    alpha->instructionsField()->setFocus();
    QTest::keyClicks(alpha->instructionsField(), "Hi");
    EXPECT_EQ(settings.appRules().value("a").instructions, "Hi");
    settle();
    EXPECT_TRUE(alpha->header()->marked());
    EXPECT_EQ(alpha->instructionsField()->toPlainText(), "Hi");
    EXPECT_EQ(pane->ruleRow("a"), alpha);

    alpha->toggle()->click();
    EXPECT_FALSE(settings.appRules().value("a").enabled);
    EXPECT_EQ(settings.appRules().value("a").instructions, "Hi");

    // Deleting the open rule removes it and keeps the selection.
    alpha->trashButton()->click();
    EXPECT_FALSE(settings.appRules().contains("a"));
    settle();
    EXPECT_EQ(pane->shownRules(), QStringList({"b"}));
    EXPECT_EQ(pane->selection(), "a");
    EXPECT_EQ(pane->ruleDividers(), QList<bool>({false}));
}

TEST_F(AppsPaneTest, InstructionsFieldGrowsFromTwoToFiveLines)
{
    settings.setAppRules(rulesOf({rule("a", "Alpha")}));
    auto pane = open();
    AppRuleRow* row = pane->ruleRow("a");
    row->header()->click();
    QPlainTextEdit* field = row->instructionsField();
    auto heightFor = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QString::number(i);
        field->setPlainText(text.join('\n'));
        QCoreApplication::processEvents();
        return field->height();
    };
    const int one = heightFor(1);
    EXPECT_EQ(heightFor(2), one);
    const int three = heightFor(3);
    EXPECT_GT(three, one);
    const int five = heightFor(5);
    EXPECT_GT(five, three);
    EXPECT_EQ(heightFor(9), five);
    EXPECT_EQ(settings.appRules().value("a").instructions.count('\n'), 8);
}

TEST_F(AppsPaneTest, FootnoteFollowsTheDefault)
{
    settings.setEnableByDefault(true);
    auto pane = open();
    EXPECT_EQ(pane->footnote()->text(), "Apps not listed use the default (on). Click an app to add custom instructions.");
    settings.setEnableByDefault(false);
    settle();
    EXPECT_EQ(pane->footnote()->text(), "Apps not listed use the default (off). Click an app to add custom instructions.");
}

TEST_F(AppsPaneTest, SitesAddedNormalisedSortedAndRemoved)
{
    settings.setDisabledDomains({"b.org"});
    auto pane = open();
    EXPECT_EQ(pane->domainField()->placeholderText(), "example.com");
    pane->domainField()->setText(" https://www.A.com ");
    QTest::keyClick(pane->domainField(), Qt::Key_Return);
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>({"a.com", "b.org"}));
    EXPECT_TRUE(pane->domainField()->text().isEmpty());
    pane->domainField()->setText("a.com");
    pane->addDomain();
    pane->domainField()->setText("  ");
    pane->addDomain();
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>({"a.com", "b.org"}));
    EXPECT_TRUE(pane->domainField()->text().isEmpty());
    // An address keeps its host alone; text that names no site stays in the field.
    pane->domainField()->setText("https://bank.example:8443/login");
    pane->addDomain();
    pane->domainField()->setText("a.com b.com");
    pane->addDomain();
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>({"a.com", "b.org", "bank.example"}));
    EXPECT_EQ(pane->domainField()->text(), "a.com b.com");
    // Text that names no site is answered, and the answer goes once the text is mended.
    const struct {
        const char* typed;
        bool refused;
    } typed[] = {{"hello world!!", true}, {"a.com b.com", true}, {"   ", false}, {"c.net", false}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        pane->domainField()->setText(QString::fromUtf8(t.typed));
        QTest::keyClick(pane->domainField(), Qt::Key_Return);
        EXPECT_EQ(pane->siteMessage()->isVisibleTo(pane.get()), t.refused);
        if (t.refused) {
            EXPECT_EQ(pane->siteMessage()->text(), QStringLiteral("“%1” isn't a website address. Type one such as example.com.")
                                                       .arg(QString::fromUtf8(t.typed)));
            QTest::keyClick(pane->domainField(), Qt::Key_Backspace);
            EXPECT_FALSE(pane->siteMessage()->isVisibleTo(pane.get()));
        }
    }
    settings.setDisabledDomains(settings.disabledDomains() - QSet<QString>{"c.net"});
    pane->domainField()->clear();
    settle();
    EXPECT_EQ(pane->shownSites(), QStringList({"a.com", "b.org", "bank.example"}));
    // Each site row ends with its inset divider, the last one too.
    EXPECT_EQ(pane->siteRow("b.org")->findChild<RowDivider*>()->inset(), RowDivider::defaultInset);

    pane->siteRow("a.com")->findChild<QToolButton*>("removeSite")->click();
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>({"b.org", "bank.example"}));
    settle();
    EXPECT_EQ(pane->shownSites(), QStringList({"b.org", "bank.example"}));
}

} // namespace
} // namespace moxly
