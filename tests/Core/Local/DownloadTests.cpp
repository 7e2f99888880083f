#include "ModelManagerTestPeer.h"
#include "ModelStoreFixtures.h"

#include "Core/Local/FileFetch.h"
#include "Core/Local/HubListing.h"
#include "Core/Local/HubRequest.h"
#include "Core/Settings/Log.h"
#include "Platform/UserDefaults.h"
#include "Support/AppPaths.h"
#include "StandInHub.h"
#include "TestSupport/PeakMemory.h"

#include <QSignalSpy>

#include <atomic>
#include <barrier>
#include <random>
#include <thread>


using namespace moxly;
using namespace moxly::test;
using moxly::tools::StandInHub;
using Kind = ModelState::Kind;
using Step = ModelManagerTestPeer::Step;

namespace {

std::string randomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(random() & 0xff);
    return s;
}

const std::string weights = randomBytes(200'000, 1);
const std::string tokenizer = randomBytes(3'000, 2);
const std::string config = R"({"model_type":"qwen2","hidden_size":64})";

class DownloadTest : public ModelStoreTest {
protected:
    DownloadTest()
        : originEnv_("MOXLY_HUB_ORIGIN", QByteArray::fromStdString(hub.origin())),
          caEnv_(HubRequest::caFileVariable, QByteArray::fromStdString(hub.caFile())), spec(ModelCatalog::lite())
    {
        hub.addRepo(spec.repo.toStdString(), spec.revision.toStdString(),
                    {{"model.safetensors", weights, true},
                     {"config.json", config, false},
                     {"tokenizer.json", tokenizer, false},
                     {"added_tokens.json", "", false},
                     {"README.md", "# read me", false},
                     {".gitattributes", "*.safetensors filter=lfs", false},
                     {"LICENSE", "Apache", false}});
    }

    // Sizes of the kept files: what the installation downloads.
    int64_t total() const { return int64_t(weights.size() + tokenizer.size() + config.size()); }
    QString staging() const { return ModelManager::stagingDirectory(spec); }
    QString staged(const QString& path) const { return staging() + '/' + path; }

    // Waits until the installation has ended one way or another.
    ModelState settle()
    {
        const bool settled = main.waitFor(
            [&] {
                const Kind k = store().state(spec.id).kind();
                return k != Kind::preparing && k != Kind::downloading && k != Kind::verifying;
            },
            30'000);
        EXPECT_TRUE(settled) << "still " << store().state(spec.id).debugDescription().toStdString();
        main.runUntilIdle();
        return store().state(spec.id);
    }
    ModelState installAndSettle()
    {
        store().install(spec);
        return settle();
    }
    void expectInstalled()
    {
        EXPECT_EQ(store().state(spec.id), ModelState::installed());
        EXPECT_TRUE(readFile(modelFile(spec.id, "model.safetensors")).toStdString() == weights);
        EXPECT_EQ(store().verifyNow(spec.id), std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(staging())) << "no staging folder is left";
    }
    void setFaults(const std::function<void(StandInHub::Faults&)>& change)
    {
        StandInHub::Faults f;
        change(f);
        hub.setFaults(f);
    }

    StandInHub hub;

private:
    ScopedEnv originEnv_;
    ScopedEnv caEnv_;

protected:
    LocalModelSpec spec;
};

TEST_F(DownloadTest, InstallsTheNeededFilesSmallestFirst)
{
    QSignalSpy installation(&store(), &ModelManager::installationChanged);
    std::vector<ModelState> seen;
    QObject::connect(&store(), &ModelManager::changed, [&] { seen.push_back(store().state(spec.id)); });

    store().install(spec);
    EXPECT_EQ(store().state(spec.id), ModelState::preparing());
    EXPECT_EQ(installAndSettle(), ModelState::installed()) << "a second call while it runs changes nothing";
    expectInstalled();
    EXPECT_TRUE(main.waitFor([&] { return installation.count() == 1; }));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), ModelState::preparing());
    EXPECT_EQ(seen.back(), ModelState::installed());
    EXPECT_NE(std::find(seen.begin(), seen.end(), ModelState::verifying()), seen.end());

    // The zero-size file is installed as an empty file; read-me, attributes and licence are not.
    EXPECT_TRUE(QFileInfo::exists(modelFile(spec.id, "added_tokens.json")));
    EXPECT_EQ(QFileInfo(modelFile(spec.id, "added_tokens.json")).size(), 0);
    for (const char* skipped : {"README.md", ".gitattributes", "LICENSE"})
        EXPECT_FALSE(QFileInfo::exists(modelFile(spec.id, skipped))) << skipped;
    EXPECT_TRUE(QFileInfo::exists(root() + "/.partial"));

    const auto manifest = ModelManager::readManifest(spec.id);
    ASSERT_TRUE(manifest);
    QStringList order;
    for (const auto& f : manifest->files)
        order << f.path;
    EXPECT_EQ(order, QStringList({"added_tokens.json", "config.json", "tokenizer.json", "model.safetensors"}));

    // Every file request names the program and asks for the whole file.
    const auto downloads = hub.requestsFor("model.safetensors");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].userAgent, "Moxly");
    EXPECT_EQ(downloads[0].range, "");
    EXPECT_TRUE(hub.requestsFor("added_tokens.json").empty()) << "an empty file needs no request";

    // Installing an installed model does nothing.
    hub.clearRequests();
    store().install(spec);
    EXPECT_TRUE(hub.requests().empty());
    EXPECT_EQ(store().state(spec.id), ModelState::installed());
}

