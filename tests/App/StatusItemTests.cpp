// The status item as the program shows it: the menu the tray gets, the icon, the tray without a
// host, and the delegate's menu acting on the real settings.
#include "App/ClosureMenuItem.h"
#include "App/TrayStatusItem.h"
#include "ShellFixtures.h"
#include "UI/Design/SymbolIcon.h"

#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidgetAction>
#include <gmock/gmock.h>

namespace moxly {
namespace {

using ::testing::ElementsAre;

StatusInputs working()
{
    StatusInputs in;
    in.isTrusted = [] { return true; };
    in.engineReady = true;
    in.isEnabled = [](const std::optional<QString>&) { return true; };
    in.toggleShortcut = "Ctrl+Alt+C";
    in.front = {QStringLiteral("org.example.editor"), "Text Editor", QStringLiteral("example.com")};
    in.ownBundleID = "app.moxly.Moxly";
    in.now = QDateTime(QDate(2025, 6, 2), QTime(14, 0));
    in.wordsToday = 12;
    in.charsToday = 600;
    return in;
}

// Every entry's counterpart in the menu: kind, text, enabled state, icon, tooltip and shortcut.
void expectMenuMatches(QMenu& menu, const std::vector<StatusMenuEntry>& entries)
{
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), qsizetype(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        const StatusMenuEntry& e = entries[i];
        QAction* a = actions[qsizetype(i)];
        SCOPED_TRACE(testing::Message() << i << " " << e.title.toStdString());
        EXPECT_EQ(a->isSeparator(), e.kind == StatusMenuEntry::Kind::separator);
        if (e.kind == StatusMenuEntry::Kind::separator)
            continue;
        EXPECT_EQ(a->text(), e.title);
        EXPECT_EQ(a->toolTip(), e.tooltip.isEmpty() ? e.title : e.tooltip);
        EXPECT_EQ(a->shortcut(), QKeySequence(e.key, QKeySequence::PortableText));
        switch (e.kind) {
        case StatusMenuEntry::Kind::header: {
            // Hosts that export menus keep only the text and the icon: both tell the state.
            auto* header = qobject_cast<QWidgetAction*>(a);
            ASSERT_NE(header, nullptr);
            EXPECT_NE(header->defaultWidget(), nullptr);
            EXPECT_FALSE(header->icon().isNull());
            EXPECT_FALSE(a->isEnabled());
            break;
        }
        case StatusMenuEntry::Kind::action:
            EXPECT_NE(qobject_cast<ClosureMenuItem*>(a), nullptr);
            EXPECT_TRUE(a->isEnabled());
            EXPECT_EQ(a->icon().isNull(), e.symbol.isEmpty());
            EXPECT_TRUE(e.symbol.isEmpty() || SymbolIcon::exists(e.symbol)) << e.symbol.toStdString();
            break;
        case StatusMenuEntry::Kind::submenu:
            ASSERT_NE(a->menu(), nullptr);
            EXPECT_TRUE(a->isEnabled());
            EXPECT_FALSE(a->icon().isNull());
            expectMenuMatches(*a->menu(), e.submenu);
            break;
        case StatusMenuEntry::Kind::separator:
            break;
        }
    }
}

TEST(TrayStatusItem, MenuMatchesTheEntriesAndItsItemsRunTheirHandlers)
{
    QStringList calls;
    StatusActions actions;
    actions.showPlayground = [&] { calls << "practice"; };
    actions.setPausedUntil = [&](const std::optional<QDateTime>&) { calls << "pause"; };
    actions.scheduleRefresh = [&](int64_t ms) { calls << "refresh " + QString::number(ms); };

    StatusInputs untrusted = working();
    untrusted.isTrusted = [] { return false; };
    for (const StatusInputs& in : {working(), untrusted}) {
        const auto entries = StatusMenuModel::build(in, actions);
        QMenu menu;
        TrayStatusItem::fill(menu, entries);
        expectMenuMatches(menu, entries);
        // Filled again, as on every opening: the old items are gone.
        TrayStatusItem::fill(menu, entries);
        expectMenuMatches(menu, entries);

        calls.clear();
        for (QAction* a : menu.actions()) {
            if (a->text() == "Practice…")
                a->trigger();
            if (QMenu* sub = a->menu())
                sub->actions().first()->trigger();
        }
        EXPECT_THAT(calls, ElementsAre("pause", "refresh 0", "practice"));
    }
}

TEST(TrayStatusItem, IconIsTheSymbolInOneColourFaintWhileNotActive)
{
    auto strongest = [](const QIcon& icon) {
        const QImage img = icon.pixmap(TrayStatusItem::iconSide).toImage();
        EXPECT_EQ(img.width(), TrayStatusItem::iconSide);
        int alpha = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                alpha = std::max(alpha, qAlpha(img.pixel(x, y)));
        return alpha;
    };
    StatusIcon active{true, true, "pawprint.fill", false, ""};
    StatusIcon paused{true, false, "pause.circle", true, ""};
    EXPECT_EQ(strongest(TrayStatusItem::iconFor(active, Qt::black)), 255);
    EXPECT_NEAR(strongest(TrayStatusItem::iconFor(paused, Qt::black)), 255 * TrayStatusItem::dimmedOpacity, 2);
    EXPECT_EQ(TrayStatusItem::tooltipFor(active), "Moxly");
    EXPECT_EQ(TrayStatusItem::tooltipFor({true, true, "pawprint.fill", false, " 1.2k"}), "Moxly 1.2k");
}

QStringList* captured = nullptr;
void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (captured)
        *captured << message;
}

