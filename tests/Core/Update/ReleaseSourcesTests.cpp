// Asking the three release sources in turn, against the stand-in server and a fake `gh`.
#include "Core/Local/HubRequest.h"
#include "Core/Update/ProcessRunner.h"
#include "Core/Update/ReleaseSources.h"
#include "Core/Update/Updater.h"
#include "Core/Settings/Settings.h"
#include "Platform/UserDefaults.h"
#include "TestSupport/TempDir.h"
#include "UpdateFixtures.h"

#include "StandInHub.h"

#include <gtest/gtest.h>

namespace moxly {
namespace {

using namespace std::chrono_literals;
using tools::StandInHub;

const std::string feedPath = "/releases/latest.json";
const std::string recordPath = "/repos/moxly-app/moxly/releases/latest";

class ReleaseSourcesTest : public ::testing::Test {
protected:
    ReleaseSourcesTest()
    {
        // The stand-in's certificate is made afresh for each server.
        qputenv(HubRequest::caFileVariable, QByteArray::fromStdString(hub.caFile()));
        config.currentVersion = QStringLiteral("1.4.0");
        config.feedURL = QUrl(QString::fromStdString(hub.origin() + feedPath));
        config.repository = QStringLiteral("moxly-app/moxly");
        config.apiOrigin = QString::fromStdString(hub.origin());
        config.ghCandidates = {dir.file(QStringLiteral("bin/gh"))};
        hub.serve(feedPath, {200, R"({"version":"1.5.0","url":"Moxly-1.5.0.zip","sha256":"AB12"})"});
        hub.serve(recordPath, {200, record("v1.6.0")});
    }
    ~ReleaseSourcesTest() override { qunsetenv(HubRequest::caFileVariable); }

    std::string record(const std::string& tag) const
    {
        return R"({"tag_name":")" + tag + R"(","assets":[{"name":"Moxly.zip","browser_download_url":")" + hub.origin()
            + R"(/downloads/Moxly.zip"}]})";
    }

    // A fake `gh` that notes its arguments and environment, prints `output` and exits with `code`.
    void installGh(const std::string& output, int code)
    {
        test::writeFile(dir.file(QStringLiteral("gh-output")), QByteArray::fromStdString(output));
        test::writeScript(config.ghCandidates.first(),
                          "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../gh-args\"\n"
                          "printf '%s\\n' \"$GH_PROMPT_DISABLED\" \"$PATH\" > \"$(dirname \"$0\")/../gh-env\"\n"
                          "cat \"$(dirname \"$0\")/../gh-output\"\n"
                          "exit "
                              + QByteArray::number(code) + "\n");
    }

    std::optional<QString> version(const std::optional<UpdateRelease>& r) const
    {
        return r ? std::optional<QString>(r->version) : std::nullopt;
    }

    std::optional<UpdateRelease> fetch() const { return ReleaseSources(config).fetchLatest().release; }

    StandInHub hub;
    test::TempDir dir;
    UpdateConfiguration config;
};

TEST_F(ReleaseSourcesTest, FeedAnswersFirstWithItsHeaders)
{
    const std::optional<UpdateRelease> r = fetch();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->version, QStringLiteral("1.5.0"));
    EXPECT_EQ(r->assetURL, QUrl(QString::fromStdString(hub.origin() + "/releases/Moxly-1.5.0.zip")));
    EXPECT_EQ(r->sha256, QStringLiteral("ab12"));

    const std::vector<StandInHub::Request> requests = hub.requests();
    ASSERT_EQ(requests.size(), 1u) << "GitHub is not asked";
    EXPECT_EQ(requests[0].header("User-Agent"), "Moxly/1.4.0");
    // Reloaded from the network: no cached copy stands in for the answer.
    EXPECT_NE(requests[0].header("Cache-Control").find("no-cache"), std::string::npos);
}

TEST_F(ReleaseSourcesTest, FeedFailuresFallThroughToGitHub)
{
    struct Case {
        const char* name;
        StandInHub::Route feed;
    };
    config.feedTimeout = 300ms;
    const Case cases[] = {
        {"not found", {404, "missing"}},
        {"server error", {500, R"({"version":"9.0","url":"a.zip"})"}},
        {"no answer in time", {200, R"({"version":"9.0","url":"a.zip"})", "application/json", 60'000}},
        {"not JSON", {200, "<html>maintenance</html>", "text/html"}},
        {"http archive", {200, R"({"version":"9.0","url":"http://moxly.app/Moxly.zip"})"}},
        // A valid answer padded beyond the feed's limit, sent with and without its length.
        {"too long", {200, R"({"version":"9.0","url":"a.zip","notes":")" + std::string(ReleaseSources::maxFeedBytes, 'x') + "\"}"}},
        {"without end", {200, " ", "application/json", 0, 256LL * 1024 * 1024}},
        {"an error page without end", {503, "busy ", "text/html", 0, 256LL * 1024 * 1024}},
    };
    for (const Case& c : cases) {
        hub.serve(feedPath, c.feed);
        hub.clearRequests();
        const std::optional<UpdateRelease> r = fetch();
        EXPECT_EQ(version(r), QStringLiteral("1.6.0")) << c.name;
        if (r) {
            EXPECT_EQ(r->assetURL, QUrl(QString::fromStdString(hub.origin() + "/downloads/Moxly.zip"))) << c.name;
        }
        const std::vector<StandInHub::Request> asked = hub.requestsFor(recordPath);
        ASSERT_EQ(asked.size(), 1u) << c.name;
        EXPECT_EQ(asked[0].header("Accept"), "application/vnd.github+json");
        // The request layer's own User-Agent, not the feed's.
        EXPECT_FALSE(asked[0].header("User-Agent").empty());
        EXPECT_EQ(asked[0].header("User-Agent").rfind("Moxly/", 0), std::string::npos);
    }
}

TEST_F(ReleaseSourcesTest, GitHubFailureFallsThroughToTheClient)
{
    hub.serve(feedPath, {404, ""});
    hub.serve(recordPath, {404, R"({"message":"Not Found"})"});
    installGh(record("v1.7.0"), 0);

    EXPECT_EQ(version(fetch()), QStringLiteral("1.7.0"));
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral("gh-args"))), "api\nrepos/moxly-app/moxly/releases/latest\n");
    EXPECT_EQ(test::readFile(dir.file(QStringLiteral("gh-env"))),
              QByteArray("1\n") + ProcessRunner::childPath + '\n');
}

