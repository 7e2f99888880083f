#include "Core/Local/ModelManager.h"

#include "Core/Local/FileFetch.h"
#include "Core/Local/HubListing.h"
#include "Core/Local/HubRequest.h"
#include "Core/Local/ModelCatalog.h"
#include "Core/Settings/Log.h"
#include "Support/AppPaths.h"
#include "Support/Arithmetic.h"
#include "Support/AtomicFile.h"
#include "Support/Scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QUrl>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <cstdio>
#include <cstring>

namespace moxly {

// One running installation: its cancel signal, and the lock that makes the last step (manifest
// and move into place) and a removal exclude each other.
struct ModelManager::Installation {
    CancelSignal cancel;
    std::mutex commit;
    bool removed = false;  // guarded by the store's lock
};

namespace {

constexpr int64_t progressThrottleMs = 200;
// Room left for the system while large weight files are written.
constexpr int64_t spaceMargin = 300'000'000;

QString join(const QString& folder, const QString& relative) { return folder + QLatin1Char('/') + relative; }

} // namespace

ModelManager::ModelManager(Scheduler& mainQueue, FreeSpaceProvider freeSpace, QObject* parent)
    : ModelStore(parent), main_(mainQueue), freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpaceProvider(&ModelManager::freeDiskBytes))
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
    bool announce;
    {
        std::lock_guard guard(lock_);
        announce = storeLocked(id, std::move(state), throttle);
    }
    if (announce)
        announceChange();
}

void ModelManager::setProgress(const QString& id, State state, const CancelSignal& cancel, bool throttle)
{
    bool announce;
    {
        // Checked under the lock that a removal stores its state under: a removal either comes
        // after this step or is seen here.
        std::lock_guard guard(lock_);
        if (cancel.isCancelled())
            return;
        announce = storeLocked(id, std::move(state), throttle);
    }
    if (announce)
        announceChange();
}

bool ModelManager::storeLocked(const QString& id, std::optional<State> state, bool throttle)
{
    if (state)
        states_.insert_or_assign(id, *state);
    else
        states_.erase(id);
    const int64_t now = main_.now();
    if (throttle && lastPublish_ && now - *lastPublish_ <= progressThrottleMs)
        return false;
    lastPublish_ = now;
    return true;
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
        case State::Kind::downloading:
        case State::Kind::preparing:
        case State::Kind::verifying:
            return ActiveDownload::of(spec, s);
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
        if (it != tasks_.end()) {
            installation = it->second;
            installation->removed = true;
        }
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
        storeLocked(id, std::nullopt, false);
    }
    announceChange();
    postInstallationChanged();
}

bool ModelManager::removalRequested(const QString& id)
{
    std::lock_guard guard(lock_);
    const auto it = tasks_.find(id);
    return it != tasks_.end() && it->second->removed;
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
            if (!e.inTheWay.isEmpty())
                return AppPaths::displayPath(e.inTheWay)
                    + QStringLiteral(" is a file, not a folder: move it away, then try again.");
            return QStringLiteral("Something went wrong: ") + e.description;
        }
        QString operator()(const OtherError& e) const { return QStringLiteral("Something went wrong: ") + e.description; }
    };
    return std::visit(Visitor{}, error);
}

namespace {

constexpr qint64 hashChunk = 4 * 1024 * 1024;

// Digests a prefix and then the file in 4 MiB pieces, as lowercase hex; nothing when the file
// cannot be opened or read. OpenSSL's digests use the CPU's SHA instructions, which makes
// verifying a model several times faster than a portable implementation.
std::optional<QString> digestFile(const EVP_MD* type, const QString& path, const QByteArray& prefix = {})
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), type, nullptr) != 1
        || EVP_DigestUpdate(context.get(), prefix.constData(), size_t(prefix.size())) != 1)
        return std::nullopt;
    QByteArray buffer(hashChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), hashChunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n)) != 1)
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        return std::nullopt;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

} // namespace

std::optional<QString> ModelManager::sha256(const QString& path)
{
    return digestFile(EVP_sha256(), path);
}

