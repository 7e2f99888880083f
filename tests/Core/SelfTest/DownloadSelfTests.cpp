// The download mode as the program runs it, against a stand-in hub that serves the planted model
// as "mox-lite".
#include "Core/Local/HubRequest.h"
#include "Core/Local/ModelCatalog.h"
#include "SelfTestFixtures.h"
#include "StandInHub.h"
#include "TestSupport/TempDir.h"

#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace moxly {
namespace {

using namespace moxly::test;
using moxly::tools::StandInHub;
using testing::Contains;
using testing::HasSubstr;

class DownloadSelfTestProgram : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        planted_ = new TempDir;
        writePlanted(planted_->path());
    }
    static void TearDownTestSuite()
    {
        delete planted_;
        planted_ = nullptr;
    }

    DownloadSelfTestProgram()
    {
        const LocalModelSpec lite = ModelCatalog::lite();
        std::vector<StandInHub::File> files;
        for (const auto& [path, bytes] : filesOf(planted_->path())) {
            const bool weights = path.endsWith(QStringLiteral(".safetensors"));
            if (weights)
                weightBytes_ = bytes.size();
            files.push_back({path.toStdString(), bytes.toStdString(), weights});
        }
        hub.addRepo(lite.repo.toStdString(), lite.revision.toStdString(), std::move(files));
        // About 3 s for the weights, so that 100 ms polls see the download on its way.
        faults.chunkBytes = size_t(weightBytes_ / 30) + 1;
        faults.pauseMs = 100;
        hub.setFaults(faults);
    }

    QString root() const { return dir_.file(QStringLiteral("models")); }
    ProgramRun run(const QString& id)
    {
        QProcessEnvironment env = programEnvironment(dir_.file(QStringLiteral("home")), root());
        env.insert(QStringLiteral("MOXLY_HUB_ORIGIN"), QString::fromStdString(hub.origin()));
        env.insert(QString::fromLatin1(HubRequest::caFileVariable), QString::fromStdString(hub.caFile()));
        return runProgram({QStringLiteral("--selftest-download"), id}, env);
    }

    static TempDir* planted_;
    StandInHub hub;
    StandInHub::Faults faults;
    qsizetype weightBytes_ = 0;
    TempDir dir_;
};

TempDir* DownloadSelfTestProgram::planted_ = nullptr;

TEST_F(DownloadSelfTestProgram, downloadsCancelsResumesVerifiesLoadsCorruptsAndRemoves)
{
    const ProgramRun r = run(QStringLiteral("mox-lite"));
    SCOPED_TRACE(r.lines.join(u'\n').toStdString());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.errors, QByteArray());
    ASSERT_GE(r.lines.size(), 2);
    EXPECT_TRUE(r.lines.first().startsWith(QStringLiteral("models root: ") + root() + QStringLiteral("   free disk: ")));
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  PASS  ")).size(), 9);
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  FAIL  ")), QStringList());
    EXPECT_THAT(r.lines, Contains(QStringLiteral("  PASS  bad repo -> friendly failure: The download server couldn't "
                                                 "find this model (HTTP 404).")));
    EXPECT_FALSE(linesStartingWith(r.lines, QStringLiteral("  progress ")).isEmpty());
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  cancelled after ")).size(), 1);
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("  resumed + finished in ")).size(), 1);
    const QStringList generated = linesStartingWith(r.lines, QStringLiteral("  generated: "));
    ASSERT_EQ(generated.size(), 1);
    EXPECT_THAT(generated.first().toStdString(), HasSubstr("ckly about the proposal."));
    EXPECT_THAT(generated.first().toStdString(), HasSubstr(" heal=Optional(\" qui\")"));
    EXPECT_EQ(r.lines.last(), QStringLiteral("== summary: 9 passed, 0 failed"));

    // The resumed transfer asked for the rest of the partial weights only.
    bool resumed = false;
    for (const StandInHub::Request& request : hub.requestsFor("model.safetensors"))
        if (request.range.rfind("bytes=", 0) == 0 && std::stoll(request.range.substr(6)) > 0)
            resumed = true;
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/mox-lite")));
}

TEST_F(DownloadSelfTestProgram, identifiersOutsideTheCatalogCannotRun)
{
    for (const QString& id : {QStringLiteral("mox-huge"), QString(), root() + QStringLiteral("/mox-lite"),
                              QStringLiteral("--selftest-engine")}) {
        SCOPED_TRACE(id.toStdString());
        const ProgramRun r = run(id);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.lines, QStringList{QStringLiteral("unknown model id")});
    }
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(DownloadSelfTestProgram, installedModelIsLeftAlone)
{
    install(planted_->path(), root(), QStringLiteral("mox-lite"));
    const auto before = filesOf(root());

    const ProgramRun r = run(QStringLiteral("mox-lite"));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.lines, QStringList{QStringLiteral("model already installed: remove it first")});
    EXPECT_EQ(filesOf(root()), before);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(DownloadSelfTestProgram, failedDownloadEndsTheModeWithoutSummary)
{
    faults.status = 500;
    hub.setFaults(faults);

    const ProgramRun r = run(QStringLiteral("mox-lite"));
    SCOPED_TRACE(r.lines.join(u'\n').toStdString());
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_GE(r.lines.size(), 3);
    EXPECT_TRUE(r.lines.at(1).startsWith(QStringLiteral("  PASS  bad repo -> friendly failure: ")));
    EXPECT_EQ(linesStartingWith(r.lines, QStringLiteral("== summary")), QStringList());
    EXPECT_EQ(r.lines.last(), QStringLiteral("download failed early: The download server is busy right now (HTTP 500). "
                                            "Try again in a minute."));
}

} // namespace
} // namespace moxly
