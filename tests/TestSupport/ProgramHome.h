#pragma once
// The program run as a child process with a home of its own: model folders installed into a model
// store under it, and the environment that points every folder of the program there.
#include "Core/Local/ModelManifest.h"
#include "TestSupport/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <utility>
#include <vector>

namespace moxly::test {

// The files of a folder (relative paths, sorted), as the hub serves them or a manifest lists them.
inline std::vector<std::pair<QString, QByteArray>> filesOf(const QString& folder)
{
    std::vector<std::pair<QString, QByteArray>> files;
    const QDir dir(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.emplace_back(dir.relativeFilePath(it.next()), QByteArray());
    std::sort(files.begin(), files.end());
    for (auto& [path, bytes] : files)
        bytes = readFile(dir.filePath(path));
    return files;
}

// Installs `folder`'s files as model `id` under the models root: copies them and writes a
// manifest that lists them with their sizes.
inline void install(const QString& folder, const QString& root, const QString& id)
{
    const QString target = root + u'/' + id;
    ModelManifest manifest;
    manifest.id = id;
    manifest.revision = QStringLiteral("planted");
    for (const auto& [path, bytes] : filesOf(folder)) {
        writeFile(target + u'/' + path, bytes);
        manifest.files.push_back({path, int64_t(bytes.size()), {}, {}, {}});
    }
    writeFile(target + QStringLiteral("/manifest.json"), manifest.toJson());
}

// The program's environment: offscreen, every folder under `home`, models under `modelsRoot`.
inline QProcessEnvironment programEnvironment(const QString& home, const QString& modelsRoot)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("MOXLY_MODELS_DIR"), modelsRoot);
    env.remove(QStringLiteral("MOXLY_HUB_ORIGIN"));
    env.remove(QStringLiteral("MOXLY_HUB_CA_FILE"));
    return env;
}

} // namespace moxly::test
