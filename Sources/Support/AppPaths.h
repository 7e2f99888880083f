#pragma once
// Every folder the program reads or writes. All of them follow the XDG base directories, or live
// under one test home when an override is set.
#include <QString>

namespace moxly {

class AppPaths {
public:
    // The user's home folder ($HOME, or the override).
    static QString home();
    // $XDG_DATA_HOME/Moxly: models, memory, statistics.
    static QString applicationSupport();
    // $XDG_STATE_HOME/Moxly: the debug log.
    static QString logs();
    // $XDG_CONFIG_HOME/Moxly: user defaults, one JSON file per domain.
    static QString config();
    // $XDG_CONFIG_HOME/autostart: launch-at-login entries.
    static QString autostart();
    // $XDG_CACHE_HOME/Moxly.
    static QString cache();

    // A path for people to read: the home folder written as "~" at its start.
    static QString displayPath(const QString& path);

    // The XDG base folders themselves.
    static QString dataHome();
    static QString stateHome();
    static QString configHome();
    static QString cacheHome();

    // Points every folder at <home>/.local/share, <home>/.local/state, <home>/.config and
    // <home>/.cache, ignoring the XDG variables; an empty path removes the override.
    static void setHomeOverride(const QString& home);
    static QString homeOverride();
};

// Sets the home override for its lifetime (tests).
class ScopedHomeOverride {
public:
    explicit ScopedHomeOverride(const QString& home) : previous_(AppPaths::homeOverride())
    {
        AppPaths::setHomeOverride(home);
    }
    ~ScopedHomeOverride() { AppPaths::setHomeOverride(previous_); }
    ScopedHomeOverride(const ScopedHomeOverride&) = delete;
    ScopedHomeOverride& operator=(const ScopedHomeOverride&) = delete;

private:
    QString previous_;
};

} // namespace moxly
