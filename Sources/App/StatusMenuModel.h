#pragma once
// The status menu as data: which entries it holds, in order, with their titles, symbols,
// tooltips, shortcuts and handlers, rebuilt from StatusInputs every time the menu opens. The
// renderer (TrayStatusItem) turns the entries into menu items; tests read them directly.
//
// Handlers act on values captured when the menu was built: the front application's identifier,
// name and enabled state, the web site and whether it was switched off, and the pause lengths
// ("Until Tomorrow" is worked out once). The update entry calls the updater, which looks at its
// own state again when the entry is chosen.
#include "App/StatusInputs.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace moxly {

struct StatusMenuEntry {
    enum class Kind { header, separator, action, submenu };
    Kind kind = Kind::action;
    QString title;    // the header's is the status line
    QString symbol;   // a SymbolIcon name, or empty
    QString tooltip;
    QString key;      // a shortcut shown next to the title ("Ctrl+,"), or empty
    std::function<void()> handler;
    std::vector<StatusMenuEntry> submenu;
    // The header's numbers: words accepted today and minutes saved today.
    int64_t words = 0;
    double minutes = 0;
};

// What the entries do. Each function may be empty (the entry then does nothing there).
struct StatusActions {
    // The application's own operations; the shell makes each do nothing once it is gone.
    std::function<void()> showOnboarding;
    std::function<void()> showPlayground;
    std::function<void(const QString& pane)> showSettings;
    std::function<void()> diagnoseFocusedField;
    std::function<void()> quit;
    std::function<void(const QString& bundleID, const QString& name, bool enabled)> setApp;
    std::function<void(const QString& domain, bool disabled)> setDomainDisabled;
    std::function<void(const std::optional<QDateTime>& until)> setPausedUntil;
    // The completion controller's; called after the changes above even when the shell is gone.
    std::function<void(int64_t delayMs)> scheduleRefresh;
    std::function<void()> toggleGlobally;
    // The updater's.
    std::function<void()> installNow;
    std::function<void(bool userInitiated)> check;
    // The wall clock when a pause is chosen.
    std::function<QDateTime()> now;
};

class StatusMenuModel {
public:
    // A time saved is the accepted characters divided by this (minutes).
    static constexpr double charsPerMinute = 200;

    static std::vector<StatusMenuEntry> build(const StatusInputs& in, const StatusActions& actions);

    // Seconds from now until 06:00 of the next calendar day in the zone.
    static double untilTomorrow(const QDateTime& now, const QTimeZone& zone);

    // "Resume (paused until <time>)", the time in the locale's short form.
    static QString resumeTitle(const QDateTime& until, const QTimeZone& zone, const QLocale& locale);
};

} // namespace moxly
