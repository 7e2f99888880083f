// Downloading, verifying and unpacking a release against the stand-in server and a fake `gh`,
// with archives and keys made by the test.
#include "Core/Local/HubRequest.h"
#include "Core/Update/ReleaseSignature.h"
#include "Core/Update/UpdateStager.h"
#include "TestSupport/TempDir.h"
#include "UpdateFixtures.h"

#include "ReleaseSigner.h"
#include "StandInHub.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace moxly {
namespace {

using namespace std::chrono_literals;
using test::ZipEntry;
using tools::ReleaseSigner;
using tools::StandInHub;

const ReleaseSigner::KeyPair& releaseKey()
{
    static const ReleaseSigner::KeyPair key = ReleaseSigner::generate();
    return key;
}

std::string signature(const std::string& data, const ReleaseSigner::KeyPair& key = releaseKey())
{
    return *ReleaseSigner::sign(key.privatePem, data);
}

class UpdateStagerTest : public ::testing::Test {
protected:
    UpdateStagerTest()
    {
        qputenv(HubRequest::caFileVariable, QByteArray::fromStdString(hub.caFile()));
        QDir().mkpath(tmp());
        config.releasePublicKey = QByteArray::fromStdString(releaseKey().publicKey);
        config.appIdentifier = QStringLiteral("app.moxly.Moxly");
        config.tempFolder = tmp();
        config.repository = QStringLiteral("moxly-app/moxly");
        config.ghCandidates = {dir.file(QStringLiteral("bin/gh"))};
        config.currentVersion = QStringLiteral("1.4");
        publish(test::makeZip(test::appEntries()).toStdString());
    }
    ~UpdateStagerTest() override { qunsetenv(HubRequest::caFileVariable); }

    QString tmp() const { return dir.file(QStringLiteral("tmp")); }

    // Serves the archive and its signature (by the release key unless given).
    void publish(const std::string& zip, std::optional<std::string> sig = std::nullopt)
    {
        archive = zip;
        hub.serve("/releases/Moxly.zip", {200, zip, "application/zip"});
        hub.serve("/releases/Moxly.zip.sig", {200, sig ? *sig : signature(zip) + "\n", "text/plain"});
    }

    UpdateRelease release() const
    {
        return {QStringLiteral("v1.5"), QStringLiteral("1.5"), QUrl(QString::fromStdString(hub.origin() + "/releases/Moxly.zip")),
                std::nullopt, std::nullopt};
    }

    // A fake `gh` that notes its arguments and copies gh-files/* into the folder after -D.
    void installGh(const std::string& zip, const std::string& sig)
    {
        test::writeFile(dir.file(QStringLiteral("gh-files/Moxly.zip")), QByteArray::fromStdString(zip));
        test::writeFile(dir.file(QStringLiteral("gh-files/Moxly.zip.sig")), QByteArray::fromStdString(sig));
        test::writeScript(config.ghCandidates.first(), "here=$(dirname \"$0\")/..\n"
                                                       "printf '%s\\n' \"$@\" > \"$here/gh-args\"\n"
                                                       "while [ $# -gt 0 ]; do [ \"$1\" = -D ] && dest=$2; shift; done\n"
                                                       "cp \"$here\"/gh-files/* \"$dest/\"\n");
    }

    std::optional<StagedUpdate> stage(const UpdateRelease& r)
    {
        refusal.clear();
        return UpdateStager::downloadAndStage(r, config, &refusal);
    }
    std::optional<StagedUpdate> stage() { return stage(release()); }