TEST(TrayStatusItem, WithoutATrayOneLineThenHiddenAndShownNeverDestroyed)
{
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // offscreen has no tray host
    QStringList messages;
    captured = &messages;
    const QtMessageHandler before = qInstallMessageHandler(capture);

    StatusIcon look{true, true, "pawprint.fill", false, " 7"};
    int looks = 0, builds = 0;
    TrayStatusItem item({[&] { return ++looks, look; },
                         [&] {
                             ++builds;
                             return StatusMenuModel::build(working(), {});
                         }});
    qInstallMessageHandler(before);
    captured = nullptr;
    EXPECT_THAT(messages, ElementsAre(TrayStatusItem::noTrayMessage));

    // Drawn once when created, never shown without a host, and kept when hidden.
    QSystemTrayIcon* tray = &item.tray();
    EXPECT_FALSE(item.hasHost());
    EXPECT_EQ(looks, 1);
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), "Moxly 7");
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_EQ(tray->contextMenu(), &item.menu());
    look.visible = false;
    look.title = " 8";
    item.update();
    EXPECT_FALSE(item.look().visible);
    EXPECT_EQ(tray->toolTip(), "Moxly 8");
    look.visible = true;
    item.update();
    EXPECT_TRUE(item.look().visible);
    EXPECT_EQ(&item.tray(), tray);
    EXPECT_FALSE(tray->isVisible());

    // The menu is filled just before it opens, every time.
    EXPECT_TRUE(item.menu().isEmpty());
    emit item.menu().aboutToShow();
    emit item.menu().aboutToShow();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(item.menu().actions().size(), qsizetype(StatusMenuModel::build(working(), {}).size()));
}

// The delegate's menu over the real settings store and statistics.
struct DelegateMenu : test::ShellFixture {
    QStringList refreshes;
    FrontValues front{QStringLiteral("org.example.editor"), "Text Editor", QStringLiteral("example.com")};
    ShellServices withStatus()
    {
        ShellServices s = services();
        s.frontValues = [this] { return front; };
        s.scheduleRefresh = [this](int64_t ms) { refreshes << QString::number(ms); };
        return s;
    }
    static void choose(const std::vector<StatusMenuEntry>& menu, const QString& title)
    {
        for (const StatusMenuEntry& e : menu) {
            if (e.title == title)
                return e.handler();
            for (const StatusMenuEntry& s : e.submenu)
                if (s.title == title)
                    return s.handler();
        }
        ADD_FAILURE() << "no entry " << title.toStdString();
    }
};

