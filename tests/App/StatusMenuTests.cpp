// The status item's model: the state line, the icon, the menu's rows and what they do, and the
// pause until tomorrow.
#include "App/StatusIcon.h"
#include "App/StatusLine.h"
#include "App/StatusMenuModel.h"
#include "TestSupport/QtPrinters.h"

#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace moxly {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const QTimeZone berlin("Europe/Berlin");

// A working setup: trusted, engine ready, completions on, "Text Editor" in front, updater idle.
struct Inputs {
    StatusInputs in;
    bool trusted = true;
    int trustAsked = 0;
    QSet<QString> offApps;

    Inputs()
    {
        in.isTrusted = [this] {
            ++trustAsked;
            return trusted;
        };
        in.engineReady = true;
        in.engineTitle = "Mox Lite is ready";
        in.isEnabled = [this](const std::optional<QString>& id) { return !id || !offApps.contains(*id); };
        in.toggleShortcut = "Ctrl+Alt+C";
        in.front = {QStringLiteral("org.example.editor"), "Text Editor", std::nullopt};
        in.ownBundleID = "app.moxly.Moxly";
        in.front.pid = 1200;
        in.ownPid = 4242;
        in.now = QDateTime(QDate(2025, 6, 2), QTime(14, 0), berlin);
        in.zone = berlin;
        in.locale = QLocale(QLocale::German, QLocale::Germany);
    }
};

TEST(StatusLine, FirstRuleThatAppliesWins)
{
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"working", [](Inputs&) {}, "Active in Text Editor"},
        {"untrusted beats everything", [](Inputs& x) { x.trusted = false; x.in.engineReady = false; x.in.completionsEnabled = false; },
         "Needs Accessibility access"},
        {"engine not ready, even while on", [](Inputs& x) { x.in.engineReady = false; x.in.completionsEnabled = false; },
         "Mox Lite is ready"},
        {"off beats paused", [](Inputs& x) { x.in.completionsEnabled = false; x.in.pausedUntil = x.in.now.addSecs(60); },
         "Off everywhere"},
        {"paused beats the app", [](Inputs& x) { x.in.pausedUntil = x.in.now.addSecs(60); x.offApps << "org.example.editor"; },
         "Paused"},
        {"a pause that ended", [](Inputs& x) { x.in.pausedUntil = x.in.now.addSecs(-1); }, "Active in Text Editor"},
        {"app off beats the site", [](Inputs& x) { x.offApps << "org.example.editor"; x.in.front.domain = "example.com"; x.in.disabledDomains << "example.com"; },
         "Off in Text Editor"},
        {"site off", [](Inputs& x) { x.in.front.domain = "example.com"; x.in.disabledDomains << "example.com"; }, "Off on example.com"},
        {"site off, stored as an address", [](Inputs& x) { x.in.front.domain = "example.com"; x.in.disabledDomains << "https://example.com/"; },
         "Off on example.com"},
        {"site on", [](Inputs& x) { x.in.front.domain = "example.com"; }, "Active in Text Editor"},
        {"no front application", [](Inputs& x) { x.in.front = {}; }, "Active"},
        {"name without identifier", [](Inputs& x) { x.in.front.bundleID.reset(); x.offApps << "org.example.editor"; }, "Active in Text Editor"},
        {"this application in front", [](Inputs& x) { x.in.front = {QStringLiteral("app.moxly.Moxly"), "Moxly", std::nullopt}; },
         "Active in Moxly"},
    };
    for (const Case& c : cases) {
        Inputs x;
        c.change(x);
        EXPECT_EQ(statusLine(x.in), QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(isActiveLine(statusLine(x.in)), QString::fromUtf8(c.expected).startsWith("Active")) << c.name;
    }
}

TEST(StatusIcon, ActiveDimmedSymbolTitleAndWhenTrustIsAsked)
{
    struct Case {
        bool on, paused, trusted;
        bool active;
        int trustAsked;
    };
    // Trust is asked only when completions are on and not paused.
    for (const Case c : {Case{true, false, true, true, 1}, Case{true, false, false, false, 1}, Case{false, false, true, false, 0},
                         Case{true, true, true, false, 0}}) {
        Inputs x;
        x.in.completionsEnabled = c.on;
        if (c.paused)
            x.in.pausedUntil = x.in.now.addSecs(300);
        x.trusted = c.trusted;
        const StatusIcon icon = StatusIcon::of(x.in);
        EXPECT_EQ(icon.active, c.active);
        EXPECT_EQ(icon.dimmed, !c.active);
        EXPECT_EQ(icon.symbol, c.active ? "pawprint.fill" : "pause.circle");
        EXPECT_EQ(x.trustAsked, c.trustAsked);
        EXPECT_TRUE(icon.visible);
        EXPECT_EQ(icon.title, "");
    }

    Inputs x;
    x.in.showWordCountInMenuBar = true;
    for (const auto& [words, title] : {std::pair<int64_t, const char*>{0, " 0"}, {999, " 999"}, {1234, " 1.2k"},
                                       {9999, " 10.0k"}, {15000, " 15k"}}) {
        x.in.wordsToday = words;
        EXPECT_EQ(StatusIcon::of(x.in).title, title) << words;
    }
    x.in.showMenuBarIcon = false;
    EXPECT_FALSE(StatusIcon::of(x.in).visible);
}

