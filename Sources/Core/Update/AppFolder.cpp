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

std::optional<QString> AppFolder::locate(const QString& executablePath, const QString& appIdentifier,
                                        QString* whyNot)
{
    auto refuse = [&](const QString& reason) -> std::optional<QString> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };
    const QFileInfo program(executablePath);
    const QDir bin = program.absoluteDir();
    if (bin.dirName() != QLatin1String("bin"))
        return refuse(QStringLiteral("it does not run from an installed %1 folder").arg(QLatin1String(name)));
    const QString folder = QDir::cleanPath(QFileInfo(bin.absolutePath()).absolutePath());
    // Anything else above bin/ (a prefix such as ~/.local) holds more than this application.
    if (QFileInfo(folder).fileName() != QLatin1String(name))
        return refuse(QStringLiteral("it is installed in %1, a folder shared with other files, not in a folder of its own named %2")
                          .arg(folder, QLatin1String(name)));
    const std::optional<Info> info = readInfo(folder);
    if (!info)
        return refuse(QStringLiteral("%1 has no readable %2").arg(folder, QLatin1String(infoFile)));
    if (info->id != appIdentifier)
        return refuse(QStringLiteral("%1 belongs to another application").arg(folder));
    return folder;
}

} // namespace moxly