TEST_F(DownloadTest, MadeUpRepositoryFailsWithTheHubsStatus)
{
    InMemoryUserDefaults defaults;
    defaults.set(QStringLiteral("debugLogging"), true);
    Log::setDefaults(&defaults);
    spec.repo = QStringLiteral("mlx-community/does-not-exist-moxly-xyz");
    spec.revision = QStringLiteral("main");
    EXPECT_EQ(installAndSettle(), ModelState::failed("The download server couldn't find this model (HTTP 404)."));
    EXPECT_FALSE(QFileInfo::exists(root())) << "nothing is written before the listing succeeds";
    Log::flush();
    Log::setDefaults(nullptr);
    EXPECT_TRUE(readFile(Log::path()).contains("model download failed mox-lite: ModelError.http(404)\n"))
        << readFile(Log::path()).toStdString();
}

TEST_F(DownloadTest, FileStatusesEndInTheirMessages)
{
    for (int status : {404, 429, 503, 400}) {
        setFaults([&](auto& f) { f.status = status; });
        EXPECT_EQ(installAndSettle(), ModelState::failed(ModelError::http(status).message())) << status;
    }
    setFaults([&](auto& f) { f.listingStatus = 503; });
    EXPECT_EQ(installAndSettle(), ModelState::failed(ModelError::http(503).message()));
}

TEST_F(DownloadTest, AFileWhereAFolderBelongsIsNamedWithWhatToDo)
{
    // The models folder, its staging folder and the model's own staging folder, each a file.
    for (const QString& inTheWay : {root(), root() + "/.partial", staging()}) {
        SCOPED_TRACE(inTheWay.toStdString());
        writeFile(inTheWay, "not a folder");
        EXPECT_EQ(installAndSettle(),
                  ModelState::failed(AppPaths::displayPath(inTheWay) + " is a file, not a folder: move it away, then try again."));
        EXPECT_EQ(readFile(inTheWay), "not a folder") << "the file is left as it was";

        // Moved away, the next try installs.
        ASSERT_TRUE(QFile::remove(inTheWay));
        EXPECT_EQ(installAndSettle(), ModelState::installed());
        store().remove(spec.id);
        main.runUntilIdle();
        QDir(root()).removeRecursively();
        resetStore();
    }
}