    QStringList leftInTmp() const { return QDir(tmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    StandInHub hub;
    test::TempDir dir;
    UpdateConfiguration config;
    std::string archive;
    QString refusal;  // why the last stage() failed
};

TEST_F(UpdateStagerTest, StagesAVerifiedRelease)
{
    const std::optional<StagedUpdate> staged = stage();
    ASSERT_TRUE(staged);
    EXPECT_EQ(QFileInfo(staged->stage).absolutePath(), tmp());
    EXPECT_TRUE(QFileInfo(staged->stage).fileName().contains(
        QRegularExpression(QStringLiteral("^moxly-stage-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))));
    EXPECT_EQ(staged->bundle, staged->stage + QStringLiteral("/unpacked/Moxly.app"));
    EXPECT_EQ(staged->version, QStringLiteral("1.5"));
    EXPECT_EQ(test::readFile(staged->bundle + QStringLiteral("/bin/moxly")), "#!/bin/sh\nexit 0\n");
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(staged->stage).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the stage is private";

    // Each download has a stage of its own.
    const std::optional<StagedUpdate> second = stage();
    ASSERT_TRUE(second);
    EXPECT_NE(second->stage, staged->stage);
}

TEST_F(UpdateStagerTest, RefusesWhatDoesNotVerifyAndLeavesNoStage)
{
    const ReleaseSigner::KeyPair otherKey = ReleaseSigner::generate();
    const std::string good = test::makeZip(test::appEntries()).toStdString();
    auto withExtra = [](std::vector<ZipEntry> extra) {
        std::vector<ZipEntry> entries = test::appEntries();
        entries.insert(entries.end(), extra.begin(), extra.end());
        return test::makeZip(entries).toStdString();
    };
    // A file deeper than the longest path the system can name, then an entry that is refused.
    std::string deep = "Moxly.app";
    for (int i = 0; i < 16; ++i)
        deep += "/" + std::string(255, char('a' + i));
    std::vector<ZipEntry> many = test::appEntries();
    for (int i = 0; i < 20; ++i)
        many.push_back({"Moxly.app/f" + std::to_string(i), "x"});
    using Kind = ZipEntry::Kind;

    struct Case {
        const char* name;
        std::string zip;
        std::optional<std::string> sig;       // default: the release key's signature
        std::optional<QString> sha256;
        std::optional<QByteArray> builtInKey;  // default: the release key
        bool staged;
    };
    const Case cases[] = {
        {"matching checksum", good, {}, QString::fromStdString(StandInHub::sha256Hex(good)), {}, true},
        {"upper-case checksum", good, {}, QString::fromStdString(StandInHub::sha256Hex(good)).toUpper(), {}, true},
        {"wrong checksum", good, {}, QString(64, u'0'), {}, false},
        {"no Moxly.app", test::makeZip({{"Other.app/", "", 0755, Kind::folder}}).toStdString(), {}, {}, {}, false},
        {"another application's id", test::makeZip(test::appEntries("app.other.Other")).toStdString(), {}, {}, {}, false},
        {"no program", test::makeZip({test::appEntries()[0], test::appEntries()[1]}).toStdString(), {}, {}, {}, false},
        {"signature over other bytes", good, signature("other bytes"), {}, {}, false},
        {"signed by another key", good, signature(good, otherKey), {}, {}, false},
        {"signature not base64", good, std::string("not a signature"), {}, {}, false},
        {"no built-in key", good, {}, {}, QByteArray(), false},
        {"malformed built-in key", good, {}, {}, QByteArray("AAAA"), false},
        {"../x", withExtra({{"Moxly.app/../x", "escaped"}}), {}, {}, {}, false},
        {"absolute path", withExtra({{dir.file(QStringLiteral("x")).toStdString(), "escaped"}}), {}, {}, {}, false},
        {"Moxly.app a symlink", test::makeZip({{"Moxly.app", dir.path().toStdString(), 0777, Kind::symlink}}).toStdString(), {}, {}, {}, false},
        {"symlink inside", withExtra({{"Moxly.app/link", dir.path().toStdString(), 0777, Kind::symlink}}), {}, {}, {}, false},
        {"setuid bit", withExtra({{"Moxly.app/bin/helper", "x", 04755}}), {}, {}, {}, false},
        {"too many entries", test::makeZip(many).toStdString(), {}, {}, {}, false},
        {"a path too long to name, then a link",
         withExtra({{deep + "/f", "x"}, {"Moxly.app/link", "..", 0777, Kind::symlink}}), {}, {}, {}, false},
        {"version with a trailing line feed", test::makeZip(test::appEntries("app.moxly.Moxly", "1.5\\n")).toStdString(),
         {}, {}, {}, false},
    };
    config.unpackLimits.maxEntries = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(c.zip, c.sig);
        config.releasePublicKey = c.builtInKey.value_or(QByteArray::fromStdString(releaseKey().publicKey));
        UpdateRelease r = release();
        r.sha256 = c.sha256;
        const std::optional<StagedUpdate> staged = stage(r);
        EXPECT_EQ(staged.has_value(), c.staged);
        if (staged)
            QDir(staged->stage).removeRecursively();
        EXPECT_EQ(leftInTmp(), QStringList()) << "a failed attempt removes its stage";
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x"))));
    }
}

TEST_F(UpdateStagerTest, OnlyTheAnnouncedVersionNewerThanThisOneIsStaged)
{
    struct Case {
        const char* name;
        const char* announced;
        std::string inArchive;
        QString refusal;  // empty: staged
    };
    const Case cases[] = {
        {"the announced newer version", "1.5", "1.5", {}},
        {"an older archive than announced", "1.5", "1.3", QStringLiteral("the archive holds Moxly 1.3, not the announced 1.5")},
        {"a newer archive than announced", "1.5", "1.6", QStringLiteral("the archive holds Moxly 1.6, not the announced 1.5")},
        {"the running version", "1.4", "1.4",
         QStringLiteral("the archive holds Moxly 1.4, which is not newer than this Moxly 1.4")},
        {"an older version", "1.3.9", "1.3.9",
         QStringLiteral("the archive holds Moxly 1.3.9, which is not newer than this Moxly 1.4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(test::makeZip(test::appEntries("app.moxly.Moxly", c.inArchive)).toStdString());
        UpdateRelease r = release();
        r.version = QString::fromUtf8(c.announced);
        r.tag = u'v' + r.version;
        const std::optional<StagedUpdate> staged = stage(r);
        EXPECT_EQ(staged.has_value(), c.refusal.isEmpty());
        EXPECT_EQ(refusal, c.refusal);
        if (staged) {
            EXPECT_EQ(staged->version, r.version);
            QDir(staged->stage).removeRecursively();
        }
        EXPECT_EQ(leftInTmp(), QStringList());
    }
}

TEST_F(UpdateStagerTest, AnArchiveOverItsLimitIsRefusedBeforeItsSignatureIsChecked)
{
    const std::string good = archive;
    const qint64 size = qint64(good.size());
    const QString over = QStringLiteral("the archive is larger than %1 bytes").arg(size - 1);
    struct Case {
        const char* name;
        std::function<void(UpdateRelease&)> setUp;
        QString refusal;  // empty: staged
        bool signatureAsked = false;
    };
    const Case cases[] = {
        {"exactly the size the feed gives", [&](UpdateRelease& r) { r.size = size; }, {}, true},
        {"over the size the feed gives", [&](UpdateRelease& r) { r.size = size - 1; }, over},
        {"over the cap, no size given", [&](UpdateRelease&) { config.maxArchiveBytes = size - 1; }, over},
        {"the feed's size above the cap", [&](UpdateRelease& r) {
             r.size = size * 2;
             config.maxArchiveBytes = size - 1;
         }, over},
        {"a body without end, no length announced",
         [&](UpdateRelease&) {
             config.maxArchiveBytes = 1024 * 1024;
             hub.serve("/releases/Moxly.zip", {200, "PK", "application/zip", 0, 64LL * 1024 * 1024});
         },
         QStringLiteral("the archive is larger than 1048576 bytes")},
        {"through the client, with a signature that does not verify",
         [&](UpdateRelease& r) {
             r.assetURL.reset();
             r.size = size - 1;
             installGh(good, signature("other bytes"));
         },
         over},
        {"a signature over its limit",
         [&](UpdateRelease&) { hub.serve("/releases/Moxly.zip.sig", {200, std::string(5000, 'A'), "text/plain"}); },
         QStringLiteral("the signature is larger than 4096 bytes"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(good);
        config.maxArchiveBytes = 512LL * 1024 * 1024;
        QFile::remove(config.ghCandidates.first());
        hub.clearRequests();
        UpdateRelease r = release();
        c.setUp(r);
        const std::optional<StagedUpdate> staged = stage(r);
        EXPECT_EQ(staged.has_value(), c.refusal.isEmpty());
        EXPECT_EQ(refusal, c.refusal);
        if (staged)
            QDir(staged->stage).removeRecursively();
        EXPECT_EQ(hub.requestsFor("Moxly.zip.sig").size(), c.signatureAsked ? 1u : 0u);
        EXPECT_EQ(leftInTmp(), QStringList()) << "no partial file is left";
    }
}

TEST_F(UpdateStagerTest, NoBuiltInKeyDownloadsNothing)
{
    config.releasePublicKey.clear();
    EXPECT_EQ(stage(), std::nullopt);
    EXPECT_TRUE(hub.requests().empty());
}

TEST_F(UpdateStagerTest, FallsBackToTheClientForBothFiles)
{
    const std::string sig = signature(archive);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool withAddress = true;
    };
    const Case cases[] = {
        {"archive not found", [&] { hub.serve("/releases/Moxly.zip", {404, "missing"}); }},
        {"signature not found", [&] { hub.serve("/releases/Moxly.zip.sig", {404, "missing"}); }},
        {"archive too slow",
         [&] {
             config.downloadTimeout = 300ms;
             hub.serve("/releases/Moxly.zip", {200, archive, "application/zip", 60'000});
         }},
        {"no archive address", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        publish(archive);
        config.downloadTimeout = 180s;
        c.setUp();
        installGh(archive, sig);
        UpdateRelease r = release();
        if (!c.withAddress)
            r.assetURL.reset();
        const std::optional<StagedUpdate> staged = stage(r);
        ASSERT_TRUE(staged);
        EXPECT_EQ(test::readFile(staged->stage + QStringLiteral("/Moxly.zip")).toStdString(), archive);
        EXPECT_EQ(test::readFile(dir.file(QStringLiteral("gh-args"))),
                  "release\ndownload\n-R\nmoxly-app/moxly\n--pattern\nMoxly.zip\n--pattern\nMoxly.zip.sig\n-D\n"
                      + QFile::encodeName(staged->stage) + "\n--clobber\n--\nv1.5\n");
        QDir(staged->stage).removeRecursively();
        QFile::remove(dir.file(QStringLiteral("gh-args")));
    }
}

TEST_F(UpdateStagerTest, FailsWithoutAWorkingClient)
{
    hub.serve("/releases/Moxly.zip", {404, "missing"});
    EXPECT_EQ(stage(), std::nullopt) << "no client";
    EXPECT_EQ(leftInTmp(), QStringList());

    installGh(archive, signature("something else"));
    EXPECT_EQ(stage(), std::nullopt) << "the client's signature does not verify";
    EXPECT_EQ(leftInTmp(), QStringList());

    test::writeScript(config.ghCandidates.first(), "exit 1\n");
    EXPECT_EQ(stage(), std::nullopt) << "the client fails";
    EXPECT_EQ(leftInTmp(), QStringList());
}

TEST_F(UpdateStagerTest, AClientWritingTooMuchIsStoppedWhileItDownloads)
{
    // The client writes its archive on and on; without a watch only its 180 s limit would end it.
    config.maxArchiveBytes = 256 * 1024;
    config.ghDownloadTimeout = 5s;
    test::writeScript(config.ghCandidates.first(),
                      "while [ $# -gt 0 ]; do [ \"$1\" = -D ] && dest=$2; shift; done\n"
                      "while :; do head -c 65536 /dev/zero >> \"$dest/Moxly.zip\"; sleep 0.01; done\n");
    UpdateRelease r = release();
    r.assetURL.reset();
    EXPECT_EQ(stage(r), std::nullopt);
    EXPECT_EQ(refusal, QStringLiteral("the archive is larger than 262144 bytes"));
    EXPECT_EQ(leftInTmp(), QStringList());
}

TEST(ReleaseSignature, ChecksTheWholeMessageWithTheGivenKey)
{
    const ReleaseSigner::KeyPair key = ReleaseSigner::generate();
    const QByteArray publicKey = QByteArray::fromStdString(key.publicKey);
    const QByteArray sig = QByteArray::fromStdString(*ReleaseSigner::sign(key.privatePem, "archive"));
    EXPECT_TRUE(ReleaseSignature::verify("archive", sig, publicKey));
    EXPECT_TRUE(ReleaseSignature::verify("archive", "  " + sig + "\r\n", publicKey)) << "blanks around it";
    EXPECT_FALSE(ReleaseSignature::verify("archivE", sig, publicKey));
    EXPECT_FALSE(ReleaseSignature::verify("archive", sig.left(sig.size() - 4), publicKey)) << "short signature";
    EXPECT_FALSE(ReleaseSignature::verify("archive", sig, QByteArray()));
    EXPECT_FALSE(ReleaseSignature::verify("archive", QByteArray(), publicKey));
    EXPECT_EQ(ReleaseSigner::publicKey(key.privatePem), key.publicKey);
    EXPECT_EQ(ReleaseSigner::sign("not a key", "archive"), std::nullopt);
}

} // namespace
} // namespace moxly
