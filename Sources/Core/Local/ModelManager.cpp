#include "Core/Local/ModelManager.h"

#include "Core/Local/HubRequest.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Settings/Log.h"
#include "Support/AppPaths.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QCryptographicHash>
#include <QStorageInfo>
#include <QUrl>

namespace moxly {

// One running installation: its cancel signal, and the lock that makes the last step (manifest
// and move into place) and a removal exclude each other.
struct ModelManager::Installation {
    CancelSignal cancel;
    std::mutex commit;
};

namespace {

constexpr int64_t progressThrottleMs = 200;

QString join(const QString& folder, const QString& relative) { return folder + QLatin1Char('/') + relative; }

} // namespace

ModelState ModelState::downloading(int64_t received, int64_t total)
{
    ModelState s(Kind::downloading);
    s.received_ = received;
    s.total_ = total;
    return s;
}

ModelState ModelState::failed(const QString& message)
{
    ModelState s(Kind::failed);
    s.message_ = message;
    return s;
}

QString ModelState::debugDescription() const
{
    switch (kind_) {
    case Kind::downloading:
        return QStringLiteral("downloading(%1/%2)").arg(received_).arg(total_);
    case Kind::failed:
        return QStringLiteral("failed(%1)").arg(message_);
    case Kind::notInstalled:
        return QStringLiteral("notInstalled");
    case Kind::preparing:
        return QStringLiteral("preparing");
    case Kind::verifying:
        return QStringLiteral("verifying");
    case Kind::installed:
        return QStringLiteral("installed");
    }
    return {};
}

ModelManager::ModelManager(Scheduler& mainQueue, FreeSpaceProvider freeSpace, QObject* parent)
    : QObject(parent), main_(mainQueue), freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpaceProvider(&ModelManager::freeDiskBytes))
{
    pool_.setThreadPriority(QThread::LowPriority);
    pool_.setExpiryTimeout(5000);
    pool_.setMaxThreadCount(8);
}

ModelManager::~ModelManager()
{
    {
        std::lock_guard guard(lock_);
        for (auto& [id, installation] : tasks_)
            installation->cancel.cancel();
    }
    pool_.waitForDone();
}

ModelManager& ModelManager::shared()
{
    static ModelManager* instance = [] {
        auto* m = new ModelManager(QtScheduler::shared());
        if (QCoreApplication* app = QCoreApplication::instance())
            m->moveToThread(app->thread());
        return m;
    }();
    return *instance;
}

QString ModelManager::root()
{
    const QString configured = qEnvironmentVariable(modelsDirVariable);
    if (!configured.isEmpty())
        return configured;
    return join(AppPaths::applicationSupport(), QStringLiteral("Models"));
}

QString ModelManager::directory(const QString& id) { return join(root(), id); }

QString ModelManager::stagingDirectory(const LocalModelSpec& spec)
{
    return join(join(root(), QStringLiteral(".partial")), spec.id + QLatin1Char('-') + spec.revision.left(8));
}

void ModelManager::set(const QString& id, std::optional<State> state, bool throttle)
{
    {
        std::lock_guard guard(lock_);
        if (state)
            states_.insert_or_assign(id, *state);
        else
            states_.erase(id);
        const int64_t now = main_.now();
        if (throttle && lastPublish_ && now - *lastPublish_ <= progressThrottleMs)
            return;
        lastPublish_ = now;
    }
    announceChange();
}

void ModelManager::announceChange()
{
    main_.post([self = QPointer<ModelManager>(this)] {
        if (self)
            emit self->changed();
    });
}

void ModelManager::postInstallationChanged()
{
    main_.post([self = QPointer<ModelManager>(this)] {
        if (self)
            emit self->installationChanged();
    });
}

ModelManager::State ModelManager::state(const QString& id)
{
    {
        std::lock_guard guard(lock_);
        const auto it = states_.find(id);
        if (it != states_.end())
            return it->second;
    }
    return isInstalled(id) ? State::installed() : State::notInstalled();
}

