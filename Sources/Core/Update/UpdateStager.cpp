#include "Core/Update/UpdateStager.h"

#include "Core/Local/ModelManager.h"
#include "Core/Settings/Log.h"
#include "Core/Update/AppFolder.h"
#include "Core/Update/ProcessRunner.h"
#include "Core/Update/ReleaseSignature.h"
#include "Core/Update/ReleaseSources.h"
#include "Core/Update/TimedRequest.h"

#include <QDir>
#include <QFile>
#include <QUuid>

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

// Fetches url into a new file at path within `limit`; a failed attempt leaves no file.
bool fetchToFile(const QUrl& url, const QString& path, std::chrono::milliseconds limit)
{
    if (limit <= std::chrono::milliseconds::zero())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    int status = 0;
    bool written = true;
    const std::optional<NetworkError> error = TimedRequest::get(
        HubRequest::make(url), limit,
        [&](int s, const QNetworkReply&) {
            status = s;
            return s == 200 ? HubRequest::Action::proceed : HubRequest::Action::stop;
        },
        [&](const QByteArray& piece) {
            written = file.write(piece) == piece.size();
            return written ? HubRequest::Action::proceed : HubRequest::Action::stop;
        });
    written = file.flush() && written;
    file.close();
    if (error || status != 200 || !written) {
        QFile::remove(path);
        return false;
    }
    return true;
}

class Staging {
public:
    Staging(const QString& stage, const UpdateRelease& release, const UpdateConfiguration& config)
        : stage_(stage), release_(release), config_(config)
    {
    }

    std::optional<Refusal> run(StagedUpdate* staged)
    {
        if (!download())
            return Refusal{QStringLiteral("the archive couldn't be downloaded")};

        if (release_.sha256) {
            const std::optional<QString> digest = ModelManager::sha256(archive());
            if (!digest || *digest != release_.sha256->toLower())
                return Refusal{QStringLiteral("the archive's SHA-256 differs from the release's")};
        }

        QFile signature(file(UpdateStager::signatureName));
        if (!signature.open(QIODevice::ReadOnly)
            || !ReleaseSignature::verifyFile(archive(), signature.read(4096), config_.releasePublicKey))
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
        if (!isRegularFile(QDir(bundle).filePath(QLatin1String(AppFolder::program)), true))
            return Refusal{QStringLiteral("the archive holds no program")};

        *staged = {stage_, bundle, info->version};
        return std::nullopt;
    }

private:
    QString file(const QString& name) const { return QDir(stage_).filePath(name); }
    QString file(const char* name) const { return file(QLatin1String(name)); }
    QString archive() const { return file(ReleaseSources::archiveName); }

    // From the archive's address first; from GitHub's client when there is none or it fails.
    bool download()
    {
        if (release_.assetURL) {
            const QUrl signatureURL = UpdateStager::signatureURL(*release_.assetURL);
            // One time limit for both files.
            const Clock::time_point deadline = Clock::now() + config_.downloadTimeout;
            auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
            if (fetchToFile(*release_.assetURL, archive(), left())
                && fetchToFile(signatureURL, file(UpdateStager::signatureName), left()))
                return true;
            QFile::remove(archive());
            QFile::remove(file(UpdateStager::signatureName));
        }
        return downloadWithClient();
    }

    bool downloadWithClient()
    {
        const std::optional<QString> gh = ProcessRunner::ghPath(config_.ghCandidates);
        if (!gh || config_.repository.isEmpty())
            return false;
        // The tag comes last, after "--", so that no tag can pass for an option.
        const QStringList arguments{QStringLiteral("release"),  QStringLiteral("download"),
                                    QStringLiteral("-R"),       config_.repository,
                                    QStringLiteral("--pattern"), QLatin1String(ReleaseSources::archiveName),
                                    QStringLiteral("--pattern"), QLatin1String(UpdateStager::signatureName),
                                    QStringLiteral("-D"),       stage_,
                                    QStringLiteral("--clobber"), QStringLiteral("--"),
                                    release_.tag};
        const ProcessRunner::Result result = ProcessRunner::run(*gh, arguments, config_.ghDownloadTimeout);
        return result.status == 0 && isRegularFile(archive()) && isRegularFile(file(UpdateStager::signatureName));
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
                                                           const UpdateConfiguration& configuration)
{
    auto refuse = [&](const QString& reason) -> std::optional<StagedUpdate> {
        Log::d([&] { return QStringLiteral("update ") + release.version + QStringLiteral(" not staged: ") + reason; });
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
