#include "App/DesktopEntry.h"

#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"
#include "Support/GuardedFile.h"
#include "UI/Design/DesignResources.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace moxly {

const QString DesktopEntry::fileName = QStringLiteral("moxly.desktop");
const QString DesktopEntry::mimeType = QStringLiteral("x-scheme-handler/moxly");
const QString DesktopEntry::iconName = QStringLiteral("moxly");

namespace {
const QByteArray defaultGroup = QByteArrayLiteral("Default Applications");

bool isContinuationByte(char c) { return (uchar(c) & 0xC0) == 0x80; }
// What the reader skips before a line: ASCII white space but the vertical tab.
bool isLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The group whose header the line is, read as GLib's key-file reader reads it (the reader behind
// the desktop's default applications); nothing when the line is no group header. The line ends
// at a zero byte, and the carriage return of a CRLF line end is no part of it. White space but
// the vertical tab is skipped before the "["; after the "]" may follow only blanks, tabs and bytes
// that continue no character (the reader steps over whole characters there, so a stray byte after
// the "]" does not make the line something else).
std::optional<QByteArray> groupOfHeader(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (const qsizetype zero = line.indexOf('\0'); zero >= 0)
        line.truncate(zero);
    qsizetype at = 0;
    while (at < line.size() && isLeadingSpace(line[at]))
        ++at;
    if (at == line.size() || line[at] != '[')
        return std::nullopt;
    const qsizetype close = line.indexOf(']', at + 1);
    if (close < 0)
        return std::nullopt;
    qsizetype rest = close + 1;
    while (rest < line.size() && isContinuationByte(line[rest]))
        ++rest;
    while (rest < line.size() && (line[rest] == ' ' || line[rest] == '\t')) {
        ++rest;
        while (rest < line.size() && isContinuationByte(line[rest]))
            ++rest;
    }
    if (rest != line.size())
        return std::nullopt;
    return line.mid(at + 1, close - at - 1);
}

// Characters that make an Exec argument need quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// The file contents ("" for a missing file, or a link to one), or nothing when the file exists
// and cannot be read.
std::optional<QByteArray> readIfReadable(const QString& path)
{
    GuardedFile file(path);
    std::optional<QByteArray> bytes = file.read();
    if (!bytes && file.problem().isEmpty())
        return QByteArray();
    return bytes;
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
    QString error;
    if (AtomicFile::write(path, wanted, AtomicFile::NoOptions, &error))
        return true;
    qWarning("Desktop entry: %s", qPrintable(error));
    return false;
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
        "Icon=%2\n"
        "Exec=%1 %u\n"
        "Terminal=false\n"
        "Categories=Utility;\n"
        "MimeType=%3;\n").arg(execArgument(executable), iconName, mimeType);
    return text.toUtf8();
}

QByteArray DesktopEntry::withDefaultHandler(const QByteArray& existing)
{
    const QByteArray line = (mimeType + u'=' + fileName).toUtf8();
    const QByteArray header = '[' + defaultGroup + ']';

    QList<QByteArray> lines = existing.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();   // the final line feed

    // A group named twice is one group to the readers, and the last line of a key wins: every
    // line of our key in any part of the group becomes ours.
    qsizetype group = -1, groupEnd = -1;   // the group's first part: its header, and past its last line
    bool inGroup = false, found = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const std::optional<QByteArray> name = groupOfHeader(lines[i])) {
            if (inGroup && groupEnd < 0)
                groupEnd = i;
            inGroup = *name == defaultGroup;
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

QString DesktopEntry::iconPath()
{
    return QDir(AppPaths::dataHome()).filePath(QStringLiteral("icons/hicolor/scalable/apps/") + iconName + QStringLiteral(".svg"));
}

bool DesktopEntry::install(const QString& executable)
{
    bool ok = true;
    const QString entryFile = entryPath();
    const std::optional<QByteArray> currentEntry = readIfReadable(entryFile);
    ok = writeIfDifferent(entryFile, entry(executable), currentEntry.value_or(QByteArray())) && ok;

    // The icon the entry names, from the program's own pictures.
    QFile picture(QStringLiteral(":/moxly/assets/AppIcon.svg"));
    ensureDesignResources();
    if (picture.open(QIODevice::ReadOnly)) {
        const QString iconFile = iconPath();
        ok = writeIfDifferent(iconFile, picture.readAll(), readIfReadable(iconFile).value_or(QByteArray())) && ok;
    } else {
        ok = false;
    }

    const QString mimeFile = mimeAppsPath();
    if (const std::optional<QByteArray> current = readIfReadable(mimeFile))
        ok = writeIfDifferent(mimeFile, withDefaultHandler(*current), *current) && ok;
    return ok;
}

} // namespace moxly
