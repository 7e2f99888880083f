#include "ModelManagerTestPeer.h"
#include "ModelStoreFixtures.h"

#include <QSignalSpy>
#include <QStorageInfo>


using namespace moxly;
using namespace moxly::test;
using Kind = ModelState::Kind;

namespace {

const QString fastID = QStringLiteral("mox-fast");
const QString liteID = QStringLiteral("mox-lite");
const QString plusID = QStringLiteral("mox-plus");

class ModelManagerTest : public ModelStoreTest {};

TEST_F(ModelManagerTest, RootFollowsTheVariableAndFallsBackToApplicationSupport)
{
    EXPECT_EQ(ModelManager::root(), root());
    EXPECT_EQ(ModelManager::directory(fastID), root() + "/mox-fast");

    ScopedEnv empty(ModelManager::modelsDirVariable, QByteArray(""));
    EXPECT_EQ(ModelManager::root(), home.path() + "/.local/share/Moxly/Models");
}

TEST_F(ModelManagerTest, StagingFolderUsesEightCharactersOfTheRevision)
{
    LocalModelSpec spec = ModelCatalog::fast();
    EXPECT_EQ(ModelManager::stagingDirectory(spec), root() + "/.partial/mox-fast-df5d0cfe");
    spec.revision = QStringLiteral("main");
    EXPECT_EQ(ModelManager::stagingDirectory(spec), root() + "/.partial/mox-fast-main");
}

TEST_F(ModelManagerTest, ManifestRoundTripsAndLeavesOutAbsentKeys)
{
    ModelManifest m;
    m.id = fastID;
    m.revision = QStringLiteral("abc");
    m.files.push_back({QStringLiteral("config.json"), 12, {}, QStringLiteral("0123"), {}});
    m.files.push_back({QStringLiteral("model.safetensors"), 5'000'000'000LL, QStringLiteral("ff"), {},
                       QStringLiteral("https://cdn.example/x")});
    const QByteArray json = m.toJson();
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_FALSE(json.contains("\"url\":null"));
    EXPECT_EQ(json.count("sha256"), 1);
    EXPECT_EQ(ModelManifest::fromJson(json), m);
}

TEST_F(ModelManagerTest, ManifestDecodingIsStrict)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"({"id":"a","revision":"r","files":[]})", true},
        {R"({"id":"a","revision":"r","files":[],"extra":1})", true},
        {R"({"id":"a","revision":"r","files":[{"path":"x","size":3,"sha256":null}]})", true},
        {R"({"revision":"r","files":[]})", false},
        {R"({"id":"a","files":[]})", false},
        {R"({"id":"a","revision":"r"})", false},
        {R"({"ID":"a","revision":"r","files":[]})", false},
        {R"({"id":"a","revision":"r","files":[{"path":"x"}]})", false},
        {R"({"id":"a","revision":"r","files":[{"size":3}]})", false},
        {R"({"id":"a","revision":"r","files":[{"path":"x","size":"3"}]})", false},
        {R"({"id":"a","revision":"r","files":[{"path":"x","size":1.5}]})", false},
        {R"({"id":"a","revision":"r","files":[{"path":"x","size":3,"gitSha1":7}]})", false},
        {R"({"id":1,"revision":"r","files":[]})", false},
        {R"([])", false},
        {R"(not json)", false},
    };
    for (const auto& [json, ok] : cases)
        EXPECT_EQ(ModelManifest::fromJson(json).has_value(), ok) << json;
}

TEST_F(ModelManagerTest, LocalManifestWithPathsLeavingTheFolderIsUnreadable)
{
    for (const char* path : {"/etc/passwd", "../outside", "sub/../../x", "", "a..b"}) {
        resetStore();
        QDir(root()).removeRecursively();
        ModelManifest m{fastID, QStringLiteral("r"), {{QString::fromUtf8(path), 0, {}, {}, {}}}};
        writeFile(modelFile(fastID, "manifest.json"), m.toJson());
        EXPECT_FALSE(ModelManager::readManifest(fastID).has_value()) << path;
        EXPECT_FALSE(store().isInstalled(fastID)) << path;
    }
    ModelManifest ok{fastID, QStringLiteral("r"), {{QStringLiteral("sub/file.bin"), 0, {}, {}, {}}}};
    writeFile(modelFile(fastID, "manifest.json"), ok.toJson());
    EXPECT_EQ(ModelManager::readManifest(fastID), ok);
}

