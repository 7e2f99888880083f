#include "Core/Update/AppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace moxly {

std::optional<AppFolder::Info> AppFolder::readInfo(const QString& folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(infoFile)));
    // A small file: anything larger is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!id.isString() || !version.isString())
        return std::nullopt;
    // The version is handed to the install helper and written into its result file.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z.+-]+")));
    if (!plain.match(version.toString()).hasMatch())
        return std::nullopt;
    return Info{id.toString(), version.toString()};
}

std::optional<QString> AppFolder::locate(const QString& executablePath)
{
    const QFileInfo program(executablePath);
    const QDir bin = program.absoluteDir();
    if (bin.dirName() != QLatin1String("bin"))
        return std::nullopt;
    const QString folder = QFileInfo(bin.absolutePath()).absolutePath();
    if (!QFileInfo(QDir(folder).filePath(QLatin1String(infoFile))).isFile())
        return std::nullopt;
    return QDir::cleanPath(folder);
}

} // namespace moxly
