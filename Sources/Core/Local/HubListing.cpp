#include "Core/Local/HubListing.h"

#include "Core/Local/HubOrigin.h"
#include "Core/Local/HubRequest.h"
#include "Core/Local/ModelManifestCoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>

namespace moxly {

namespace {

struct Entry {
    QString type;
    QString path;
    std::optional<int64_t> size;
    std::optional<QString> oid;
    bool hasLfs = false;
    std::optional<QString> lfsOid;
    std::optional<int64_t> lfsSize;
};

std::optional<Entry> decodeEntry(const QJsonValue& value, QString* error)
{
    if (!value.isObject()) {
        coding::fail(error, QStringLiteral("an entry is not an object"));
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    Entry e;
    std::optional<QString> type, path;
    if (!coding::readString(o, QStringLiteral("type"), true, type, error)
        || !coding::readString(o, QStringLiteral("path"), true, path, error)
        || !coding::readInt64(o, QStringLiteral("size"), false, e.size, error)
        || !coding::readString(o, QStringLiteral("oid"), false, e.oid, error))
        return std::nullopt;
    if (e.size && *e.size < 0) {
        coding::fail(error, QStringLiteral("a file size is negative"));
        return std::nullopt;
    }
    e.type = *type;
    e.path = *path;
    const QJsonValue lfs = o.value(QStringLiteral("lfs"));
    if (!lfs.isUndefined() && !lfs.isNull()) {
        if (!lfs.isObject()) {
            coding::fail(error, QStringLiteral("\"lfs\" is not an object"));
            return std::nullopt;
        }
        e.hasLfs = true;
        const QJsonObject l = lfs.toObject();
        if (!coding::readString(l, QStringLiteral("oid"), false, e.lfsOid, error)
            || !coding::readInt64(l, QStringLiteral("size"), false, e.lfsSize, error))
            return std::nullopt;
        if (e.lfsSize && *e.lfsSize < 0) {
            coding::fail(error, QStringLiteral("a file size is negative"));
            return std::nullopt;
        }
    }
    return e;
}

bool isWanted(const QString& path)
{
    // Plain file names only: nothing in a subfolder, and only names the installed manifest reads
    // back.
    if (path.contains(QLatin1Char('/')) || !ModelManifest::isSafePath(path))
        return false;
    return path.endsWith(QLatin1String(".safetensors")) || LocalModelSpec::neededFiles().contains(path);
}

QByteArray readAll(const QUrl& url, const CancelSignal* cancel, std::optional<StoreError>& failure)
{
    HubRequest::Body body;
    const std::optional<NetworkError> error = HubRequest::readBody(HubRequest::make(url), cancel, HubListing::maxBodyBytes, body);
    if (error)
        failure = *error;
    else if (body.status != 0 && (body.status < 200 || body.status > 299))
        failure = ModelError::http(body.status);
    else if (body.tooLarge)
        failure = OtherError{QStringLiteral("the file list is larger than %1").arg(ModelError::formatBytes(HubListing::maxBodyBytes))};
    return body.bytes;
}

} // namespace

QString HubListing::listingAddress(const LocalModelSpec& spec)
{
    return HubOrigin::address(QStringLiteral("/api/models/") + spec.repo + QStringLiteral("/tree/") + spec.revision);
}

HubListing::Result HubListing::manifestFromListing(const LocalModelSpec& spec, const QByteArray& body)
{
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        return OtherError{QStringLiteral("the file listing could not be read (%1)").arg(parse.errorString())};
    if (!doc.isArray())
        return OtherError{QStringLiteral("the file listing is not a list")};

    std::vector<ModelManifest::File> files;
    for (const QJsonValue& value : doc.array()) {
        QString why;
        const std::optional<Entry> e = decodeEntry(value, &why);
        if (!e)
            return OtherError{QStringLiteral("the file listing could not be read (%1)").arg(why)};
        if (e->type != QLatin1String("file") || !isWanted(e->path))
            continue;
        ModelManifest::File f;
        f.path = e->path;
        f.size = (e->hasLfs && e->lfsSize) ? *e->lfsSize : e->size.value_or(0);
        if (e->hasLfs) {
            if (e->lfsOid)
                f.sha256 = e->lfsOid->toLower();
        } else if (e->oid && f.size <= gitHashLimit) {
            f.gitSha1 = e->oid->toLower();
        }
        files.push_back(std::move(f));
    }

    const auto has = [&](auto pred) { return std::any_of(files.begin(), files.end(), pred); };
    if (!has([](const auto& f) { return f.path.endsWith(QLatin1String(".safetensors")); })
        || !has([](const auto& f) { return f.path == QLatin1String("config.json"); })
        || !has([](const auto& f) { return f.path == QLatin1String("tokenizer.json"); }))
        return ModelError::badManifest();

    if (!ModelManifest::totalSize(files))
        return OtherError{QStringLiteral("the file listing could not be read (the sizes add up to more than 64 bits hold)")};

    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.size < b.size; });
    return ModelManifest{spec.id, spec.revision, std::move(files)};
}

HubListing::Result HubListing::manifestFromRemote(const QByteArray& body)
{
    QString why;
    std::optional<ModelManifest> manifest = ModelManifest::fromJson(body, &why);
    if (!manifest)
        return OtherError{QStringLiteral("the file list could not be read (%1)").arg(why)};
    if (manifest->files.empty())
        return ModelError::badManifest();
    for (const ModelManifest::File& f : manifest->files)
        if (!ModelManifest::isSafePath(f.path))
            return ModelError::badManifest();
    return *manifest;
}

HubListing::Result HubListing::fetchManifest(const LocalModelSpec& spec, const CancelSignal* cancel)
{
    const bool remote = spec.manifestURL.has_value();
    QUrl url;
    if (remote) {
        url = *spec.manifestURL;
        if (url.scheme() != QLatin1String("https"))
            return ModelError::badManifest();
    } else {
        url = QUrl(listingAddress(spec), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return ModelError::badManifest();
    }
    std::optional<StoreError> failure;
    const QByteArray body = readAll(url, cancel, failure);
    if (failure)
        return *failure;
    return remote ? manifestFromRemote(body) : manifestFromListing(spec, body);
}

} // namespace moxly