TEST_F(ModelManagerTest, InstalledWhenEveryListedFileHasItsSize)
{
    installByHand(fastID, {{"config.json", "{}"}, {"model.safetensors", QByteArray(100, 'w')}});
    installByHand(liteID, {});
    installByHand(plusID, {{"config.json", "{}"}});
    writeFile(modelFile(plusID, "config.json"), "{ }");

    EXPECT_TRUE(store().isInstalled(fastID));
    EXPECT_TRUE(store().isInstalled(liteID)) << "a manifest without files counts as installed";
    EXPECT_FALSE(store().isInstalled(plusID)) << "a file of another size";
    EXPECT_FALSE(store().isInstalled(QStringLiteral("mox-none")));
    EXPECT_EQ(store().state(fastID), ModelState::installed());
    EXPECT_EQ(store().state(plusID), ModelState::notInstalled());

    const auto specs = store().installedSpecs();
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0].id, fastID);
    EXPECT_EQ(specs[1].id, liteID);

    // Same size, other content: hashes are not checked here.
    resetStore();
    writeFile(modelFile(fastID, "config.json"), "[]");
    EXPECT_TRUE(store().isInstalled(fastID));
    // Missing file.
    resetStore();
    QFile::remove(modelFile(fastID, "model.safetensors"));
    EXPECT_FALSE(store().isInstalled(fastID));
}

TEST_F(ModelManagerTest, RememberedAnswersLastUntilRemove)
{
    EXPECT_FALSE(store().isInstalled(fastID));
    installByHand(fastID, {{"config.json", "{}"}});
    EXPECT_FALSE(store().isInstalled(fastID)) << "the earlier false answer is remembered";
    EXPECT_EQ(store().state(fastID), ModelState::notInstalled());

    store().remove(fastID);
    EXPECT_FALSE(QFileInfo::exists(ModelManager::directory(fastID)));
    installByHand(fastID, {{"config.json", "{}"}});
    EXPECT_TRUE(store().isInstalled(fastID));
    QDir(ModelManager::directory(fastID)).removeRecursively();
    EXPECT_TRUE(store().isInstalled(fastID)) << "and so is a true answer";
}

TEST_F(ModelManagerTest, ExplicitStateWinsOverTheDisk)
{
    installByHand(fastID, {});
    ModelManagerTestPeer::set(store(), fastID, ModelState::failed("boom"));
    EXPECT_EQ(store().state(fastID), ModelState::failed("boom"));
    ModelManagerTestPeer::set(store(), fastID, std::nullopt);
    EXPECT_EQ(store().state(fastID), ModelState::installed());

    EXPECT_EQ(ModelState::downloading(1, 2), ModelState::downloading(1, 2));
    EXPECT_NE(ModelState::downloading(1, 2), ModelState::downloading(2, 2));
    EXPECT_NE(ModelState::failed("a"), ModelState::failed("b"));
    EXPECT_NE(ModelState::preparing(), ModelState::verifying());
}

TEST_F(ModelManagerTest, ProgressAnnouncementsAreThrottledToOneEveryFifthOfASecond)
{
    QSignalSpy changed(&store(), &ModelManager::changed);
    ModelManagerTestPeer::set(store(), fastID, ModelState::downloading(0, 100));
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 1);

    main.advance(100);
    ModelManagerTestPeer::set(store(), fastID, ModelState::downloading(10, 100), true);
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 1) << "stored but not announced";
    EXPECT_EQ(store().state(fastID), ModelState::downloading(10, 100));

    main.advance(100);  // exactly 0.2 s after the last announcement: still too soon
    ModelManagerTestPeer::set(store(), fastID, ModelState::downloading(20, 100), true);
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 1);

    main.advance(1);
    ModelManagerTestPeer::set(store(), fastID, ModelState::downloading(30, 100), true);
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 2);

    // Unthrottled changes are always announced, and restart the interval.
    ModelManagerTestPeer::set(store(), fastID, ModelState::verifying());
    ModelManagerTestPeer::set(store(), fastID, ModelState::downloading(40, 100), true);
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(ModelManagerTest, AnnouncementsRunOnTheMainQueue)
{
    QSignalSpy changed(&store(), &ModelManager::changed);
    ModelManagerTestPeer::set(store(), fastID, ModelState::preparing());
    store().announceChange();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(main.runUntilIdle(), 2);
    EXPECT_EQ(changed.count(), 2);

    // A store destroyed before its announcements run leaves nothing behind to call.
    ModelManagerTestPeer::set(store(), fastID, ModelState::preparing());
    resetStore();
    EXPECT_EQ(main.runUntilIdle(), 1);
}

