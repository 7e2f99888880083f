#include "SelfTestFixtures.h"

#include "PlantedModel.h"
#include "TestSupport/Files.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace moxly::test {

void writePlanted(const QString& folder, int64_t minWeightBytes)
{
    plantedmodel::writePlantedModel(folder.toStdString(), plantedmodel::corpus(), minWeightBytes);
}

void mangleWeightsHeader(const QString& modelFolder)
{
    QFile weights(modelFolder + QStringLiteral("/model.safetensors"));
    ASSERT_TRUE(weights.open(QIODevice::ReadWrite | QIODevice::ExistingOnly));
    // Past the 8-byte length: the header's JSON no longer parses.
    ASSERT_TRUE(weights.seek(8));
    ASSERT_EQ(weights.write("#broken#", 8), 8);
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
