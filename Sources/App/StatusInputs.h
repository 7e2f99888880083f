#pragma once
// Everything the status item and its menu are drawn from, read once per redraw or opening. The
// status line, the icon and the menu are pure functions of it (StatusLine, StatusIcon,
// StatusMenuModel), so tests build one by hand.
#include "Core/Settings/SiteAddress.h"
#include "Core/Update/UpdateState.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <optional>

namespace moxly {

// The frontmost application as the completion controller publishes it.
struct FrontValues {
    std::optional<QString> bundleID;
    QString name;                  // empty when there is no front application
    std::optional<QString> domain; // the focused browser page's web site, when known
    std::optional<int32_t> pid;    // the front application's process, when known
};

struct StatusInputs {
    // Accessibility trust, asked afresh on every call and only where an answer is needed.
    std::function<bool()> isTrusted;
    // The engine's status: whether it can serve completions now, and its headline.
    bool engineReady = false;
    QString engineTitle;

    // Settings.
    bool showMenuBarIcon = true;
    bool completionsEnabled = true;
    std::optional<QDateTime> pausedUntil; // paused while it is later than `now`
    bool showWordCountInMenuBar = false;
    // Whether completions are on in an application (the rule's flag, or the default).
    std::function<bool(const std::optional<QString>& bundleID)> isEnabled;
    QSet<QString> disabledDomains;
    QString toggleShortcut; // the on/off shortcut as shown

    FrontValues front;
    QString ownBundleID; // this application's own identifier
    int32_t ownPid = 0;  // this application's process

    UpdateState updater;
    int64_t wordsToday = 0;
    int64_t charsToday = 0;

    QDateTime now;
    QTimeZone zone = QTimeZone::systemTimeZone();
    QLocale locale;

    bool isPaused() const { return pausedUntil && *pausedUntil > now; }
    bool frontEnabled() const { return isEnabled ? isEnabled(front.bundleID) : true; }
    // Whether the front page's site is among the sites where completions are off.
    bool frontSiteOff() const { return front.domain && SiteAddress::listed(disabledDomains, *front.domain); }
    // One of this application's own windows is in front, by its identifier or its process (the
    // desktop may name the program's windows otherwise).
    bool frontIsOwn() const
    {
        return (front.bundleID && *front.bundleID == ownBundleID) || (front.pid && *front.pid == ownPid);
    }
    bool trusted() const { return isTrusted && isTrusted(); }
};

} // namespace moxly
