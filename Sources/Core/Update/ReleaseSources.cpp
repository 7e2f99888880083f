#include "Core/Update/ReleaseSources.h"

#include "Core/Local/HubRequest.h"
#include "Core/Update/ProcessRunner.h"
#include "Core/Update/TimedRequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace moxly {

namespace {

// The body of a status-200 answer to request, or nothing; whether the server answered at all.
// The request is cancelled when `timeout` has passed, so that it never outlives the call, and
// stopped beyond maxBytes.
struct Body {
    std::optional<QByteArray> bytes;
    bool answered = false;
};

Body fetchBody(const QNetworkRequest& request, std::chrono::milliseconds timeout, qint64 maxBytes)
{
    HubRequest::Body body;
    const std::optional<NetworkError> error = TimedRequest::readBody(request, timeout, maxBytes, body);
    Body result;
    result.answered = body.status != 0;
    if (!error && body.status == 200 && !body.tooLarge && !body.bytes.isEmpty())
        result.bytes = body.bytes;
    return result;
}

std::optional<QJsonObject> jsonObject(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// An address an archive may be fetched from: well formed, https, with a host and a path (its
// signature lies at the path + ".sig").
bool isArchiveAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && !url.path().isEmpty();
}

bool startsWithDigit(const QString& text) { return !text.isEmpty() && text[0] >= u'0' && text[0] <= u'9'; }

// A length in bytes: a whole, non-negative number that a double holds exactly; nothing otherwise.
std::optional<qint64> byteCount(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= 9007199254740992.0) || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QString ReleaseSources::latestReleasePath() const
{
    return QStringLiteral("repos/") + config_.repository + QStringLiteral("/releases/latest");
}

ReleaseLookup ReleaseSources::fetchLatest() const
{
    bool error = false;
    for (Answer (ReleaseSources::*ask)() const :
         {&ReleaseSources::askFeed, &ReleaseSources::askGitHub, &ReleaseSources::askCommandLineClient}) {
        Answer answer = (this->*ask)();
        if (answer.release)
            return ReleaseLookup::found(std::move(*answer.release));
        error = error || answer.error;
    }
    return ReleaseLookup::failed(error ? ReleaseLookup::Failure::serverError : ReleaseLookup::Failure::unreachable);
}

std::optional<UpdateRelease> ReleaseSources::fromFeed() const { return askFeed().release; }
std::optional<UpdateRelease> ReleaseSources::fromGitHub() const { return askGitHub().release; }
std::optional<UpdateRelease> ReleaseSources::fromCommandLineClient() const { return askCommandLineClient().release; }

ReleaseSources::Answer ReleaseSources::askFeed() const
{
    if (config_.feedURL.isEmpty())
        return {};
    QNetworkRequest request = HubRequest::make(config_.feedURL);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("User-Agent", "Moxly/" + config_.currentVersion.toUtf8());
    const Body body = fetchBody(request, config_.feedTimeout, maxFeedBytes);
    if (!body.bytes)
        return {std::nullopt, body.answered};
    std::optional<UpdateRelease> release = parseFeed(*body.bytes, config_.feedURL);
    return {release, !release};
}

ReleaseSources::Answer ReleaseSources::askGitHub() const
{
    if (config_.repository.isEmpty() || config_.apiOrigin.isEmpty())
        return {};
    QNetworkRequest request = HubRequest::make(QUrl(config_.apiOrigin + u'/' + latestReleasePath()));
    // The request layer's own User-Agent stays: GitHub refuses requests without one.
    request.setRawHeader("Accept", "application/vnd.github+json");
    const Body body = fetchBody(request, config_.apiTimeout, maxRecordBytes);
    if (!body.bytes)
        return {std::nullopt, body.answered};
    std::optional<UpdateRelease> release = parse(*body.bytes);
    return {release, !release};
}

ReleaseSources::Answer ReleaseSources::askCommandLineClient() const
{
    if (config_.repository.isEmpty())
        return {};
    const std::optional<QString> gh = ProcessRunner::ghPath(config_.ghCandidates);
    if (!gh)
        return {};
    // The record is held to the same length as GitHub's REST answer: a longer one stops the client.
    const ProcessRunner::Result result = ProcessRunner::run(*gh, {QStringLiteral("api"), latestReleasePath()},
                                                            config_.ghTimeout, {maxRecordBytes, {}});
    // A client that fails may have had no network or no login: that tells nothing.
    if (result.status != 0 || result.overLimit)
        return {};
    std::optional<UpdateRelease> release = parse(result.output);
    return {release, !release};
}

std::optional<UpdateRelease> ReleaseSources::parseFeed(const QByteArray& body, const QUrl& feedURL)
{
    const std::optional<QJsonObject> object = jsonObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue version = object->value(QLatin1String("version"));
    const QJsonValue url = object->value(QLatin1String("url"));
    if (!version.isString() || !url.isString())
        return std::nullopt;
    // A version that does not begin with a number would compare as 0.x and never update.
    if (!startsWithDigit(version.toString()))
        return std::nullopt;
    const QUrl given(url.toString(), QUrl::StrictMode);
    if (url.toString().isEmpty() || !given.isValid())
        return std::nullopt;
    const QUrl archive = feedURL.resolved(given);
    if (!isArchiveAddress(archive))
        return std::nullopt;

    UpdateRelease release;
    release.version = version.toString();
    release.tag = u'v' + release.version;
    release.assetURL = archive;
    if (const QJsonValue sha = object->value(QLatin1String("sha256")); sha.isString())
        release.sha256 = sha.toString().toLower();
    release.size = byteCount(object->value(QLatin1String("size")));
    return release;
}

std::optional<UpdateRelease> ReleaseSources::parse(const QByteArray& body)
{
    const std::optional<QJsonObject> object = jsonObject(body);
    if (!object)
        return std::nullopt;
    const QJsonValue tag = object->value(QLatin1String("tag_name"));
    if (!tag.isString())
        return std::nullopt;

    UpdateRelease release;
    release.tag = tag.toString();
    release.version = release.tag.startsWith(u'v') ? release.tag.mid(1) : release.tag;
    const QJsonArray assets = object->value(QLatin1String("assets")).toArray();
    for (const QJsonValue& asset : assets) {
        if (asset.toObject().value(QLatin1String("name")) != QLatin1String(archiveName))
            continue;
        const QJsonValue address = asset.toObject().value(QLatin1String("browser_download_url"));
        const QUrl url(address.toString(), QUrl::StrictMode);
        if (address.isString() && isArchiveAddress(url))
            release.assetURL = url;
        release.size = byteCount(asset.toObject().value(QLatin1String("size")));
        break;
    }
    return release;
}

} // namespace moxly