TEST_F(ModelManagerTest, ActiveDownloadIsTheFirstBusyModelInCatalogOrder)
{
    EXPECT_FALSE(store().activeDownload());
    ModelManagerTestPeer::set(store(), plusID, ModelState::downloading(30, 120));
    auto active = store().activeDownload();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->spec.id, plusID);
    EXPECT_DOUBLE_EQ(*active->fraction, 0.25);

    ModelManagerTestPeer::set(store(), liteID, ModelState::verifying());
    active = store().activeDownload();
    EXPECT_EQ(active->spec.id, liteID);
    EXPECT_FALSE(active->fraction);

    ModelManagerTestPeer::set(store(), fastID, ModelState::failed("x"));
    EXPECT_EQ(store().activeDownload()->spec.id, liteID) << "failed is not active";

    // The percentage is the one the model's state gives the windows.
    const std::vector<std::tuple<ModelState, std::optional<double>, std::optional<int64_t>>> cases = {
        {ModelState::downloading(0, 0), std::nullopt, std::nullopt},
        {ModelState::downloading(5, -1), std::nullopt, std::nullopt},
        {ModelState::downloading(300, 200), 1.0, 150},
        {ModelState::downloading(0, 200), 0.0, 0},
        {ModelState::downloading(29, 100), 0.29, 29},
        {ModelState::preparing(), std::nullopt, std::nullopt},
    };
    for (const auto& [state, fraction, percent] : cases) {
        ModelManagerTestPeer::set(store(), fastID, state);
        active = store().activeDownload();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->spec.id, fastID);
        EXPECT_EQ(active->fraction, fraction) << state.debugDescription().toStdString();
        EXPECT_EQ(active->percent, percent) << state.debugDescription().toStdString();
    }
}

TEST_F(ModelManagerTest, PartialDownloadMeansAPartFileInTheCurrentStagingFolder)
{
    const QString staging = ModelManager::stagingDirectory(ModelCatalog::fast());
    EXPECT_FALSE(store().hasPartialDownload(fastID));
    writeFile(staging + "/config.json", "{}");
    EXPECT_FALSE(store().hasPartialDownload(fastID));
    writeFile(staging + "/model.safetensors.part", "abc");
    EXPECT_TRUE(store().hasPartialDownload(fastID));
    EXPECT_FALSE(store().hasPartialDownload(liteID));
    // Another revision's folder does not count, nor does a name outside the catalog.
    writeFile(root() + "/.partial/mox-lite-00000000/x.part", "abc");
    EXPECT_FALSE(store().hasPartialDownload(liteID));
    writeFile(root() + "/.partial/other-df5d0cfe/x.part", "abc");
    EXPECT_FALSE(store().hasPartialDownload(QStringLiteral("other")));
}

TEST_F(ModelManagerTest, RemoveDeletesModelAndPartialDownloadAndAnnounces)
{
    installByHand(fastID, {{"config.json", "{}"}});
    const QString staging = ModelManager::stagingDirectory(ModelCatalog::fast());
    writeFile(staging + "/model.safetensors.part", "abc");
    installByHand(liteID, {{"config.json", "{}"}});
    EXPECT_TRUE(store().isInstalled(fastID));
    ModelManagerTestPeer::set(store(), fastID, ModelState::failed("x"));
    main.runUntilIdle();

    QSignalSpy changed(&store(), &ModelManager::changed);
    QSignalSpy installation(&store(), &ModelManager::installationChanged);
    store().remove(fastID);
    EXPECT_EQ(installation.count(), 0) << "on the main queue";
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(installation.count(), 1);
    EXPECT_FALSE(QFileInfo::exists(ModelManager::directory(fastID)));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_TRUE(QFileInfo::exists(root() + "/.partial"));
    EXPECT_EQ(store().state(fastID), ModelState::notInstalled());
    EXPECT_TRUE(store().isInstalled(liteID));

    // Removing what is not there is fine.
    store().remove(fastID);
    main.runUntilIdle();
    EXPECT_EQ(installation.count(), 2);
}

