#include "App/DesktopEntry.h"

#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace moxly {

const QString DesktopEntry::fileName = QStringLiteral("moxly.desktop");
const QString DesktopEntry::mimeType = QStringLiteral("x-scheme-handler/moxly");

namespace {
const QString defaultGroup = QStringLiteral("[Default Applications]");

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The file contents, or nothing when the file exists and cannot be read.
std::optional<QByteArray> readIfReadable(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Whether the line sets `key`: readers ignore blanks around a key and its "=".
bool isKeyLine(const QByteArray& line, const QByteArray& key)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 && line.left(equals).trimmed() == key;
}

bool writeIfDifferent(const QString& path, const QByteArray& wanted, const QByteArray& current)
{
    if (current == wanted && QFileInfo::exists(path))
        return true;
    return AtomicFile::write(path, wanted);
}
} // namespace

QString DesktopEntry::execArgument(const QString& argument)
{
    QString quoted;
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || isReserved(c);
    if (needsQuotes) {
        quoted += u'"';
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    } else {
        quoted = argument;
    }
    quoted.replace(u'%', QStringLiteral("%%"));

    // The string escapes of the file format come on top of the quoting.
    QString escaped;
    for (QChar c : quoted) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray DesktopEntry::entry(const QString& executable)
{
    const QString text = QStringLiteral(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Moxly\n"
        "Comment=Completes and corrects text as you type\n"
        "Exec=%1 %u\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType=%2;\n").arg(execArgument(executable), mimeType);
    return text.toUtf8();
}

QByteArray DesktopEntry::withDefaultHandler(const QByteArray& existing)
{
    const QByteArray line = (mimeType + u'=' + fileName).toUtf8();
    const QByteArray header = defaultGroup.toUtf8();

    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the final line feed

    // A group named twice is one group to the readers, and the last line of a key wins: every
    // line of our key in any part of the group becomes ours.
    qsizetype group = -1, groupEnd = -1;   // the group's first part: its header, and past its last line
    bool inGroup = false, found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines[i].trimmed();
        if (trimmed.startsWith('[')) {
            if (inGroup && groupEnd < 0)
                groupEnd = i;
            inGroup = trimmed == header;
            if (inGroup && group < 0)
                group = i;
        } else if (inGroup && isKeyLine(lines[i], mimeType.toUtf8())) {
            lines[i] = line;
            found = true;
        }
    }
    if (group >= 0 && groupEnd < 0)
        groupEnd = lines.size();

    if (group < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QByteArray());
        lines.append(header);
        lines.append(line);
    } else if (!found) {
        // At the end of the group's first part, before the blank lines that separate the next group.
        qsizetype at = groupEnd;
        while (at > group + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, line);
    }
    return lines.join('\n') + '\n';
}

QString DesktopEntry::entryPath()
{
    return QDir(AppPaths::dataHome()).filePath(QStringLiteral("applications/") + fileName);
}

QString DesktopEntry::mimeAppsPath()
{
    return QDir(AppPaths::configHome()).filePath(QStringLiteral("mimeapps.list"));
}

bool DesktopEntry::install(const QString& executable)
{
    bool ok = true;
    const QString entryFile = entryPath();
    const std::optional<QByteArray> currentEntry = readIfReadable(entryFile);
    ok = writeIfDifferent(entryFile, entry(executable), currentEntry.value_or(QByteArray())) && ok;

    const QString mimeFile = mimeAppsPath();
    if (const std::optional<QByteArray> current = readIfReadable(mimeFile))
        ok = writeIfDifferent(mimeFile, withDefaultHandler(*current), *current) && ok;
    return ok;
}

} // namespace moxly
