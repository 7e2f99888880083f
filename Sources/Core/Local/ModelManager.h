#pragma once
// The model store: keeps the catalog's downloadable models on disk under the models root, tells
// the rest of the program which are installed and what each is doing, and downloads, verifies and
// installs them from the model hub.
//
// Layout under root():
//   <id>/                      an installed model: its files and "manifest.json" (directory(for:))
//   .partial/<id>-<rev8>/      the staging folder of one model revision; a file in transfer is
//                              "<path>.part"; the folder becomes <id>/ once every file checks out
//
// Observers connect to changed() (no data: read state(of:) and activeDownload() again) and to
// installationChanged() (a model was installed or removed); both are emitted on the main queue.
// The windows reach it through ModelStore.
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelError.h"
#include "Core/Local/ModelManifest.h"
#include "Core/Local/ModelStore.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace moxly {

class Scheduler;
class CancelSignal;

class ModelManager : public ModelStore {
    Q_OBJECT
public:

    // How the store measures free disk space; tests replace it.
    using FreeSpaceProvider = std::function<std::optional<int64_t>()>;

    // mainQueue: where change announcements and installationChanged() run, and the clock of the
    // 0.2 s progress throttle.
    explicit ModelManager(Scheduler& mainQueue, FreeSpaceProvider freeSpace = {}, QObject* parent = nullptr);
    // Cancels every running installation and waits for them to end.
    ~ModelManager() override;

    // The process-wide store on the application's main queue, created on first use.
    static ModelManager& shared();

    static constexpr const char* modelsDirVariable = "MOXLY_MODELS_DIR";
    // MOXLY_MODELS_DIR when set and not empty, else <Application Support>/Models; read on every call.
    static QString root();
    // The installed model's folder: root()/<id>. It need not exist.
    static QString directory(const QString& id);
    // The staging folder of the spec's revision: root()/.partial/<id>-<first 8 of revision>.
    static QString stagingDirectory(const LocalModelSpec& spec);

    // The explicit state when there is one, else installed or notInstalled from the disk.
    State state(const QString& id) override;
    // Whether a complete copy is in the model's folder (every manifest file present with its
    // size; hashes are not checked). Answers are remembered until that model's installation ends
    // or it is removed.
    bool isInstalled(const QString& id);
    // The catalog's installed models, in catalog order.
    std::vector<LocalModelSpec> installedSpecs() override;
    // The first catalog model that is preparing, downloading or verifying.
    std::optional<ActiveDownload> activeDownload() override;
    // The model folder's "manifest.json", or none when it cannot be read, decoded, or names a
    // path outside the folder.
    static std::optional<ModelManifest> readManifest(const QString& id);
    // Whether the staging folder of a catalog model's current revision holds a ".part" file.
    bool hasPartialDownload(const QString& id) override;
    // Free bytes on the volume that holds the models root, or none when it cannot be read.
    static std::optional<int64_t> freeDiskBytes();

    // Cancels the model's installation, deletes its folder and partial download, forgets its
    // state and announces installationChanged(). Only catalog identifiers are acted on.
    void remove(const QString& id) override;

    // Starts a background installation unless one runs for the model or it is installed.
    void install(const LocalModelSpec& spec) override;
    // Cancels the model's running installation, keeping what was downloaded; returns at once.
    void cancel(const QString& id) override;
    // Re-checks an installed model's files off the main thread; completion runs on the main queue
    // with none when every file has its recorded size and hash, otherwise the first problem.
    void verify(const QString& id, std::function<void(std::optional<QString>)> completion) override;
    // The check itself, on the calling thread.
    std::optional<QString> verifyNow(const QString& id);

    // One line of text for the user for any download or installation error.
    static QString friendly(const StoreError& error);

    // Hex digests of a file (lowercase); none when it cannot be read.
    static std::optional<QString> sha256(const QString& path);
    // SHA-1 of "blob <size>\0" followed by the file's content.
    static std::optional<QString> gitBlobSha1(const QString& path, int64_t size);
    // Where to fetch a file from: its own https address when it has one, else the spec's download
    // pattern with the percent-encoded path; fails with badManifest unless the result is https.
    static std::variant<QString, ModelError> url(const ModelManifest::File& file, const LocalModelSpec& spec);

    // Sends the change notification (for collaborators whose own state the windows show with the
    // store's, such as the engine host).
    void announceChange();

signals:
    void installationChanged();

private:
    friend struct ModelManagerTestPeer;
    struct Installation;

    void set(const QString& id, std::optional<State> state, bool throttle = false);
    // set() for a running installation's progress: nothing once it is cancelled, so a late
    // progress step never brings back a download that was cancelled or removed.
    void setProgress(const QString& id, State state, const CancelSignal& cancel, bool throttle = false);
    // set() for callers holding lock_: stores the state and answers whether to announce it.
    bool storeLocked(const QString& id, std::optional<State> state, bool throttle);
    void postInstallationChanged();
    void finishInstallation(const LocalModelSpec& spec, Installation& installation,
                            const std::optional<StoreError>& error);
    std::optional<StoreError> run(const LocalModelSpec& spec, Installation& installation);
    std::optional<StoreError> commit(const LocalModelSpec& spec, const ModelManifest& manifest,
                                     Installation& installation);

    // Steps of an installation that tests can act at (on the installation's thread).
    enum class Step { hashing, moved };
    std::function<void(Step)> stepHook_;
    // Whether remove() has claimed the running installation of `id` (tests wait for it).
    bool removalRequested(const QString& id);

    Scheduler& main_;
    FreeSpaceProvider freeSpace_;
    std::mutex lock_;
    std::map<QString, State> states_;
    std::map<QString, std::shared_ptr<Installation>> tasks_;
    std::map<QString, bool> installedCache_;
    std::optional<int64_t> lastPublish_;
    QThreadPool pool_;
};

} // namespace moxly