// One line per entry: "---" for a separator, "[header] text", else the title with its symbol,
// tooltip and key, and a submenu's titles after ">".
QStringList describe(const std::vector<StatusMenuEntry>& entries)
{
    QStringList lines;
    for (const StatusMenuEntry& e : entries) {
        switch (e.kind) {
        case StatusMenuEntry::Kind::separator:
            lines << "---";
            continue;
        case StatusMenuEntry::Kind::header:
            lines << "[header] " + e.title;
            continue;
        default:
            break;
        }
        QString line = e.title;
        if (!e.symbol.isEmpty())
            line += " [" + e.symbol + "]";
        if (!e.tooltip.isEmpty())
            line += " (" + e.tooltip + ")";
        if (!e.key.isEmpty())
            line += " <" + e.key + ">";
        if (e.kind == StatusMenuEntry::Kind::submenu) {
            QStringList titles;
            for (const StatusMenuEntry& s : e.submenu)
                titles << s.title + (s.symbol.isEmpty() ? "" : " [" + s.symbol + "]");
            line += " > " + titles.join(" | ");
        }
        lines << line;
    }
    return lines;
}

const QStringList tail = {"---",
                          "Check for Updates… [arrow.triangle.2.circlepath]",
                          "Practice… [keyboard]",
                          "Statistics… [chart.bar]",
                          "Diagnose Focused Field… [stethoscope]",
                          "Settings… [gearshape] <Ctrl+,>",
                          "---",
                          "Quit Moxly <Ctrl+Q>"};
const QString pause = "Pause Completions [pause.circle] > For 5 Minutes | For 15 Minutes | For 1 Hour | Until Tomorrow";
const QString turnOff = "Turn Off Everywhere [power] (Shortcut: Ctrl+Alt+C)";

QStringList rows(std::initializer_list<QString> middle)
{
    QStringList all(middle);
    return all + tail;
}

