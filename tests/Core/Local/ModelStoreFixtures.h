#pragma once
// Shared set-up of the model store tests: a temporary home and models root, a virtual main queue
// and helpers that lay out model folders by hand.
#include "Core/Local/ModelCatalog.h"
#include "Core/Local/ModelManager.h"
#include "Support/Scheduler.h"

#include "TestSupport/Files.h"
#include "TestSupport/QtPrinters.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

namespace moxly {
inline void PrintTo(const ModelState& s, std::ostream* os) { *os << s.debugDescription().toStdString(); }
} // namespace moxly

namespace moxly::test {

// Sets (or, with a null value, clears) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray previous_;
};


// A temporary home, the models root in it, a virtual main queue and a store on that queue.
class ModelStoreTest : public ::testing::Test {
protected:
    ModelStoreTest()
        : modelsDir_(ModelManager::modelsDirVariable, (home.path() + QStringLiteral("/models")).toUtf8())
    {
    }

    // The store; made on first use so a test can choose the free-space figure first.
    ModelManager& store()
    {
        if (!store_)
            store_ = std::make_unique<ModelManager>(main, freeSpace);
        return *store_;
    }
    void resetStore() { store_.reset(); }

    QString root() const { return home.path() + QStringLiteral("/models"); }
    QString modelFile(const QString& id, const QString& path) const { return root() + '/' + id + '/' + path; }

    // Lays out an installed model by hand: its files and a manifest listing them.
    void installByHand(const QString& id, const std::vector<std::pair<QString, QByteArray>>& files)
    {
        ModelManifest manifest;
        manifest.id = id;
        manifest.revision = QStringLiteral("rev");
        for (const auto& [path, bytes] : files) {
            writeFile(modelFile(id, path), bytes);
            manifest.files.push_back({path, int64_t(bytes.size()), {}, {}, {}});
        }
        writeFile(modelFile(id, QStringLiteral("manifest.json")), manifest.toJson());
    }

    TempHome home;
    VirtualScheduler main;
    ModelManager::FreeSpaceProvider freeSpace;

private:
    ScopedEnv modelsDir_;
    std::unique_ptr<ModelManager> store_;
};

} // namespace moxly::test
