#include "App/StatusMenuModel.h"

#include "App/StatusLine.h"

namespace moxly {

namespace {

using Kind = StatusMenuEntry::Kind;

template <typename F, typename... Args> void call(const F& fn, Args&&... args)
{
    if (fn)
        fn(std::forward<Args>(args)...);
}

StatusMenuEntry entryOf(Kind kind)
{
    StatusMenuEntry e;
    e.kind = kind;
    return e;
}

StatusMenuEntry separator() { return entryOf(Kind::separator); }

StatusMenuEntry action(QString title, QString symbol, std::function<void()> handler)
{
    StatusMenuEntry e = entryOf(Kind::action);
    e.title = std::move(title);
    e.symbol = std::move(symbol);
    e.handler = std::move(handler);
    return e;
}

std::vector<StatusMenuEntry> pauseSubmenu(const StatusInputs& in, const StatusActions& a)
{
    const struct {
        const char* title;
        double seconds;
    } lengths[] = {
        {"For 5 Minutes", 300},
        {"For 15 Minutes", 900},
        {"For 1 Hour", 3600},
        {"Until Tomorrow", StatusMenuModel::untilTomorrow(in.now, in.zone)},
    };
    std::vector<StatusMenuEntry> items;
    for (const auto& length : lengths) {
        const double seconds = length.seconds;
        items.push_back(action(QString::fromLatin1(length.title), {}, [a, seconds] {
            const QDateTime now = a.now ? a.now() : QDateTime::currentDateTime();
            call(a.setPausedUntil, std::optional<QDateTime>(now.addMSecs(qRound64(seconds * 1000))));
            call(a.scheduleRefresh, int64_t(0));
        }));
    }
    return items;
}

} // namespace

std::vector<StatusMenuEntry> StatusMenuModel::build(const StatusInputs& in, const StatusActions& a)
{
    std::vector<StatusMenuEntry> menu;

    // 1, 2. The header and a separator.
    StatusMenuEntry header = entryOf(Kind::header);
    header.title = statusLine(in);
    header.words = in.wordsToday;
    header.minutes = double(in.charsToday) / charsPerMinute;
    menu.push_back(std::move(header));
    menu.push_back(separator());

    // 3, 4. The permission.
    if (!in.trusted()) {
        menu.push_back(action(QStringLiteral("Grant Accessibility Access…"), QStringLiteral("exclamationmark.triangle"),
                              [a] { call(a.showOnboarding); }));
        menu.push_back(separator());
    }

    // 5. The front application (never this one; one without an identifier never shows).
    if (in.front.bundleID && !in.frontIsOwn()) {
        const QString bundleID = *in.front.bundleID;
        const QString name = in.front.name;
        const bool enabled = in.frontEnabled();
        menu.push_back(action((enabled ? QStringLiteral("Disable in ") : QStringLiteral("Enable in ")) + name,
                              enabled ? QStringLiteral("app.badge.checkmark") : QStringLiteral("app.dashed"),
                              [a, bundleID, name, enabled] {
                                  call(a.setApp, bundleID, name, !enabled);
                                  call(a.scheduleRefresh, int64_t(0));
                              }));
    }

    // 6. The front web site.
    if (in.front.domain) {
        const QString domain = *in.front.domain;
        const bool disabled = in.frontSiteOff();
        menu.push_back(action((disabled ? QStringLiteral("Enable on ") : QStringLiteral("Disable on ")) + domain,
                              QStringLiteral("globe"), [a, domain, disabled] {
                                  call(a.setDomainDisabled, domain, !disabled);
                                  call(a.scheduleRefresh, int64_t(0));
                              }));
    }

    // 7. Resume, or the pause lengths.
    if (in.isPaused()) {
        menu.push_back(action(resumeTitle(*in.pausedUntil, in.zone, in.locale), QStringLiteral("play.circle"),
                              [a] { call(a.setPausedUntil, std::optional<QDateTime>()); }));
    } else {
        StatusMenuEntry pause = entryOf(Kind::submenu);
        pause.title = QStringLiteral("Pause Completions");
        pause.symbol = QStringLiteral("pause.circle");
        pause.submenu = pauseSubmenu(in, a);
        menu.push_back(std::move(pause));
    }

    // 8. Everywhere.
    StatusMenuEntry everywhere =
        action(in.completionsEnabled ? QStringLiteral("Turn Off Everywhere") : QStringLiteral("Turn On Everywhere"),
               in.completionsEnabled ? QStringLiteral("power") : QStringLiteral("power.circle.fill"),
               [a] { call(a.toggleGlobally); });
    everywhere.tooltip = QStringLiteral("Shortcut: ") + in.toggleShortcut;
    menu.push_back(std::move(everywhere));
    menu.push_back(separator());

    // 10. Updates.
    switch (in.updater.kind()) {
    case UpdateState::Kind::ready:
        menu.push_back(action(QStringLiteral("Restart to Update to ") + in.updater.version(),
                              QStringLiteral("arrow.down.circle.fill"), [a] { call(a.installNow); }));
        break;
    case UpdateState::Kind::available:
    case UpdateState::Kind::downloading:
        menu.push_back(action(QStringLiteral("Update ") + in.updater.version() + QStringLiteral(" is downloading…"),
                              QStringLiteral("arrow.down.circle"), [a] { call(a.installNow); }));
        break;
    case UpdateState::Kind::idle:
    case UpdateState::Kind::checking:
    case UpdateState::Kind::upToDate:
    case UpdateState::Kind::failed:
        menu.push_back(action(QStringLiteral("Check for Updates…"), QStringLiteral("arrow.triangle.2.circlepath"),
                              [a] { call(a.check, true); }));
        break;
    }

    // 11-16. Windows, diagnostics and the way out.
    menu.push_back(action(QStringLiteral("Practice…"), QStringLiteral("keyboard"), [a] { call(a.showPlayground); }));
    menu.push_back(action(QStringLiteral("Statistics…"), QStringLiteral("chart.bar"),
                          [a] { call(a.showSettings, QStringLiteral("statistics")); }));
    menu.push_back(action(QStringLiteral("Diagnose Focused Field…"), QStringLiteral("stethoscope"),
                          [a] { call(a.diagnoseFocusedField); }));
    StatusMenuEntry settings = action(QStringLiteral("Settings…"), QStringLiteral("gearshape"),
                                      [a] { call(a.showSettings, QStringLiteral("general")); });
    settings.key = QStringLiteral("Ctrl+,");
    menu.push_back(std::move(settings));
    menu.push_back(separator());
    StatusMenuEntry quit = action(QStringLiteral("Quit Moxly"), {}, [a] { call(a.quit); });
    quit.key = QStringLiteral("Ctrl+Q");
    menu.push_back(std::move(quit));
    return menu;
}

double StatusMenuModel::untilTomorrow(const QDateTime& now, const QTimeZone& zone)
{
    // Calendar arithmetic: 06:00 on the next date, whatever the clock did overnight.
    const QDate tomorrow = now.toTimeZone(zone).date().addDays(1);
    const QDateTime six(tomorrow, QTime(6, 0), zone);
    return double(now.msecsTo(six)) / 1000.0;
}

QString StatusMenuModel::resumeTitle(const QDateTime& until, const QTimeZone& zone, const QLocale& locale)
{
    return QStringLiteral("Resume (paused until ") + locale.toString(until.toTimeZone(zone).time(), QLocale::ShortFormat)
        + u')';
}

} // namespace moxly
