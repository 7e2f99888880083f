#include "Core/Local/ModelManifest.h"

#include "Core/Local/ModelManifestCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace moxly {

using coding::fail;
using coding::readString;

QByteArray ModelManifest::toJson() const
{
    QJsonArray list;
    for (const File& f : files) {
        QJsonObject o;
        o.insert(QStringLiteral("path"), f.path);
        o.insert(QStringLiteral("size"), qint64(f.size));
        if (f.sha256)
            o.insert(QStringLiteral("sha256"), *f.sha256);
        if (f.gitSha1)
            o.insert(QStringLiteral("gitSha1"), *f.gitSha1);
        if (f.url)
            o.insert(QStringLiteral("url"), *f.url);
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("id"), id);
    root.insert(QStringLiteral("revision"), revision);
    root.insert(QStringLiteral("files"), list);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<ModelManifest> ModelManifest::fromJson(const QByteArray& json, QString* error)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError) {
        fail(error, parse.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        fail(error, QStringLiteral("the manifest is not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    ModelManifest m;
    std::optional<QString> id, revision;
    if (!readString(root, QStringLiteral("id"), true, id, error)
        || !readString(root, QStringLiteral("revision"), true, revision, error))
        return std::nullopt;
    m.id = *id;
    m.revision = *revision;
    const QJsonValue filesValue = root.value(QStringLiteral("files"));
    if (!filesValue.isArray()) {
        fail(error, filesValue.isUndefined() ? QStringLiteral("missing key \"files\"")
                                             : QStringLiteral("\"files\" is not an array"));
        return std::nullopt;
    }
    for (const QJsonValue& item : filesValue.toArray()) {
        if (!item.isObject()) {
            fail(error, QStringLiteral("a file record is not an object"));
            return std::nullopt;
        }
        const QJsonObject o = item.toObject();
        File f;
        std::optional<QString> path;
        std::optional<int64_t> size;
        if (!readString(o, QStringLiteral("path"), true, path, error)
            || !coding::readInt64(o, QStringLiteral("size"), true, size, error)
            || !readString(o, QStringLiteral("sha256"), false, f.sha256, error)
            || !readString(o, QStringLiteral("gitSha1"), false, f.gitSha1, error)
            || !readString(o, QStringLiteral("url"), false, f.url, error))
            return std::nullopt;
        f.path = *path;
        f.size = *size;
        m.files.push_back(std::move(f));
    }
    if (!totalSize(m.files)) {
        fail(error, QStringLiteral("a file size is negative or the sizes add up to more than 64 bits hold"));
        return std::nullopt;
    }
    return m;
}

std::optional<ModelManifest> ModelManifest::fromLocalJson(const QByteArray& json, QString* error)
{
    std::optional<ModelManifest> m = fromJson(json, error);
    if (!m)
        return std::nullopt;
    for (const File& f : m->files) {
        if (!isSafePath(f.path)) {
            fail(error, QStringLiteral("unsafe path \"%1\"").arg(f.path));
            return std::nullopt;
        }
    }
    return m;
}

bool ModelManifest::isSafePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")))
        return false;
    return std::none_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::optional<int64_t> ModelManifest::totalSize(const std::vector<File>& files)
{
    int64_t total = 0;
    for (const File& f : files)
        if (f.size < 0 || __builtin_add_overflow(total, f.size, &total))
            return std::nullopt;
    return total;
}

} // namespace moxly