TEST_F(DelegateMenu, ChoicesWriteTheSettingsAndOnlyTheRefreshOutlivesTheDelegate)
{
    trusted = true;
    auto delegate = std::make_unique<AppDelegate>(withStatus());
    stats.recordAccept("hello there world");

    auto menu = delegate->menuNeedsUpdate();
    EXPECT_EQ(menu.front().title, "Active in Text Editor");
    EXPECT_EQ(menu.front().words, 3);
    choose(menu, "Disable in Text Editor");
    choose(menu, "Disable on example.com");
    EXPECT_FALSE(settings.isEnabled(QStringLiteral("org.example.editor")));
    EXPECT_EQ(settings.appRules().value("org.example.editor").name, "Text Editor");
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>{"example.com"});
    EXPECT_THAT(refreshes, ElementsAre("0", "0"));
    EXPECT_EQ(delegate->statusLine(), "Off in Text Editor");

    // A pause from the moment it is chosen.
    menu = delegate->menuNeedsUpdate();
    clock.advance(1000);
    choose(menu, "For 5 Minutes");
    ASSERT_TRUE(settings.pausedUntil());
    EXPECT_EQ(*settings.pausedUntil(), clock.currentDateTime().addSecs(300));
    EXPECT_EQ(delegate->statusIcon().symbol, "pause.circle");

    // Once the delegate is gone, a menu still open changes no setting and opens nothing, but
    // still asks the controller for its refresh.
    menu = delegate->menuNeedsUpdate();
    delegate.reset();
    take();
    refreshes.clear();
    choose(menu, "Enable in Text Editor");
    choose(menu, "Enable on example.com");
    choose(menu, QStringLiteral("Resume (paused until ") + QLocale().toString(settings.pausedUntil()->time(), QLocale::ShortFormat) + ")");
    choose(menu, "Practice…");
    choose(menu, "Quit Moxly");
    EXPECT_FALSE(settings.isEnabled(QStringLiteral("org.example.editor")));
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>{"example.com"});
    EXPECT_TRUE(settings.pausedUntil());
    EXPECT_THAT(take(), ::testing::IsEmpty());
    EXPECT_THAT(refreshes, ElementsAre("0", "0"));
}

TEST_F(DelegateMenu, ASiteStoredAsAnAddressIsOffAndTurnedOnAgainByItsHost)
{
    trusted = true;
    auto delegate = std::make_unique<AppDelegate>(withStatus());
    settings.setDisabledDomains({QStringLiteral("https://example.com/"), QStringLiteral("Example.com:8080"),
                                 QStringLiteral("other.example")});
    EXPECT_EQ(delegate->statusLine(), "Off on example.com");
    choose(delegate->menuNeedsUpdate(), "Enable on example.com");
    EXPECT_EQ(settings.disabledDomains(), QSet<QString>{"other.example"});
    EXPECT_EQ(delegate->statusLine(), "Active in Text Editor");
}

TEST_F(DelegateMenu, WindowRowsOpenTheirWindows)
{
    trusted = false;
    auto delegate = std::make_unique<AppDelegate>(withStatus());
    const auto menu = delegate->menuNeedsUpdate();
    take();
    choose(menu, "Grant Accessibility Access…");
    choose(menu, "Statistics…");
    EXPECT_THAT(take(), ElementsAre("activate", "open onboarding", "regular", "activate", "pane statistics", "activate",
                                    "open settings", "regular", "activate"));
    choose(menu, "Quit Moxly");
    EXPECT_THAT(take(), ElementsAre("quit"));
}

TEST_F(DelegateMenu, OneOfTheProgramsOwnWindowsInFrontGetsNoPerApplicationRow)
{
    trusted = true;
    auto delegate = std::make_unique<AppDelegate>(withStatus());
    front = {QStringLiteral("moxly"), "Moxly", std::nullopt, int32_t(QCoreApplication::applicationPid())};
    for (const StatusMenuEntry& entry : delegate->menuNeedsUpdate()) {
        EXPECT_NE(entry.title, "Disable in Moxly");
        EXPECT_NE(entry.title, "Enable in Moxly");
    }
}

} // namespace
} // namespace moxly
