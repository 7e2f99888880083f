#include "Support/AppPaths.h"

#include <QDir>
#include <mutex>

namespace moxly {

namespace {
std::mutex overrideMutex;
QString overrideHome;

QString appFolder()
{
    return QStringLiteral("Moxly");
}

// An XDG variable counts only when it holds an absolute path.
QString xdg(const char* variable, const QString& fallbackUnderHome)
{
    const QString ov = AppPaths::homeOverride();
    if (!ov.isEmpty())
        return QDir(ov).filePath(fallbackUnderHome);
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir(AppPaths::home()).filePath(fallbackUnderHome);
}
} // namespace

void AppPaths::setHomeOverride(const QString& home)
{
    std::lock_guard lock(overrideMutex);
    overrideHome = home.isEmpty() ? QString() : QDir::cleanPath(QDir(home).absolutePath());
}

QString AppPaths::homeOverride()
{
    std::lock_guard lock(overrideMutex);
    return overrideHome;
}

QString AppPaths::home()
{
    const QString ov = homeOverride();
    if (!ov.isEmpty())
        return ov;
    return QDir::homePath();
}

QString AppPaths::dataHome() { return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString AppPaths::stateHome() { return xdg("XDG_STATE_HOME", QStringLiteral(".local/state")); }
QString AppPaths::configHome() { return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString AppPaths::cacheHome() { return xdg("XDG_CACHE_HOME", QStringLiteral(".cache")); }

QString AppPaths::applicationSupport() { return QDir(dataHome()).filePath(appFolder()); }
QString AppPaths::logs() { return QDir(stateHome()).filePath(appFolder()); }
QString AppPaths::config() { return QDir(configHome()).filePath(appFolder()); }
QString AppPaths::cache() { return QDir(cacheHome()).filePath(appFolder()); }
QString AppPaths::autostart() { return QDir(configHome()).filePath(QStringLiteral("autostart")); }

QString AppPaths::displayPath(const QString& path)
{
    const QString folder = home();
    if (!folder.isEmpty() && folder != QLatin1String("/") && (path == folder || path.startsWith(folder + QLatin1Char('/'))))
        return QStringLiteral("~") + path.mid(folder.size());
    return path;
}

} // namespace moxly
