#include "Core/Update/UpdateStager.h"

#include "Core/Local/ModelManager.h"
#include "Core/Settings/Log.h"
#include "Core/Update/AppFolder.h"
#include "Core/Update/ProcessRunner.h"
#include "Core/Update/ReleaseSignature.h"
#include "Core/Update/ReleaseSources.h"
#include "Core/Update/TimedRequest.h"
#include "Core/Update/Updater.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace moxly {

namespace {

using Clock = std::chrono::steady_clock;

// A step's failure: the reason for the debug log.
struct Refusal {
    QString reason;
};

bool isRegularFile(const QString& path, bool executable = false)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    return ::lstat(native.constData(), &info) == 0 && S_ISREG(info.st_mode)
        && (!executable || (info.st_mode & S_IXUSR));
}

// Fetches url into a new file at path within `limit`, at most maxBytes of it (tooLarge tells a
// longer answer, announced or sent); a failed attempt leaves no file.
bool fetchToFile(const QUrl& url, const QString& path, std::chrono::milliseconds limit, qint64 maxBytes, bool* tooLarge)
{
    if (limit <= std::chrono::milliseconds::zero())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    bool written = true;
    HubRequest::Limited outcome;
    const std::optional<NetworkError> error =
        TimedRequest::getLimited(HubRequest::make(url), limit, maxBytes, outcome, [&](const QByteArray& piece) {
            written = file.write(piece) == piece.size();
            return written ? HubRequest::Action::proceed : HubRequest::Action::stop;
        });
    *tooLarge = outcome.tooLarge;
    written = file.flush() && written;
    file.close();
    if (error || outcome.status != 200 || !written || *tooLarge) {
        QFile::remove(path);
        return false;
    }
    return true;
}

qint64 fileSize(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_size) : -1;
}

class Staging {
public:
    Staging(const QString& stage, const UpdateRelease& release, const UpdateConfiguration& config)
        : stage_(stage), release_(release), config_(config)
    {
    }

    std::optional<Refusal> run(StagedUpdate* staged)
    {
        if (std::optional<Refusal> refusal = download())
            return refusal;
        // Both files are measured before either is read.
        if (fileSize(archive()) > archiveLimit())
            return tooLarge();
        if (fileSize(file(UpdateStager::signatureName)) > UpdateStager::maxSignatureBytes)
            return signatureTooLarge();

        if (release_.sha256) {
            const std::optional<QString> digest = ModelManager::sha256(archive());
            if (!digest || *digest != release_.sha256->toLower())
                return Refusal{QStringLiteral("the archive's SHA-256 differs from the release's")};
        }

        QFile signature(file(UpdateStager::signatureName));
        if (!signature.open(QIODevice::ReadOnly)
            || !ReleaseSignature::verifyFile(archive(), signature.read(UpdateStager::maxSignatureBytes), config_.releasePublicKey))
            return Refusal{QStringLiteral("the archive's signature is not valid")};

        const QString unpacked = file(QStringLiteral("unpacked"));
        if (::mkdir(QFile::encodeName(unpacked).constData(), 0700) != 0)
            return Refusal{QStringLiteral("cannot make the folder to unpack into")};
        if (std::optional<QString> refused =
                ArchiveUnpacker::unpack(archive(), unpacked, QLatin1String(AppFolder::name), config_.unpackLimits))
            return Refusal{QStringLiteral("the archive was refused: ") + *refused};

        const QString bundle = QDir(unpacked).filePath(QLatin1String(AppFolder::name));
        const std::optional<AppFolder::Info> info = AppFolder::readInfo(bundle);
        if (!info || info->id != config_.appIdentifier)
            return Refusal{QStringLiteral("the archive holds another application")};
        // What gets installed is the version that was announced, and only over an older one.
        if (info->version != release_.version)
            return Refusal{QStringLiteral("the archive holds Moxly %1, not the announced %2").arg(info->version, release_.version)};
        if (!Updater::isNewer(info->version, config_.currentVersion))
            return Refusal{QStringLiteral("the archive holds Moxly %1, which is not newer than this Moxly %2")
                               .arg(info->version, config_.currentVersion)};
        if (!isRegularFile(QDir(bundle).filePath(QLatin1String(AppFolder::program)), true))
            return Refusal{QStringLiteral("the archive holds no program")};

        *staged = {stage_, bundle, info->version};
        return std::nullopt;
    }

private:
    QString file(const QString& name) const { return QDir(stage_).filePath(name); }
    QString file(const char* name) const { return file(QLatin1String(name)); }
    QString archive() const { return file(ReleaseSources::archiveName); }

