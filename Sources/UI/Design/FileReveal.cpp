#include "UI/Design/FileReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace moxly {

DesktopFileReveal& DesktopFileReveal::shared()
{
    static DesktopFileReveal reveal;
    return reveal;
}

QString DesktopFileReveal::folderFor(const QString& absolutePath)
{
    const QFileInfo info(absolutePath);
    return QDir::cleanPath(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

namespace {
void openFolder(const QString& path)
{
    // The folder as a single argument, never through a shell; absolute, so never taken for an option.
    QProcess::startDetached(QStringLiteral("xdg-open"), {DesktopFileReveal::folderFor(path)});
}
} // namespace

void DesktopFileReveal::reveal(const QString& absolutePath)
{
    if (!QFileInfo(absolutePath).isAbsolute())
        return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(absolutePath);
        return;
    }
    auto message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << QStringList{QUrl::fromLocalFile(absolutePath).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [absolutePath](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (QDBusPendingReply<> reply = *w; reply.isError())
            openFolder(absolutePath);
    });
}

} // namespace moxly
