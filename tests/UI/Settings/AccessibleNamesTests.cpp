// What a screen reader hears of the settings window: a name for every control of every pane, the
// per-application and per-site rows naming what they act on, and the sidebar's rows as written.
#include "Core/Settings/Settings.h"
#include "UI/Components/Toggle.h"
#include "UI/Gallery/SettingsGalleryServices.h"
#include "UI/Settings/AppRuleRow.h"
#include "UI/Settings/AppsPane.h"
#include "UI/Settings/Sidebar.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Support/UiProbe.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>
#include <QToolButton>
#include <gtest/gtest.h>

namespace moxly {
namespace {

QString nameOf(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

class AccessibleNames : public ::testing::Test {
protected:
    test::UiScope ui;
    SettingsGalleryServices fake;
};

TEST_F(AccessibleNames, EveryControlOfEveryPaneHasAName)
{
    fake.base.settings().setDisabledDomains({QStringLiteral("bank.example")});
    SettingsView view(fake.services);
    test::grab(view, {900, 660});
    for (SettingsPane pane : SettingsPanes::all()) {
        SCOPED_TRACE(SettingsPanes::rawValue(pane).toStdString());
        fake.model.setPane(pane);
        QCoreApplication::processEvents();
        EXPECT_EQ(test::unnamedControls(view).join(u'\n').toStdString(), "");
    }
}

TEST_F(AccessibleNames, RowsNameTheApplicationOrSiteTheirControlsActOn)
{
    fake.base.settings().setDisabledDomains({QStringLiteral("bank.example")});
    AppsPane pane(fake.services);
    test::grab(pane, {676, 1200});
    const QStringList rules = pane.shownRules();
    ASSERT_FALSE(rules.isEmpty());
    AppRuleRow* row = pane.ruleRow(rules.first());
    const QString app = row->rule().name;
    EXPECT_TRUE(nameOf(row->toggle()).contains(app)) << nameOf(row->toggle()).toStdString();
    EXPECT_TRUE(nameOf(row->trashButton()).contains(app)) << nameOf(row->trashButton()).toStdString();
    auto* removeSite = pane.findChild<QAbstractButton*>(QStringLiteral("removeSite"));
    ASSERT_TRUE(removeSite);
    EXPECT_TRUE(nameOf(removeSite).contains(QStringLiteral("bank.example"))) << nameOf(removeSite).toStdString();
}

TEST_F(AccessibleNames, SidebarRowsReadAsTheirTitles)
{
    Sidebar sidebar(fake.services);
    for (SettingsPane pane : SettingsPanes::all()) {
        SidebarRow* row = sidebar.row(pane);
        EXPECT_EQ(nameOf(row), SettingsPanes::title(pane));
        // A title with "&" is no mnemonic: it takes no key.
        EXPECT_TRUE(row->shortcut().isEmpty()) << SettingsPanes::title(pane).toStdString();
    }
}

} // namespace
} // namespace moxly