TEST_F(ModelManagerTest, RemoveActsOnlyOnCatalogIdentifiers)
{
    installByHand(fastID, {{"config.json", "{}"}});
    writeFile(root() + "/mox-old/config.json", "{}");
    writeFile(home.path() + "/precious.txt", "keep");
    QSignalSpy installation(&store(), &ModelManager::installationChanged);
    for (const char* id : {"", ".", "..", "../..", "/", "mox-fast/..", "mox-old", "MOX-FAST", "a/b"})
        store().remove(QString::fromUtf8(id));
    main.runUntilIdle();
    EXPECT_EQ(installation.count(), 0);
    EXPECT_TRUE(QFileInfo::exists(modelFile(fastID, "config.json")));
    EXPECT_TRUE(QFileInfo::exists(root() + "/mox-old/config.json"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/precious.txt"));
}

TEST_F(ModelManagerTest, FreeSpaceIsMeasuredWhereTheModelsRootLies)
{
    // The root does not exist yet: the nearest folder above it is measured.
    const auto free = ModelManager::freeDiskBytes();
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    ScopedEnv elsewhere(ModelManager::modelsDirVariable, QByteArray("/dev/shm/moxly-not-there/models"));
    const auto shm = ModelManager::freeDiskBytes();
    ASSERT_TRUE(shm);
    EXPECT_EQ(*shm, QStorageInfo(QStringLiteral("/dev/shm")).bytesAvailable());
}

TEST(ModelError, FriendlyMessages)
{
    const QString reach = QStringLiteral(
        "Couldn't reach the download server. Check your internet connection and try again; your progress is saved.");
    const std::vector<std::pair<StoreError, QString>> cases = {
        {ModelError::http(404), "The download server couldn't find this model (HTTP 404)."},
        {ModelError::http(401), "The download server couldn't find this model (HTTP 401)."},
        {ModelError::http(403), "The download server couldn't find this model (HTTP 403)."},
        {ModelError::http(503), "The download server is busy right now (HTTP 503). Try again in a minute."},
        {ModelError::http(500), "The download server is busy right now (HTTP 500). Try again in a minute."},
        {ModelError::http(429), "The download server is busy right now (HTTP 429). Try again in a minute."},
        {ModelError::http(416), "The download server refused the request (HTTP 416)."},
        {ModelError::http(400), "The download server refused the request (HTTP 400)."},
        {ModelError::checksum("model.safetensors"),
         "model.safetensors didn't match its checksum, so it was discarded. Try downloading again."},
        {ModelError::badManifest(), "The model's file list looked wrong, so nothing was downloaded."},
        {ModelError::notEnoughSpace(1'200'000'000, 300'000'000),
         "Not enough free disk space: this needs about " + ModelError::formatBytes(1'200'000'000) + " and only "
             + ModelError::formatBytes(300'000'000) + " is free."},
        {NetworkError{NetworkError::Code::timedOut, "t"}, reach},
        {NetworkError{NetworkError::Code::cannotFindHost, "h"}, reach},
        {NetworkError{NetworkError::Code::cannotConnectToHost, "c"}, reach},
        {NetworkError{NetworkError::Code::networkConnectionLost, "l"}, reach},
        {NetworkError{NetworkError::Code::notConnectedToInternet, "n"}, reach},
        {NetworkError{NetworkError::Code::dnsLookupFailed, "d"}, reach},
        {NetworkError{NetworkError::Code::other, "TLS handshake failed"},
         "The download failed (TLS handshake failed). Try again; your progress is saved."},
        {FileError{"No space left on device", true}, "Your disk is full. Free up some space and try again."},
        {FileError{"Permission denied", false}, "Something went wrong: Permission denied"},
        {OtherError{"illegal value"}, "Something went wrong: illegal value"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(ModelManager::friendly(error), text) << describe(error).toStdString();
}

TEST(ModelError, ByteCountsUseDecimalUnits)
{
    const QLocale previous;
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(ModelError::formatBytes(1'200'000'000), "1.2 GB");
    EXPECT_EQ(ModelError::formatBytes(300'000'000), "300.0 MB");
    QLocale::setDefault(previous);
}

TEST_F(ModelManagerTest, FileHashesAreLowercaseHex)
{
    writeFile(home.file("abc"), "abc");
    EXPECT_EQ(ModelManager::sha256(home.file("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ModelManager::gitBlobSha1(home.file("abc"), 3), "f2ba8f84ab5c1bce84a7b441cb1959cfc7093b7f");
    EXPECT_FALSE(ModelManager::sha256(home.file("missing")));
    EXPECT_FALSE(ModelManager::gitBlobSha1(home.file("missing"), 0));
}

TEST_F(ModelManagerTest, DownloadAddressesComeFromThePatternUnlessTheFileNamesHttps)
{
    ScopedEnv hub("MOXLY_HUB_ORIGIN", QByteArray());
    const LocalModelSpec spec = ModelCatalog::lite();
    auto address = [&](const QString& path, std::optional<QString> url = {}) {
        return ModelManager::url({path, 1, {}, {}, url}, spec);
    };
    const QString base = "https://huggingface.co/mlx-community/Qwen2.5-0.5B-4bit/resolve/8b4323d7cf06a376179d6eb5358ed1c66902529a/";
    EXPECT_EQ(std::get<QString>(address("config.json")), base + "config.json");
    EXPECT_EQ(std::get<QString>(address("sub dir/a b#?.json")), base + "sub%20dir/a%20b%23%3F.json");
    EXPECT_EQ(std::get<QString>(address("x", QString("https://cdn.example/x?sig=1"))), "https://cdn.example/x?sig=1");
    EXPECT_EQ(std::get<QString>(address("x", QString("http://cdn.example/x"))), base + "x");
    EXPECT_EQ(std::get<QString>(address("x", QString("HTTPS://cdn.example/x"))), base + "x");

    LocalModelSpec plain = spec;
    plain.downloadURLTemplate = "http://example.org/{repo}/{path}";
    EXPECT_EQ(std::get<ModelError>(ModelManager::url({"x", 1, {}, {}, {}}, plain)), ModelError::badManifest());
    plain.downloadURLTemplate = "{path}";
    EXPECT_EQ(std::get<ModelError>(ModelManager::url({"x", 1, {}, {}, {}}, plain)), ModelError::badManifest());
}

TEST_F(ModelManagerTest, VerifyNamesTheFirstBadFileAndChangesNothing)
{
    ModelManifest m{fastID, "r", {}};
    const QByteArray config = "{}", weights(1000, 'w');
    writeFile(modelFile(fastID, "config.json"), config);
    writeFile(modelFile(fastID, "model.safetensors"), weights);
    m.files.push_back({"config.json", 2, {}, ModelManager::gitBlobSha1(modelFile(fastID, "config.json"), 2), {}});
    m.files.push_back({"model.safetensors", 1000, ModelManager::sha256(modelFile(fastID, "model.safetensors")), {}, {}});
    m.files.push_back({"vocab.json", 0, {}, {}, {}});
    writeFile(modelFile(fastID, "vocab.json"), "");
    writeFile(modelFile(fastID, "manifest.json"), m.toJson());

    QSignalSpy changed(&store(), &ModelManager::changed);
    EXPECT_EQ(store().verifyNow(fastID), std::nullopt);
    main.runUntilIdle();
    EXPECT_EQ(changed.count(), 2) << "verifying, then back";
    EXPECT_EQ(store().verifyNow(liteID), "This model isn't installed.");

    QByteArray damaged = weights;
    damaged[500] = 'x';
    writeFile(modelFile(fastID, "model.safetensors"), damaged);
    EXPECT_EQ(store().verifyNow(fastID), "model.safetensors doesn't match its checksum.");
    writeFile(modelFile(fastID, "config.json"), "[]");
    EXPECT_EQ(store().verifyNow(fastID), "config.json doesn't match its checksum.");
    writeFile(modelFile(fastID, "config.json"), "x");
    EXPECT_EQ(store().verifyNow(fastID), "config.json is missing or the wrong size.");
    EXPECT_TRUE(QFileInfo::exists(modelFile(fastID, "model.safetensors")));
    EXPECT_EQ(store().state(fastID), ModelState::notInstalled()) << "no explicit state is left";

    // The asynchronous form answers on the main queue.
    std::optional<std::optional<QString>> answer;
    store().verify(fastID, [&](std::optional<QString> a) { answer = a; });
    ASSERT_TRUE(main.waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, "config.json is missing or the wrong size.");
}

} // namespace