TEST(StatusMenu, RowsByTrustFrontApplicationSitePauseAndSwitch)
{
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        QStringList expected;
    };
    const Case cases[] = {
        {"working", [](Inputs&) {},
         rows({"[header] Active in Text Editor", "---", "Disable in Text Editor [app.badge.checkmark]", pause, turnOff})},
        {"untrusted", [](Inputs& x) { x.trusted = false; },
         rows({"[header] Needs Accessibility access", "---", "Grant Accessibility Access… [exclamationmark.triangle]", "---",
               "Disable in Text Editor [app.badge.checkmark]", pause, turnOff})},
        {"app off", [](Inputs& x) { x.offApps << "org.example.editor"; },
         rows({"[header] Off in Text Editor", "---", "Enable in Text Editor [app.dashed]", pause, turnOff})},
        {"this application in front",
         [](Inputs& x) { x.in.front = {QStringLiteral("app.moxly.Moxly"), "Moxly", std::nullopt}; },
         rows({"[header] Active in Moxly", "---", pause, turnOff})},
        {"one of this application's windows in front, named as the desktop names it",
         [](Inputs& x) {
             x.in.front = {QStringLiteral("moxly"), "Moxly", std::nullopt, 4242};
             x.in.ownPid = 4242;
         },
         rows({"[header] Active in Moxly", "---", pause, turnOff})},
        {"front application without identifier", [](Inputs& x) { x.in.front.bundleID.reset(); },
         rows({"[header] Active in Text Editor", "---", pause, turnOff})},
        {"no front application", [](Inputs& x) { x.in.front = {}; }, rows({"[header] Active", "---", pause, turnOff})},
        {"site on", [](Inputs& x) { x.in.front.domain = "example.com"; },
         rows({"[header] Active in Text Editor", "---", "Disable in Text Editor [app.badge.checkmark]",
               "Disable on example.com [globe]", pause, turnOff})},
        {"site off, no identifier", [](Inputs& x) { x.in.front.bundleID.reset(); x.in.front.domain = "example.com"; x.in.disabledDomains << "example.com"; },
         rows({"[header] Off on example.com", "---", "Enable on example.com [globe]", pause, turnOff})},
        {"paused until 14:05", [](Inputs& x) { x.in.pausedUntil = x.in.now.addSecs(300); },
         rows({"[header] Paused", "---", "Disable in Text Editor [app.badge.checkmark]",
               "Resume (paused until 14:05) [play.circle]", turnOff})},
        {"a pause that ended", [](Inputs& x) { x.in.pausedUntil = x.in.now.addSecs(-300); },
         rows({"[header] Active in Text Editor", "---", "Disable in Text Editor [app.badge.checkmark]", pause, turnOff})},
        {"off everywhere", [](Inputs& x) { x.in.completionsEnabled = false; },
         rows({"[header] Off everywhere", "---", "Disable in Text Editor [app.badge.checkmark]", pause,
               "Turn On Everywhere [power.circle.fill] (Shortcut: Ctrl+Alt+C)"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs x;
        c.change(x);
        EXPECT_THAT(describe(StatusMenuModel::build(x.in, {})), ElementsAreArray(c.expected));
    }
}

TEST(StatusMenu, UpdateRowByEveryUpdaterState)
{
    const struct {
        UpdateState state;
        const char* row;
        const char* calls;
    } cases[] = {
        {UpdateState::idle(), "Check for Updates… [arrow.triangle.2.circlepath]", "check true"},
        {UpdateState::checking(), "Check for Updates… [arrow.triangle.2.circlepath]", "check true"},
        {UpdateState::upToDate(), "Check for Updates… [arrow.triangle.2.circlepath]", "check true"},
        {UpdateState::failed("No connection"), "Check for Updates… [arrow.triangle.2.circlepath]", "check true"},
        // Also while automatic updates are off and nothing downloads yet.
        {UpdateState::available("2.1"), "Update 2.1 is downloading… [arrow.down.circle]", "installNow"},
        {UpdateState::downloading("2.1"), "Update 2.1 is downloading… [arrow.down.circle]", "installNow"},
        {UpdateState::ready("2.1"), "Restart to Update to 2.1 [arrow.down.circle.fill]", "installNow"},
    };
    for (const auto& c : cases) {
        Inputs x;
        x.in.updater = c.state;
        QStringList calls;
        StatusActions a;
        a.installNow = [&] { calls << "installNow"; };
        a.check = [&](bool user) { calls << QString("check ") + (user ? "true" : "false"); };
        const auto menu = StatusMenuModel::build(x.in, a);
        const auto row = std::find_if(menu.begin(), menu.end(), [](const StatusMenuEntry& e) {
            return e.symbol.startsWith("arrow.");
        });
        ASSERT_NE(row, menu.end());
        EXPECT_EQ(describe({*row}).value(0), QString::fromUtf8(c.row));
        row->handler();
        EXPECT_THAT(calls, ElementsAre(QString::fromUtf8(c.calls)));
    }
}

const StatusMenuEntry& entry(const std::vector<StatusMenuEntry>& menu, const QString& title)
{
    for (const StatusMenuEntry& e : menu) {
        if (e.title == title)
            return e;
        for (const StatusMenuEntry& s : e.submenu)
            if (s.title == title)
                return s;
    }
    ADD_FAILURE() << "no entry " << title.toStdString();
    static const StatusMenuEntry none;
    return none;
}

// Records what the handlers do, on a clock the test moves.
struct Recorder {
    QStringList calls;
    QDateTime clock;
    StatusActions actions()
    {
        StatusActions a;
        a.showOnboarding = [this] { calls << "showOnboarding"; };
        a.showPlayground = [this] { calls << "showPlayground"; };
        a.showSettings = [this](const QString& pane) { calls << "showSettings " + pane; };
        a.diagnoseFocusedField = [this] { calls << "diagnose"; };
        a.quit = [this] { calls << "quit"; };
        a.setApp = [this](const QString& id, const QString& name, bool on) {
            calls << QString("setApp %1 %2 %3").arg(id, name, on ? "on" : "off");
        };
        a.setDomainDisabled = [this](const QString& domain, bool off) { calls << "domain " + domain + (off ? " off" : " on"); };
        a.setPausedUntil = [this](const std::optional<QDateTime>& until) {
            calls << "pausedUntil " + (until ? until->toTimeZone(berlin).toString("yyyy-MM-dd HH:mm:ss") : QString("none"));
        };
        a.scheduleRefresh = [this](int64_t ms) { calls << "refresh " + QString::number(ms); };
        a.toggleGlobally = [this] { calls << "toggleGlobally"; };
        a.now = [this] { return clock; };
        return a;
    }
    QStringList take() { return std::exchange(calls, {}); }
};

TEST(StatusMenu, HandlersUseWhatWasCapturedWhenTheMenuWasBuilt)
{
    Inputs x;
    x.in.front.domain = "example.com";
    Recorder r;
    r.clock = x.in.now;
    const auto menu = StatusMenuModel::build(x.in, r.actions());

    // The settings change after the menu was built: the handlers still act on what it showed.
    x.offApps << "org.example.editor";
    x.in.disabledDomains << "example.com";
    x.in.front = {};
    entry(menu, "Disable in Text Editor").handler();
    EXPECT_THAT(r.take(), ElementsAre("setApp org.example.editor Text Editor off", "refresh 0"));
    entry(menu, "Disable on example.com").handler();
    EXPECT_THAT(r.take(), ElementsAre("domain example.com off", "refresh 0"));

    // Pauses count from the moment they are chosen; "Until Tomorrow" was worked out at 14:00 (16 h).
    r.clock = x.in.now.addSecs(600);
    entry(menu, "For 5 Minutes").handler();
    entry(menu, "For 1 Hour").handler();
    entry(menu, "Until Tomorrow").handler();
    EXPECT_THAT(r.take(), ElementsAre("pausedUntil 2025-06-02 14:15:00", "refresh 0", "pausedUntil 2025-06-02 15:10:00",
                                      "refresh 0", "pausedUntil 2025-06-03 06:10:00", "refresh 0"));

    for (const char* title : {"Turn Off Everywhere", "Practice…", "Statistics…", "Diagnose Focused Field…", "Settings…",
                              "Quit Moxly"})
        entry(menu, QString::fromUtf8(title)).handler();
    EXPECT_THAT(r.take(), ElementsAre("toggleGlobally", "showPlayground", "showSettings statistics", "diagnose",
                                      "showSettings general", "quit"));

    // Enabling again, resuming (no refresh) and the permission.
    Inputs off;
    off.offApps << "org.example.editor";
    off.in.front.domain = "example.com";
    off.in.disabledDomains << "example.com";
    off.in.pausedUntil = off.in.now.addSecs(60);
    off.trusted = false;
    const auto second = StatusMenuModel::build(off.in, r.actions());
    entry(second, "Enable in Text Editor").handler();
    entry(second, "Enable on example.com").handler();
    entry(second, "Resume (paused until 14:01)").handler();
    entry(second, "Grant Accessibility Access…").handler();
    EXPECT_THAT(r.take(), ElementsAre("setApp org.example.editor Text Editor on", "refresh 0", "domain example.com on",
                                      "refresh 0", "pausedUntil none", "showOnboarding"));
}

TEST(StatusMenu, HeaderCarriesTodaysWordsAndMinutes)
{
    Inputs x;
    x.in.wordsToday = 17;
    x.in.charsToday = 2990;
    const StatusMenuEntry header = StatusMenuModel::build(x.in, {}).front();
    EXPECT_EQ(header.kind, StatusMenuEntry::Kind::header);
    EXPECT_EQ(header.words, 17);
    EXPECT_DOUBLE_EQ(header.minutes, 14.95);
}

TEST(StatusMenu, UntilTomorrowIsSixOClockOnTheNextCalendarDay)
{
    const struct {
        QDate date;
        QTime time;
        double hours;
    } cases[] = {
        {{2025, 6, 2}, {23, 0}, 7},
        {{2025, 6, 2}, {0, 30}, 29.5},    // tomorrow starts at the next midnight
        {{2025, 3, 29}, {23, 0}, 6},      // clocks go forward at 02:00: still 06:00, not 07:00
        {{2025, 10, 25}, {23, 0}, 8},     // clocks go back at 03:00: still 06:00, not 05:00
        {{2025, 3, 30}, {0, 30}, 28.5},   // chosen after the change's midnight
        {{2025, 12, 31}, {12, 0}, 18},    // into the next year
    };
    for (const auto& c : cases) {
        const QDateTime now(c.date, c.time, berlin);
        const double seconds = StatusMenuModel::untilTomorrow(now, berlin);
        EXPECT_DOUBLE_EQ(seconds, c.hours * 3600) << now.toString(Qt::ISODate).toStdString();
        const QDateTime end = now.addMSecs(qint64(seconds * 1000)).toTimeZone(berlin);
        EXPECT_EQ(end.time(), QTime(6, 0));
        EXPECT_EQ(end.date(), c.date.addDays(1));
    }
}

TEST(StatusMenu, ResumeTextInTheLocalesShortTime)
{
    const QDateTime until(QDate(2025, 6, 2), QTime(15, 45), berlin);
    EXPECT_EQ(StatusMenuModel::resumeTitle(until, berlin, QLocale(QLocale::German, QLocale::Germany)),
              "Resume (paused until 15:45)");
    const QString english = StatusMenuModel::resumeTitle(until, berlin, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(english.startsWith("Resume (paused until 3:45")) << english.toStdString();
    EXPECT_TRUE(english.endsWith("PM)")) << english.toStdString();
    // The end is shown in the local zone, whatever zone the stored moment carries.
    EXPECT_EQ(StatusMenuModel::resumeTitle(until.toUTC(), berlin, QLocale(QLocale::German, QLocale::Germany)),
              "Resume (paused until 15:45)");
}

} // namespace
} // namespace moxly