    // The size the release gives, never above the configured cap.
    qint64 archiveLimit() const
    {
        return release_.size ? std::min(*release_.size, config_.maxArchiveBytes) : config_.maxArchiveBytes;
    }
    Refusal tooLarge() const
    {
        return Refusal{QStringLiteral("the archive is larger than %1 bytes").arg(archiveLimit())};
    }
    static Refusal signatureTooLarge()
    {
        return Refusal{QStringLiteral("the signature is larger than %1 bytes").arg(UpdateStager::maxSignatureBytes)};
    }

    // From the archive's address first; from GitHub's client when there is none or it fails.
    std::optional<Refusal> download()
    {
        if (release_.assetURL) {
            const QUrl signatureURL = UpdateStager::signatureURL(*release_.assetURL);
            // One time limit for both files.
            const Clock::time_point deadline = Clock::now() + config_.downloadTimeout;
            auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
            bool archiveTooLarge = false;
            bool signatureOverLimit = false;
            if (fetchToFile(*release_.assetURL, archive(), left(), archiveLimit(), &archiveTooLarge)
                && fetchToFile(signatureURL, file(UpdateStager::signatureName), left(), UpdateStager::maxSignatureBytes,
                               &signatureOverLimit))
                return std::nullopt;
            QFile::remove(archive());
            QFile::remove(file(UpdateStager::signatureName));
            // The release's own address serves too much: the client would fetch the same asset.
            if (archiveTooLarge)
                return tooLarge();
            if (signatureOverLimit)
                return signatureTooLarge();
        }
        return downloadWithClient();
    }

    // What the client has written into the stage so far: it writes nothing else there.
    qint64 bytesInStage() const
    {
        qint64 total = 0;
        for (const QFileInfo& entry : QDir(stage_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            total += entry.size();
        return total;
    }

    std::optional<Refusal> downloadWithClient()
    {
        const Refusal notDownloaded{QStringLiteral("the archive couldn't be downloaded")};
        const std::optional<QString> gh = ProcessRunner::ghPath(config_.ghCandidates);
        if (!gh || config_.repository.isEmpty())
            return notDownloaded;
        // The tag comes last, after "--", so that no tag can pass for an option.
        const QStringList arguments{QStringLiteral("release"),  QStringLiteral("download"),
                                    QStringLiteral("-R"),       config_.repository,
                                    QStringLiteral("--pattern"), QLatin1String(ReleaseSources::archiveName),
                                    QStringLiteral("--pattern"), QLatin1String(UpdateStager::signatureName),
                                    QStringLiteral("-D"),       stage_,
                                    QStringLiteral("--clobber"), QStringLiteral("--"),
                                    release_.tag};
        // The files are measured while they arrive: the client is stopped once they hold more than
        // the archive and its signature may.
        const qint64 limit = archiveLimit() + UpdateStager::maxSignatureBytes;
        ProcessRunner::Limits limits;
        limits.withinLimits = [&] { return bytesInStage() <= limit; };
        const ProcessRunner::Result result = ProcessRunner::run(*gh, arguments, config_.ghDownloadTimeout, limits);
        if (result.overLimit)
            return tooLarge();
        if (result.status != 0 || !isRegularFile(archive()) || !isRegularFile(file(UpdateStager::signatureName)))
            return notDownloaded;
        return std::nullopt;
    }

    QString stage_;
    const UpdateRelease& release_;
    const UpdateConfiguration& config_;
};

} // namespace

QUrl UpdateStager::signatureURL(const QUrl& archive)
{
    QUrl url = archive;
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url;
}

std::optional<StagedUpdate> UpdateStager::downloadAndStage(const UpdateRelease& release,
                                                           const UpdateConfiguration& configuration, QString* refusal)
{
    auto refuse = [&](const QString& reason) -> std::optional<StagedUpdate> {
        Log::d([&] { return QStringLiteral("update ") + release.version + QStringLiteral(" not staged: ") + reason; });
        if (refusal)
            *refusal = reason;
        return std::nullopt;
    };
    // Without the key nothing could be trusted: nothing is downloaded.
    if (configuration.releasePublicKey.isEmpty())
        return refuse(QStringLiteral("no release key is built in"));

    const QString temp = configuration.tempFolder.isEmpty() ? QDir::tempPath() : configuration.tempFolder;
    const QString stage = QDir(temp).filePath(QLatin1String(stagePrefix)
                                              + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // A new folder only this user can enter; an existing one is never reused.
    if (::mkdir(QFile::encodeName(stage).constData(), 0700) != 0)
        return refuse(QStringLiteral("cannot make the staging folder: ") + QString::fromLocal8Bit(std::strerror(errno)));

    StagedUpdate staged;
    if (std::optional<Refusal> refusal = Staging(stage, release, configuration).run(&staged)) {
        QDir(stage).removeRecursively();
        return refuse(refusal->reason);
    }
    return staged;
}

} // namespace moxly