bool ModelManager::isInstalled(const QString& id)
{
    {
        std::lock_guard guard(lock_);
        const auto it = installedCache_.find(id);
        if (it != installedCache_.end())
            return it->second;
    }
    bool installed = false;
    if (const std::optional<ModelManifest> manifest = readManifest(id)) {
        const QString folder = directory(id);
        installed = true;
        for (const ModelManifest::File& file : manifest->files) {
            const QFileInfo info(join(folder, file.path));
            if (!info.exists() || info.size() != file.size) {
                installed = false;
                break;
            }
        }
    }
    std::lock_guard guard(lock_);
    installedCache_.insert_or_assign(id, installed);
    return installed;
}

std::vector<LocalModelSpec> ModelManager::installedSpecs()
{
    std::vector<LocalModelSpec> specs;
    for (const LocalModelSpec& spec : ModelCatalog::all())
        if (isInstalled(spec.id))
            specs.push_back(spec);
    return specs;
}

std::optional<ModelManager::ActiveDownload> ModelManager::activeDownload()
{
    for (const LocalModelSpec& spec : ModelCatalog::all()) {
        const State s = state(spec.id);
        switch (s.kind()) {
        case State::Kind::downloading: {
            std::optional<double> fraction;
            if (s.total() > 0)
                fraction = std::min(1.0, double(s.received()) / double(s.total()));
            return ActiveDownload{spec, fraction};
        }
        case State::Kind::preparing:
        case State::Kind::verifying:
            return ActiveDownload{spec, std::nullopt};
        default:
            break;
        }
    }
    return std::nullopt;
}

std::optional<ModelManifest> ModelManager::readManifest(const QString& id)
{
    QFile file(join(directory(id), QStringLiteral("manifest.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ModelManifest::fromLocalJson(file.readAll());
}

bool ModelManager::hasPartialDownload(const QString& id)
{
    const std::optional<LocalModelSpec> spec = ModelCatalog::spec(id);
    if (!spec)
        return false;
    const QDir staging(stagingDirectory(*spec));
    const QStringList entries = staging.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries)
        if (name.endsWith(QLatin1String(".part")))
            return true;
    return false;
}

std::optional<int64_t> ModelManager::freeDiskBytes()
{
    // The root may not exist yet: measure the nearest folder above it that does.
    QFileInfo probe(root());
    for (int depth = 0; depth < 256 && !probe.exists(); ++depth) {
        const QString parent = probe.absolutePath();
        if (parent == probe.absoluteFilePath())
            break;
        probe = QFileInfo(parent);
    }
    if (!probe.exists())
        return std::nullopt;
    QStorageInfo storage(probe.absoluteFilePath());
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    const qint64 available = storage.bytesAvailable();
    if (available < 0)
        return std::nullopt;
    return int64_t(available);
}

void ModelManager::remove(const QString& id)
{
    // Only a catalog model's own folder is ever deleted: any other text could name the root
    // itself, its parent or a path elsewhere.
    if (!ModelCatalog::spec(id)) {
        Log::d([&] { return QStringLiteral("model remove ignored for ") + Log::quoted(id); });
        return;
    }
    const LocalModelSpec spec = *ModelCatalog::spec(id);
    std::shared_ptr<Installation> installation;
    {
        std::lock_guard guard(lock_);
        const auto it = tasks_.find(id);
        if (it != tasks_.end())
            installation = it->second;
    }
    std::unique_lock<std::mutex> commitGuard;
    if (installation) {
        installation->cancel.cancel();
        // Waits only while the installation's last step (a small write and a rename) runs; that
        // step sees the cancellation and puts the folder back before this deletes it.
        commitGuard = std::unique_lock(installation->commit);
    }
    QDir(directory(id)).removeRecursively();
    QDir(stagingDirectory(spec)).removeRecursively();
    if (commitGuard.owns_lock())
        commitGuard.unlock();
    {
        std::lock_guard guard(lock_);
        installedCache_.erase(id);
    }
    set(id, std::nullopt);
    postInstallationChanged();
}

void ModelManager::cancel(const QString& id)
{
    std::lock_guard guard(lock_);
    const auto it = tasks_.find(id);
    if (it != tasks_.end())
        it->second->cancel.cancel();
}

QString ModelManager::friendly(const StoreError& error)
{
    struct Visitor {
        QString operator()(const ModelError& e) const { return e.message(); }
        QString operator()(const NetworkError& e) const
        {
            if (e.isReachability())
                return QStringLiteral("Couldn't reach the download server. Check your internet connection and try "
                                      "again; your progress is saved.");
            return QStringLiteral("The download failed (%1). Try again; your progress is saved.").arg(e.description);
        }
        QString operator()(const FileError& e) const
        {
            if (e.outOfSpace)
                return QStringLiteral("Your disk is full. Free up some space and try again.");
            return QStringLiteral("Something went wrong: ") + e.description;
        }
        QString operator()(const OtherError& e) const { return QStringLiteral("Something went wrong: ") + e.description; }
    };
    return std::visit(Visitor{}, error);
}

namespace {

constexpr qint64 hashChunk = 4 * 1024 * 1024;

// Feeds the file to hash in 4 MiB pieces; false when it cannot be opened or read.
bool hashFile(const QString& path, QCryptographicHash& hash)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray buffer(hashChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), hashChunk);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        hash.addData(QByteArrayView(buffer.constData(), n));
    }
}

} // namespace