std::optional<QString> ModelManager::gitBlobSha1(const QString& path, int64_t size)
{
    // A git blob's name is the SHA-1 of "blob <size>\0" followed by the contents.
    return digestFile(EVP_sha1(), path, "blob " + QByteArray::number(qint64(size)) + QByteArray(1, '\0'));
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

namespace {

NetworkError cancellation() { return NetworkError{NetworkError::Code::cancelled, QStringLiteral("cancelled")}; }

std::optional<int64_t> fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

// rename(2): replaces an existing file, fails across volumes.
std::optional<StoreError> renamePath(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return std::nullopt;
    const int err = errno;
    return FileError{QStringLiteral("Cannot move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(err))),
                     err == ENOSPC};
}

// Makes the folder and the missing ones above it; a file standing where one of them belongs is
// named, for the user to move away.
std::optional<StoreError> ensureFolder(const QString& folder)
{
    QString why;
    if (AtomicFile::ensureDirectory(folder, AtomicFile::NoOptions, &why))
        return std::nullopt;
    return FileError{why, false, AtomicFile::fileInTheWay(folder)};
}

} // namespace

void ModelManager::install(const LocalModelSpec& spec)
{
    const QString id = spec.id;
    auto installation = std::make_shared<Installation>();
    {
        // Claiming the model's entry first makes two calls unable to start two writers.
        std::lock_guard guard(lock_);
        if (tasks_.count(id))
            return;
        tasks_.emplace(id, installation);
    }
    if (isInstalled(id)) {
        std::lock_guard guard(lock_);
        tasks_.erase(id);
        return;
    }
    set(id, State::preparing());
    pool_.start([this, spec, installation] {
        const std::optional<StoreError> error = run(spec, *installation);
        finishInstallation(spec, *installation, error);
    });
}

void ModelManager::finishInstallation(const LocalModelSpec& spec, Installation& installation,
                                      const std::optional<StoreError>& error)
{
    const QString id = spec.id;
    bool announce;
    bool installed = false;
    {
        // Decided and stored under one lock, so a removal is either seen here or comes after.
        std::lock_guard guard(lock_);
        tasks_.erase(id);
        installedCache_.erase(id);
        const bool cancelled =
            installation.removed || (error && (isCancellation(*error) || installation.cancel.isCancelled()));
        if (cancelled) {
            announce = storeLocked(id, std::nullopt, false);
        } else if (error) {
            // Logged before the state says "failed", so whoever sees the failure finds its line
            // queued in the log.
            Log::d([&] { return QStringLiteral("model download failed ") + id + QStringLiteral(": ") + describe(*error); });
            announce = storeLocked(id, State::failed(friendly(*error)), false);
        } else {
            announce = storeLocked(id, State::installed(), false);
            installed = true;
        }
    }
    if (announce)
        announceChange();
    if (installed)
        postInstallationChanged();
}

std::optional<StoreError> ModelManager::run(const LocalModelSpec& spec, Installation& installation)
{
    const CancelSignal& cancel = installation.cancel;
    HubListing::Result listing = HubListing::fetchManifest(spec, &cancel);
    if (auto* error = std::get_if<StoreError>(&listing))
        return *error;
    const ModelManifest manifest = std::get<ModelManifest>(std::move(listing));
    if (cancel.isCancelled())
        return cancellation();

    const QString staging = stagingDirectory(spec);
    if (std::optional<StoreError> error = ensureFolder(staging))
        return error;

    // The listing and manifest readers refuse negative sizes and totals past 64 bits.
    const int64_t total = ModelManifest::totalSize(manifest.files).value_or(std::numeric_limits<int64_t>::max());
    int64_t present = 0;
    for (const ModelManifest::File& file : manifest.files) {
        const QString path = join(staging, file.path);
        present += std::min(file.size, fileSize(path).value_or(fileSize(path + QStringLiteral(".part")).value_or(0)));
    }
    const int64_t needed = saturatingAdd(total - present, spaceMargin);
    if (const std::optional<int64_t> free = freeSpace_(); free && *free < needed)
        return ModelError::notEnoughSpace(needed, *free);

    const QString id = spec.id;
    setProgress(id, State::downloading(0, total), cancel);
    int64_t done = 0;
    for (const ModelManifest::File& file : manifest.files) {
        if (cancel.isCancelled())
            return cancellation();
        const QString path = join(staging, file.path);
        if (fileSize(path) == file.size) {
            done += file.size;
            setProgress(id, State::downloading(done, total), cancel, true);
            continue;
        }
        const std::variant<QString, ModelError> address = url(file, spec);
        if (auto* error = std::get_if<ModelError>(&address))
            return *error;
        const QString folder = QFileInfo(path).absolutePath();
        if (folder != staging) {
            if (std::optional<StoreError> error = ensureFolder(folder))
                return error;
        }
        FileFetch fetch(QUrl(std::get<QString>(address)), path + QStringLiteral(".part"), file.size,
                        [this, id, done, total, &cancel](int64_t received) {
                            setProgress(id, State::downloading(done + received, total), cancel, true);
                        });
        if (std::optional<StoreError> error = fetch.run(&cancel))
            return error;
        if (std::optional<StoreError> error = renamePath(path + QStringLiteral(".part"), path))
            return error;
        done += file.size;
    }

    setProgress(id, State::verifying(), cancel);
    for (const ModelManifest::File& file : manifest.files) {
        if (cancel.isCancelled())
            return cancellation();
        const QString path = join(staging, file.path);
        std::optional<QString> actual;
        std::optional<QString> expected;
        if (stepHook_)
            stepHook_(Step::hashing);
        bool good = fileSize(path) == file.size;
        if (good && file.sha256) {
            expected = file.sha256;
            actual = sha256(path);
        } else if (good && file.gitSha1) {
            expected = file.gitSha1;
            actual = gitBlobSha1(path, file.size);
        }
        if (expected && actual != expected)
            good = false;
        if (!good) {
            QFile::remove(path);
            return ModelError::checksum(file.path);
        }
    }
    return commit(spec, manifest, installation);
}

std::optional<StoreError> ModelManager::commit(const LocalModelSpec& spec, const ModelManifest& manifest,
                                               Installation& installation)
{
    // Held against remove(), which deletes the folders only once this step has settled.
    std::lock_guard commitGuard(installation.commit);
    if (installation.cancel.isCancelled())
        return cancellation();
    const QString staging = stagingDirectory(spec);
    const QString manifestPath = join(staging, QStringLiteral("manifest.json"));
    QString why;
    if (!AtomicFile::write(manifestPath, manifest.toJson(), AtomicFile::NoOptions, &why))
        return FileError{why};
    const QString target = directory(spec.id);
    QDir(target).removeRecursively();
    if (std::optional<StoreError> error = ensureFolder(root()))
        return error;
    if (std::optional<StoreError> error = renamePath(staging, target))
        return error;
    if (stepHook_)
        stepHook_(Step::moved);
    if (installation.cancel.isCancelled()) {
        // Cancelled while the files were being put in place: the model does not come back as
        // installed; what was downloaded returns to the staging folder.
        if (!renamePath(target, staging))
            QFile::remove(manifestPath);
        else
            QDir(target).removeRecursively();
        return cancellation();
    }
    return std::nullopt;
}

} // namespace moxly
