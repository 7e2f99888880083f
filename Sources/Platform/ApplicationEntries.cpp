#include "Platform/ApplicationEntries.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

#include <mutex>

namespace moxly {

namespace {

// The value of a desktop-entry string: \s, \n, \t, \r and \\ unescaped.
QString unescaped(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != QLatin1Char('\\') || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += next; break;
        }
    }
    return out;
}

// The entries of the folders by their StartupWMClass in lower case (the first folder's first),
// kept while no folder changes.
class WindowClassIndex {
public:
    std::optional<ApplicationEntry> find(const QString& windowClass, const QStringList& folders)
    {
        std::lock_guard lock(mutex_);
        QList<QDateTime> stamps;
        for (const QString& folder : folders)
            stamps.append(QFileInfo(folder).lastModified());
        if (folders != folders_ || stamps != stamps_) {
            folders_ = folders;
            stamps_ = stamps;
            build();
        }
        const auto found = entries_.constFind(windowClass.toLower());
        return found == entries_.cend() ? std::nullopt : std::optional(*found);
    }

private:
    void build()
    {
        entries_.clear();
        const QString locale = QLocale().name();
        for (const QString& folder : folders_) {
            QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const auto entry = ApplicationEntries::parse(file.read(1 << 20),
                                                             ApplicationEntries::desktopFileId(path, folders_), locale);
                if (entry && !entry->windowClass.isEmpty() && !entries_.contains(entry->windowClass.toLower()))
                    entries_.insert(entry->windowClass.toLower(), *entry);
            }
        }
    }

    std::mutex mutex_;
    QStringList folders_;
    QList<QDateTime> stamps_;
    QHash<QString, ApplicationEntry> entries_;
};

} // namespace

QStringList ApplicationEntries::folders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

QString ApplicationEntries::desktopFileId(const QString& path, const QStringList& folders)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString id = QFileInfo(path).fileName();
    for (const QString& folder : folders) {
        const QString relative = QDir(folder).relativeFilePath(absolute);
        if (!relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative)) {
            id = relative;
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            break;
        }
    }
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

std::optional<ApplicationEntry> ApplicationEntries::parse(const QByteArray& text, const QString& id,
                                                          const QString& locale)
{
    const QString language = locale.section(QLatin1Char('_'), 0, 0);
    QString group;
    bool sawGroup = false;
    QString name, nameFull, nameLanguage, icon, windowClass;
    for (const QString& rawLine : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            sawGroup = sawGroup || group == QLatin1String("Desktop Entry");
            continue;
        }
        if (group != QLatin1String("Desktop Entry"))
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = unescaped(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Name"))
            name = value;
        else if (!locale.isEmpty() && key == QLatin1String("Name[") + locale + QLatin1Char(']'))
            nameFull = value;
        else if (!language.isEmpty() && key == QLatin1String("Name[") + language + QLatin1Char(']'))
            nameLanguage = value;
        else if (key == QLatin1String("Icon"))
            icon = value;
        else if (key == QLatin1String("StartupWMClass"))
            windowClass = value;
    }
    const QString shown = !nameFull.isEmpty() ? nameFull : !nameLanguage.isEmpty() ? nameLanguage : name;
    if (!sawGroup || shown.isEmpty())
        return std::nullopt;
    return ApplicationEntry{id, shown, icon, windowClass};
}

std::optional<ApplicationEntry> ApplicationEntries::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.read(1 << 20), desktopFileId(path, folders()), QLocale().name());
}

std::optional<ApplicationEntry> ApplicationEntries::find(const QString& id) { return find(id, folders()); }

std::optional<ApplicationEntry> ApplicationEntries::find(const QString& id, const QStringList& folders)
{
    if (id.isEmpty() || id.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString& folder : folders) {
        QFile file(QDir(folder).filePath(id + QLatin1String(".desktop")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        return parse(file.read(1 << 20), id, QLocale().name());
    }
    return std::nullopt;
}

std::optional<ApplicationEntry> ApplicationEntries::forApplication(const QString& id)
{
    return forApplication(id, folders());
}

std::optional<ApplicationEntry> ApplicationEntries::forApplication(const QString& id, const QStringList& folders)
{
    if (auto entry = find(id, folders))
        return entry;
    if (auto entry = find(id.toLower(), folders))
        return entry;
    if (id.isEmpty())
        return std::nullopt;
    static WindowClassIndex index;
    return index.find(id, folders);
}

} // namespace moxly
