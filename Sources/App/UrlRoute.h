#pragma once
// What one address of the "moxly" scheme asks for. The address is read from its raw text, not
// through QUrl, which lowercases the scheme and the host: both are compared exactly as delivered.
#include <QString>

namespace moxly {

struct UrlRoute {
    enum class Action { skip, settings, practice, onboarding, diagnose };

    Action action = Action::skip;
    // For settings: the pane's raw value as the address names it (the path without any "/"),
    // "" when it names none. The caller checks it against the panes.
    QString pane;

    bool operator==(const UrlRoute&) const = default;

    // skip for every address whose scheme is not exactly "moxly". The host runs from after "//"
    // up to "/", "?" or "#" (without user information or port); the path runs from there up to
    // "?" or "#" and is percent-decoded. No host, or a host not of the scheme, opens the settings.
    static UrlRoute parse(const QString& raw);
};

} // namespace moxly