TEST_F(ReleaseSourcesTest, NoReleaseWhenTheClientIsMissingOrFails)
{
    hub.serve(feedPath, {500, ""});
    hub.serve(recordPath, {403, R"({"message":"rate limited"})"});
    EXPECT_EQ(fetch(), std::nullopt) << "no client";

    installGh(record("v1.7.0"), 1);
    EXPECT_EQ(fetch(), std::nullopt) << "client fails";
    EXPECT_FALSE(test::readFile(dir.file(QStringLiteral("gh-args"))).isEmpty()) << "the client was asked";

    installGh("not json", 0);
    EXPECT_EQ(fetch(), std::nullopt) << "client answers nonsense";
}

TEST_F(ReleaseSourcesTest, TheClientsRecordIsHeldToTheRESTAnswersLength)
{
    hub.serve(feedPath, {404, ""});
    hub.serve(recordPath, {404, R"({"message":"Not Found"})"});
    const std::string good = record("v1.7.0");
    const struct {
        const char* name;
        std::string output;
        bool found;
    } cases[] = {
        {"a record at the limit", good + std::string(size_t(ReleaseSources::maxRecordBytes) - good.size(), ' '), true},
        {"one byte more", good + std::string(size_t(ReleaseSources::maxRecordBytes) - good.size() + 1, ' '), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        installGh(c.output, 0);
        EXPECT_EQ(version(fetch()), c.found ? std::optional(QStringLiteral("1.7.0")) : std::nullopt);
    }
}

TEST_F(ReleaseSourcesTest, WithoutAReleaseTellsAnErrorAnswerFromNoAnswer)
{
    using Failure = ReleaseLookup::Failure;
    config.feedTimeout = 300ms;
    // A port nothing listens on: the connection is refused, as without a network.
    const std::string nowhere = "https://127.0.0.1:1";
    const std::string here = hub.origin();
    const struct {
        const char* name;
        std::string feedAt;
        StandInHub::Route feed;
        std::string gitHubAt;
        bool failingClient;
        Failure failure;
    } cases[] = {
        {"nothing reached, the client fails", nowhere, {}, nowhere, true, Failure::unreachable},
        {"no answer in time", here, {200, "{}", "application/json", 60'000}, nowhere, false, Failure::unreachable},
        {"the feed's error", here, {503, "maintenance"}, nowhere, false, Failure::serverError},
        {"the feed's nonsense", here, {200, "<html>", "text/html"}, nowhere, false, Failure::serverError},
        {"GitHub's error", nowhere, {}, here, false, Failure::serverError},
    };
    hub.serve(recordPath, {403, R"({"message":"rate limited"})"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hub.serve(feedPath, c.feed);
        config.feedURL = QUrl(QString::fromStdString(c.feedAt + feedPath));
        config.apiOrigin = QString::fromStdString(c.gitHubAt);
        if (c.failingClient)
            installGh("", 1);
        else
            QFile::remove(config.ghCandidates.first());
        EXPECT_EQ(ReleaseSources(config).fetchLatest(), ReleaseLookup::failed(c.failure));
    }
}

TEST_F(ReleaseSourcesTest, EmptySettingsSkipTheirSources)
{
    installGh(record("v1.7.0"), 0);
    config.feedURL = QUrl();
    config.apiOrigin.clear();
    EXPECT_EQ(version(fetch()), QStringLiteral("1.7.0"));
    EXPECT_TRUE(hub.requests().empty());

    config.repository.clear();
    EXPECT_EQ(fetch(), std::nullopt) << "no repository: neither GitHub source";
}

TEST_F(ReleaseSourcesTest, UpdaterLooksUpOnAWorkerThread)
{
    config.feedTimeout = 300ms;
    hub.serve(feedPath, {200, "{}", "application/json", 60'000});
    VirtualScheduler main;
    InMemoryUserDefaults defaults;
    Settings settings(Settings::Environment{&defaults, &main, nullptr, [] { return false; }, [] { return QString(); }});
    settings.setAutomaticUpdates(false);
    Updater::Environment env;
    env.scheduler = &main;
    env.defaults = &defaults;
    env.settings = &settings;
    env.configuration = config;
    Updater updater(env);
    updater.check(false);
    ASSERT_TRUE(main.waitFor([&] { return !updater.isBusy(); }, 30'000));
    EXPECT_EQ(updater.state(), UpdateState::available(QStringLiteral("1.6.0")));
}

} // namespace
} // namespace moxly
