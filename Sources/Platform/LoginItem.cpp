#include "Platform/LoginItem.h"

#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace moxly {

LoginItem::LoginItem(QString autostartDir, QString executable)
    : dir_(std::move(autostartDir)), executable_(std::move(executable))
{
}

QString LoginItem::entryPath() const
{
    return QDir(dir_.isEmpty() ? AppPaths::autostart() : dir_).filePath(QStringLiteral("moxly.desktop"));
}

QString LoginItem::execLine(const QString& program)
{
    // Inside double quotes, ", `, $ and \ take a backslash; % is doubled everywhere.
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    // The desktop file format escapes backslashes once more in string values.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return QStringLiteral("\"") + quoted + QStringLiteral("\"");
}

bool LoginItem::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const QString key = line.section(u'=', 0, 0).trimmed();
        const QString value = line.section(u'=', 1).trimmed().toLower();
        if (key == QLatin1String("Hidden") && value == QLatin1String("true"))
            return false;
        if (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false"))
            return false;
    }
    return true;
}

bool LoginItem::setEnabled(bool enabled, QString* error)
{
    const QString path = entryPath();
    if (!enabled) {
        QFile file(path);
        if (!file.exists() || file.remove())
            return true;
        if (error)
            *error = QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
        return false;
    }
    const QString program = executable_.isEmpty() ? QCoreApplication::applicationFilePath() : executable_;
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program's location is unknown");
        return false;
    }
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Moxly\n"
                                         "Exec=%1\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execLine(program));
    return AtomicFile::write(path, entry.toUtf8(), AtomicFile::NoOptions, error);
}

} // namespace moxly
