#include "SelfTestFixtures.h"

#include "Core/Local/ModelManifest.h"
#include "PlantedModel.h"
#include "TestSupport/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace moxly::test {

void writePlanted(const QString& folder, int64_t minWeightBytes)
{
    plantedmodel::writePlantedModel(folder.toStdString(), plantedmodel::corpus(), minWeightBytes);
}

std::vector<std::pair<QString, QByteArray>> filesOf(const QString& folder)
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

void install(const QString& folder, const QString& root, const QString& id)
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

void mangleWeightsHeader(const QString& modelFolder)
{
    QFile weights(modelFolder + QStringLiteral("/model.safetensors"));
    ASSERT_TRUE(weights.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    // Past the 8-byte length: the header's JSON no longer parses.
    ASSERT_TRUE(weights.seek(8));
    ASSERT_EQ(weights.write("#broken#", 8), 8);
}

QProcessEnvironment programEnvironment(const QString& home, const QString& modelsRoot)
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

ProgramRun runProgram(const QStringList& arguments, const QProcessEnvironment& environment, int timeoutMs)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(MOXLY_PROGRAM), arguments);
    run.finished = process.waitForFinished(timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = process.readAllStandardError();
    return run;
}

QStringList linesStartingWith(const QStringList& lines, const QString& prefix)
{
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

} // namespace moxly::test