TEST_F(DownloadTest, CancelKeepsThePartialFileAndInstallResumesWithARange)
{
    hub.holdAfter("model.safetensors", int64_t(weights.size() * 2 / 5));
    store().install(spec);
    ASSERT_TRUE(hub.waitUntilHeld(20'000));
    // Cancel once the client has what the hub sent: at 35 % or more of the model.
    ASSERT_TRUE(main.waitFor(
        [&] {
            const ModelState s = store().state(spec.id);
            return s.kind() == Kind::downloading && s.received() * 100 >= s.total() * 35;
        },
        20'000));
    store().cancel(spec.id);
    EXPECT_EQ(settle(), ModelState::notInstalled());
    hub.release();

    EXPECT_TRUE(store().hasPartialDownload(spec.id));
    const int64_t partial = QFileInfo(staged("model.safetensors.part")).size();
    EXPECT_GE(partial, int64_t(weights.size() / 4));
    EXPECT_TRUE(QFileInfo::exists(staged("config.json")));

    hub.clearRequests();
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    const auto resumed = hub.requestsFor("model.safetensors");
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_EQ(resumed[0].range, "bytes=" + std::to_string(partial) + "-");
    EXPECT_EQ(resumed[0].status, 206);
    EXPECT_TRUE(hub.requestsFor("config.json").empty()) << "finished files are not fetched again";
}

TEST_F(DownloadTest, ServerIgnoringTheRangeRestartsTheFile)
{
    writeFile(staged("model.safetensors.part"), QByteArray(5'000, 'g'));  // bytes the server will not continue
    setFaults([](auto& f) { f.ignoreRange = true; });
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    const auto requests = hub.requestsFor("model.safetensors");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range, "bytes=5000-");
    EXPECT_EQ(requests[0].status, 200);
}

TEST_F(DownloadTest, WrongPartOfTheFileIsNotAppended)
{
    writeFile(staged("model.safetensors.part"), QByteArray::fromStdString(weights.substr(0, 5'000)));
    setFaults([](auto& f) { f.wrongOffset = 100; });
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    const auto requests = hub.requestsFor("model.safetensors");
    for (const auto& r : requests)
        std::fprintf(stderr, "REQ %s %d range=%s\n", r.path.c_str(), r.status, r.range.c_str());
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].range, "bytes=5000-");
    EXPECT_EQ(requests[1].range, "") << "the file starts again with a whole request";
}

TEST_F(DownloadTest, RangeNotSatisfiableDeletesThePartialFile)
{
    writeFile(staged("model.safetensors.part"), QByteArray::fromStdString(weights.substr(0, 5'000)));
    setFaults([](auto& f) { f.status = 416; });
    EXPECT_EQ(installAndSettle(), ModelState::failed("The download server refused the request (HTTP 416)."));
    // That was the first small file; the weights' partial file waits for its own request.
    EXPECT_TRUE(QFileInfo::exists(staged("model.safetensors.part")));
    for (const char* name : {"config.json", "tokenizer.json"})
        writeFile(staged(name), QByteArray::fromStdString(name == std::string("config.json") ? config : tokenizer));
    setFaults([](auto& f) { f.status = 416; });
    EXPECT_EQ(installAndSettle(), ModelState::failed("The download server refused the request (HTTP 416)."));
    EXPECT_FALSE(QFileInfo::exists(staged("model.safetensors.part")));
    EXPECT_EQ(hub.requestsFor("model.safetensors").back().range, "bytes=5000-");
}

TEST_F(DownloadTest, ResumesFromWhatTheStagingFolderHolds)
{
    writeFile(staged("config.json"), QByteArray::fromStdString(config));
    writeFile(staged("tokenizer.json.part"), QByteArray::fromStdString(tokenizer));  // exact size
    writeFile(staged("model.safetensors.part"), QByteArray(weights.size() + 10, 'x'));  // too long
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    EXPECT_TRUE(hub.requestsFor("config.json").empty());
    EXPECT_TRUE(hub.requestsFor("tokenizer.json").empty()) << "moved to its name without a request";
    const auto requests = hub.requestsFor("model.safetensors");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].range, "") << "the oversized partial file was fetched whole";
}

TEST_F(DownloadTest, EveryFileAlreadyStagedGoesStraightToVerifying)
{
    writeFile(staged("config.json"), QByteArray::fromStdString(config));
    writeFile(staged("tokenizer.json"), QByteArray::fromStdString(tokenizer));
    writeFile(staged("model.safetensors"), QByteArray::fromStdString(weights));
    writeFile(staged("added_tokens.json"), "");
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    EXPECT_EQ(hub.requests().size(), 1u) << "only the listing";
}

TEST_F(DownloadTest, DamagedDownloadsFailVerification)
{
    setFaults([](auto& f) { f.corrupt = true; });
    EXPECT_EQ(installAndSettle(), ModelState::failed(ModelError::checksum("config.json").message()));
    EXPECT_FALSE(QFileInfo::exists(staged("config.json"))) << "the bad file is deleted";
    EXPECT_TRUE(QFileInfo::exists(staged("model.safetensors"))) << "the others stay";
    EXPECT_FALSE(store().isInstalled(spec.id));

    // Only the weights damaged, at their full size: their SHA-256 catches it.
    hub.setFaults({});
    QDir(staging()).removeRecursively();
    writeFile(staged("config.json"), QByteArray::fromStdString(config));
    writeFile(staged("tokenizer.json"), QByteArray::fromStdString(tokenizer));
    writeFile(staged("model.safetensors"), QByteArray::fromStdString(weights).replace(1000, 1, "?"));
    EXPECT_EQ(installAndSettle(), ModelState::failed(ModelError::checksum("model.safetensors").message()));
    EXPECT_FALSE(QFileInfo::exists(staged("model.safetensors")));

    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
}

TEST_F(DownloadTest, DownloadGrowingPastItsSizeStopsAndFails)
{
    setFaults([](auto& f) { f.extraBytes = 50'000; });
    EXPECT_EQ(installAndSettle(), ModelState::failed(ModelError::checksum("config.json").message()));
    EXPECT_LE(QFileInfo(staged("config.json.part")).size(), int64_t(config.size()));
}

TEST_F(DownloadTest, ConnectionClosedEarlyKeepsWhatArrived)
{
    setFaults([](auto& f) {
        f.closeAfter = 20'000;
        f.chunkBytes = 4'000;
    });
    EXPECT_EQ(installAndSettle(),
              ModelState::failed("Couldn't reach the download server. Check your internet connection and try again; "
                                 "your progress is saved."));
    const int64_t kept = QFileInfo(staged("model.safetensors.part")).size();
    EXPECT_EQ(kept, 20'000);

    hub.setFaults({});
    hub.clearRequests();
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    EXPECT_EQ(hub.requestsFor("model.safetensors").at(0).range, "bytes=20000-");
}

TEST_F(DownloadTest, RedirectsAreFollowedOnlyToHttps)
{
    setFaults([](auto& f) { f.redirect = "http"; });
    EXPECT_EQ(installAndSettle(),
              ModelState::failed("The download failed (the server redirected to an address that is not https). "
                                 "Try again; your progress is saved."));
    EXPECT_TRUE(hub.requestsFor("/cdn/" + spec.repo.toStdString() + "/" + spec.revision.toStdString() + "/config.json").empty());

    setFaults([](auto& f) { f.redirect = "https"; });
    hub.clearRequests();
    EXPECT_EQ(installAndSettle(), ModelState::installed());
    expectInstalled();
    // The network stack may send a request once more when a kept-alive connection was closed under
    // it, so only the order matters: the redirect first, the file from where it pointed last.
    const auto requests = hub.requestsFor("model.safetensors");
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().status, 302);
    EXPECT_EQ(requests.back().path.rfind("/cdn/", 0), 0u);
    EXPECT_EQ(requests.back().userAgent, "Moxly");
}

TEST_F(DownloadTest, FreeSpaceMustCoverTheMissingBytesAndTheMargin)
{
    writeFile(staged("model.safetensors.part"), QByteArray::fromStdString(weights.substr(0, 50'000)));
    const int64_t needed = total() - 50'000 + 300'000'000;
    freeSpace = [&] { return std::optional<int64_t>(needed - 1); };
    EXPECT_EQ(installAndSettle(), ModelState::failed(ModelError::notEnoughSpace(needed, needed - 1).message()));
    EXPECT_EQ(QFileInfo(staged("model.safetensors.part")).size(), 50'000) << "the staging folder stays as it was";

    resetStore();
    freeSpace = [&] { return std::optional<int64_t>(needed); };
    EXPECT_EQ(installAndSettle(), ModelState::installed());

    store().remove(spec.id);
    resetStore();
    freeSpace = [] { return std::optional<int64_t>(); };  // no figure: go on
    EXPECT_EQ(installAndSettle(), ModelState::installed());
}

TEST_F(DownloadTest, CancelOrRemoveWhileFinishingWins)
{
    // Cancelled while hashing: nothing is installed and the files stay staged.
    ModelManagerTestPeer::onStep(store(), [&](Step step) {
        if (step == Step::hashing)
            store().cancel(spec.id);
    });
    EXPECT_EQ(installAndSettle(), ModelState::notInstalled());
    EXPECT_FALSE(QFileInfo::exists(ModelManager::directory(spec.id)));
    EXPECT_TRUE(QFileInfo::exists(staged("model.safetensors")));

    // Cancelled just as the folder was moved into place: it goes back to staging.
    ModelManagerTestPeer::onStep(store(), [&](Step step) {
        if (step == Step::moved)
            store().cancel(spec.id);
    });
    EXPECT_EQ(installAndSettle(), ModelState::notInstalled());
    EXPECT_FALSE(QFileInfo::exists(ModelManager::directory(spec.id)));
    EXPECT_TRUE(QFileInfo::exists(staged("model.safetensors")));
    EXPECT_FALSE(QFileInfo::exists(staged("manifest.json")));

    // Removed while the folder was moved into place: the removal waits for the move, then
    // deletes everything.
    std::thread remover;
    ModelManagerTestPeer::onStep(store(), [&](Step step) {
        if (step != Step::moved)
            return;
        remover = std::thread([&] { store().remove(spec.id); });
        // The removal has claimed the installation (and cancelled it) before the move goes on.
        while (!ModelManagerTestPeer::removalRequested(store(), spec.id))
            std::this_thread::yield();
    });
    QSignalSpy installation(&store(), &ModelManager::installationChanged);
    EXPECT_EQ(installAndSettle(), ModelState::notInstalled());
    remover.join();
    main.runUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(ModelManager::directory(spec.id)));
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_EQ(store().state(spec.id), ModelState::notInstalled());
    EXPECT_EQ(installation.count(), 1) << "only the removal's";
}

TEST_F(DownloadTest, ConcurrentInstallCallsStartOneInstallation)
{
    hub.holdAfter("model.safetensors", 1'000);
    store();
    std::barrier start(4);
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            start.arrive_and_wait();
            store().install(spec);
        });
    for (auto& t : callers)
        t.join();
    ASSERT_TRUE(hub.waitUntilHeld(20'000));
    hub.release();
    EXPECT_EQ(settle(), ModelState::installed());
    size_t listings = 0;
    for (const auto& r : hub.requests())
        listings += r.path.find("/api/models/") == 0;
    EXPECT_EQ(listings, 1u);
    EXPECT_EQ(hub.requestsFor("model.safetensors").size(), 1u);
}

TEST_F(DownloadTest, RemoveDuringADownloadEndsItAsCancelled)
{
    hub.holdAfter("model.safetensors", 50'000);
    store().install(spec);
    ASSERT_TRUE(hub.waitUntilHeld(20'000));
    store().remove(spec.id);
    hub.release();
    EXPECT_EQ(settle(), ModelState::notInstalled());
    main.runUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(staging()));
    EXPECT_FALSE(store().hasPartialDownload(spec.id));
}

TEST_F(DownloadTest, FileFetchCreatesAnEmptyFileForAZeroSizeFile)
{
    const QString destination = home.file("empty.part");
    std::vector<int64_t> progress;
    FileFetch fetch(QUrl("https://127.0.0.1:1/never"), destination, 0, [&](int64_t n) { progress.push_back(n); });
    EXPECT_EQ(fetch.run(), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(destination));
    EXPECT_EQ(progress, std::vector<int64_t>{0});
}

TEST_F(DownloadTest, ListingComesFromTheHub)
{
    const auto result = HubListing::fetchManifest(spec);
    ASSERT_TRUE(std::holds_alternative<ModelManifest>(result)) << describe(std::get<StoreError>(result)).toStdString();
    const ModelManifest& m = std::get<ModelManifest>(result);
    EXPECT_EQ(m.id, spec.id);
    EXPECT_EQ(m.revision, spec.revision);
    ASSERT_EQ(m.files.size(), 4u);
    EXPECT_EQ(m.files.back().path, "model.safetensors");
    EXPECT_EQ(m.files.back().sha256, QString::fromStdString(StandInHub::sha256Hex(weights)));
    EXPECT_EQ(m.files[1].gitSha1, QString::fromStdString(StandInHub::gitBlobSha1Hex(config)));

    // A remote manifest address must be https; nothing is asked for otherwise.
    hub.clearRequests();
    LocalModelSpec remote = spec;
    remote.manifestURL = QUrl(QString::fromStdString(hub.origin()).replace("https:", "http:") + "/manifest.json");
    EXPECT_EQ(std::get<StoreError>(HubListing::fetchManifest(remote)), StoreError(ModelError::badManifest()));
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(DownloadTest, EndlessAnswersEndWithAnErrorInBoundedMemory)
{
    if (measuredInChild())
        return;
    // Each answer streams 160 MiB with no length announced; reading it all would raise the peak by
    // at least that much.
    constexpr int64_t streamed = 160LL * 1024 * 1024;
    constexpr int64_t bound = 64LL * 1024 * 1024;
    const std::string listingPath = QUrl(HubListing::listingAddress(spec)).path().toStdString();
    const std::string filePath = "/" + spec.repo.toStdString() + "/resolve/" + spec.revision.toStdString() + "/config.json";
    const QString fetched = home.path() + QStringLiteral("/config.json.part");
    LocalModelSpec remote = spec;
    remote.manifestURL = QUrl(QString::fromStdString(hub.origin() + "/manifest.json"));
    const std::string entry = R"({"type":"file","path":"model.safetensors","size":1},)";

    struct Case {
        const char* name;
        std::string path;
        StandInHub::Route route;
        std::function<std::optional<StoreError>()> run;
        std::optional<StoreError> expected;  // none: any error
    };
    auto listingError = [&](const LocalModelSpec& s) -> std::optional<StoreError> {
        const HubListing::Result result = HubListing::fetchManifest(s);
        if (const auto* error = std::get_if<StoreError>(&result))
            return *error;
        return std::nullopt;
    };
    const Case cases[] = {
        {"listing: an error page without end", listingPath, {503, "Service Unavailable ", "text/html", 0, streamed},
         [&] { return listingError(spec); }, StoreError(ModelError::http(503))},
        {"listing: a list without end", listingPath, {200, "[" + entry, "application/json", 0, streamed},
         [&] { return listingError(spec); }, {}},
        // Sent as it is, where the listing above may come compressed.
        {"manifest: a list without end", "/manifest.json", {200, entry, "application/octet-stream", 0, streamed},
         [&] { return listingError(remote); }, {}},
        {"file: an error page without end", filePath, {503, "Service Unavailable ", "text/html", 0, streamed},
         [&] { return FileFetch(QUrl(QString::fromStdString(hub.origin() + filePath)), fetched, 1'000, {}).run(); },
         StoreError(ModelError::http(503))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hub.serve(c.path, c.route);
        ASSERT_TRUE(resetPeak());
        const int64_t before = residentBytes();
        const std::optional<StoreError> error = c.run();
        const int64_t growth = peakResidentBytes() - before;
        ASSERT_TRUE(error.has_value());
        if (c.expected) {
            EXPECT_EQ(*error, *c.expected) << describe(*error).toStdString();
        }
        EXPECT_LT(growth, bound) << "bytes more at the peak";
        std::printf("%s: peak %.1f MiB above the start\n", c.name, double(growth) / 1048576.0);
    }
}

} // namespace
