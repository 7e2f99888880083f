#pragma once
// What the windows ask of the model store and call on it. ModelManager is the real store; tests
// and the gallery put a scripted one in its place.
//
// changed() (no data) is announced on the main queue after any state, installation or engine-host
// change: read state() and the rest again. Every operation returns at once; installations and
// checks run in the store's own tasks.
#include "Core/Local/LocalModelSpec.h"
#include "Core/Local/ModelState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace moxly {

class ModelStore : public QObject {
    Q_OBJECT
public:
    using State = ModelState;

    struct ActiveDownload {
        LocalModelSpec spec;
        std::optional<double> fraction;  // downloading with a positive total only, capped at 1
        // With the fraction: the whole percentage the windows show beside it (ModelState::percent),
        // so that every figure of one download reads the same.
        std::optional<int64_t> percent;

        // The download of a model in `state`: the fraction and percentage of a download with a
        // positive total, neither while it prepares or verifies.
        static ActiveDownload of(const LocalModelSpec& spec, const ModelState& state);
    };

    using QObject::QObject;

    // The explicit state when there is one, else installed or notInstalled from the disk.
    virtual State state(const QString& id) = 0;
    // Whether the staging folder of the model's current revision holds a partly fetched file.
    virtual bool hasPartialDownload(const QString& id) = 0;
    // The catalog's installed models, in catalog order.
    virtual std::vector<LocalModelSpec> installedSpecs() = 0;
    // The first catalog model that is preparing, downloading or verifying.
    virtual std::optional<ActiveDownload> activeDownload() = 0;

    // Starts an installation unless one runs for the model or it is installed.
    virtual void install(const LocalModelSpec& spec) = 0;
    // Cancels the model's running installation, keeping what was downloaded.
    virtual void cancel(const QString& id) = 0;
    // Cancels any installation and deletes the model's files and partial download.
    virtual void remove(const QString& id) = 0;
    // Re-checks an installed model's files; completion runs on the main queue with none when
    // every file checks out, otherwise the first problem.
    virtual void verify(const QString& id, std::function<void(std::optional<QString>)> completion) = 0;

signals:
    void changed();
};

} // namespace moxly