std::optional<QString> ModelManager::sha256(const QString& path)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hashFile(path, hash))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> ModelManager::gitBlobSha1(const QString& path, int64_t size)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData("blob " + QByteArray::number(qint64(size)));
    hash.addData(QByteArrayView("\0", 1));
    if (!hashFile(path, hash))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

std::variant<QString, ModelError> ModelManager::url(const ModelManifest::File& file, const LocalModelSpec& spec)
{
    auto isHttps = [](const QString& text) {
        const QUrl url(text, QUrl::StrictMode);
        return url.isValid() && text.startsWith(QLatin1String("https:")) && url.scheme() == QLatin1String("https")
            && !url.host().isEmpty();
    };
    if (file.url && isHttps(*file.url))
        return *file.url;
    // The characters a URL path may hold stay as they are, "/" among them.
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(file.path, "!$&'()*+,;=:@/"));
    QString address = spec.downloadURLTemplate;
    address.replace(QLatin1String("{repo}"), spec.repo);
    address.replace(QLatin1String("{revision}"), spec.revision);
    address.replace(QLatin1String("{path}"), encoded);
    if (!isHttps(address))
        return ModelError::badManifest();
    return address;
}

std::optional<QString> ModelManager::verifyNow(const QString& id)
{
    const std::optional<ModelManifest> manifest = readManifest(id);
    if (!manifest)
        return QStringLiteral("This model isn't installed.");
    set(id, State::verifying());
    const QString folder = directory(id);
    std::optional<QString> problem;
    for (const ModelManifest::File& file : manifest->files) {
        const QString path = join(folder, file.path);
        const QFileInfo info(path);
        if (!info.exists() || info.size() != file.size) {
            problem = file.path + QStringLiteral(" is missing or the wrong size.");
            break;
        }
        std::optional<QString> actual;
        std::optional<QString> expected;
        if (file.sha256) {
            expected = file.sha256;
            actual = sha256(path);
        } else if (file.gitSha1) {
            expected = file.gitSha1;
            actual = gitBlobSha1(path, file.size);
        }
        if (expected && actual != expected) {
            problem = file.path + QStringLiteral(" doesn't match its checksum.");
            break;
        }
    }
    set(id, std::nullopt);
    return problem;
}

void ModelManager::verify(const QString& id, std::function<void(std::optional<QString>)> completion)
{
    pool_.start([this, id, completion = std::move(completion)] {
        std::optional<QString> answer = verifyNow(id);
        main_.post([self = QPointer<ModelManager>(this), completion, answer] {
            if (self && completion)
                completion(answer);
        });
    });
}

} // namespace moxly
