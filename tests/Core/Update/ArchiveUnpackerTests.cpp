// Unpacking update archives: a good folder with its modes reduced, and hostile entries refused
// with nothing written outside the destination.
#include "Core/Update/ArchiveUnpacker.h"
#include "TestSupport/TempDir.h"
#include "UpdateFixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace moxly {
namespace {

using test::ZipEntry;
using Kind = ZipEntry::Kind;

class ArchiveUnpackerTest : public ::testing::Test {
protected:
    // Unpacks entries into dir/box/dest, next to which nothing may appear.
    std::optional<QString> unpack(const std::vector<ZipEntry>& entries, ArchiveUnpacker::Limits limits = {})
    {
        QDir().mkpath(destination());
        test::writeFile(dir.file(QStringLiteral("a.zip")), test::makeZip(entries));
        return ArchiveUnpacker::unpack(dir.file(QStringLiteral("a.zip")), destination(), QStringLiteral("Moxly.app"), limits);
    }
    QString destination() const { return dir.file(QStringLiteral("box/dest")); }
    // Everything in box/ that is not in dest/.
    QStringList outside() const
    {
        QStringList found;
        QDirIterator it(dir.file(QStringLiteral("box")), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(destination()))
                found << path;
        }
        return found;
    }
    static int mode(const QString& path)
    {
        struct stat info;
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }

    test::TempDir dir;
};

TEST_F(ArchiveUnpackerTest, UnpacksFilesAndFoldersWithPlainModes)
{
    std::vector<ZipEntry> entries = test::appEntries();
    entries.push_back({"Moxly.app/share/deep/data.txt", "data", 0600});  // folders made on the way
    entries.push_back({"Moxly.app/bin/tool", "#!/bin/sh\n", 0700});
    entries.push_back({"Moxly.app/open", "", 0777});
    entries.push_back({"Moxly.app/sticky/", "", 01777, Kind::folder});
    ASSERT_EQ(unpack(entries), std::nullopt);

    const QDir app(destination() + QStringLiteral("/Moxly.app"));
    EXPECT_EQ(test::readFile(app.filePath(QStringLiteral("share/deep/data.txt"))), "data");
    EXPECT_EQ(test::readFile(app.filePath(QStringLiteral("bin/moxly"))), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(mode(app.filePath(QStringLiteral("bin/moxly"))), 0755);
    EXPECT_EQ(mode(app.filePath(QStringLiteral("bin/tool"))), 0755);
    EXPECT_EQ(mode(app.filePath(QStringLiteral("share/deep/data.txt"))), 0644);
    EXPECT_EQ(mode(app.filePath(QStringLiteral("open"))), 0755);
    EXPECT_EQ(mode(app.filePath(QStringLiteral("app-info.json"))), 0644);
    EXPECT_EQ(mode(app.filePath(QStringLiteral("share/deep"))), 0755);
    EXPECT_EQ(mode(app.filePath(QStringLiteral("sticky"))), 0755);
}

TEST_F(ArchiveUnpackerTest, RefusesHostileEntriesAndWritesNothingOutside)
{
    // 16 folders of 255 bytes: more than the longest path the system can name.
    std::string deep = "Moxly.app";
    for (int i = 0; i < 16; ++i)
        deep += "/" + std::string(255, 'd');
    struct Case {
        const char* name;
        std::vector<ZipEntry> extra;
        std::vector<ZipEntry> only;  // when not empty, the whole archive
        const char* reason;
    };
    const Case cases[] = {
        {"parent piece", {{"Moxly.app/../x", "escaped"}}, {}, "outside Moxly.app"},
        {"parent at the top", {{"../x", "escaped"}}, {}, "outside Moxly.app"},
        {"absolute path", {{dir.file(QStringLiteral("box/abs")).toStdString(), "escaped"}}, {}, "outside Moxly.app"},
        {"dot piece", {{"Moxly.app/./x", "x"}}, {}, "outside Moxly.app"},
        {"another top folder", {{"Other.app/x", "x"}}, {}, "outside Moxly.app"},
        {"symlink inside", {{"Moxly.app/link", "../../..", 0777, Kind::symlink}}, {}, "neither a file nor a folder"},
        {"Moxly.app a symlink", {}, {{"Moxly.app", "..", 0777, Kind::symlink}, {"Moxly.app/x", "escaped"}}, "neither a file nor a folder"},
        {"Moxly.app a file", {}, {{"Moxly.app", "x"}}, "not a folder"},
        {"setuid file", {{"Moxly.app/bin/su", "x", 04755}}, {}, "set-user or set-group"},
        {"setgid folder", {{"Moxly.app/g/", "", 02755, Kind::folder}}, {}, "set-user or set-group"},
        {"duplicate file", {{"Moxly.app/bin/moxly", "again", 0755}}, {}, "cannot create"},
        {"no Moxly.app", {}, {{"Other.app/", "", 0755, Kind::folder}}, "outside Moxly.app"},
        {"file path too long", {{deep + "/f", "x"}}, {}, "path is longer than"},
        {"folder path too long", {{deep + "/", "", 0755, Kind::folder}}, {}, "path is longer than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.file(QStringLiteral("box"))).removeRecursively();
        std::vector<ZipEntry> entries = c.only.empty() ? test::appEntries() : c.only;
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        const std::optional<QString> refused = unpack(entries);
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->contains(QLatin1String(c.reason))) << refused->toStdString();
        EXPECT_EQ(outside(), QStringList());
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("x"))));
    }
}

TEST_F(ArchiveUnpackerTest, EmptyArchiveAndDamagedArchive)
{
    QDir().mkpath(destination());
    test::writeFile(dir.file(QStringLiteral("empty.zip")), test::makeZip({}));
    std::optional<QString> refused =
        ArchiveUnpacker::unpack(dir.file(QStringLiteral("empty.zip")), destination(), QStringLiteral("Moxly.app"), {});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QLatin1String("holds no Moxly.app"))) << refused->toStdString();

    QByteArray zip = test::makeZip(test::appEntries());
    test::writeFile(dir.file(QStringLiteral("cut.zip")), zip.left(zip.size() / 2));
    EXPECT_TRUE(ArchiveUnpacker::unpack(dir.file(QStringLiteral("cut.zip")), destination(), QStringLiteral("Moxly.app"), {}));
}

TEST_F(ArchiveUnpackerTest, SizeAndEntryLimits)
{
    std::vector<ZipEntry> entries = test::appEntries();  // 4 entries, 18 program bytes + app-info
    entries.push_back({"Moxly.app/big", std::string(1000, 'x')});
    EXPECT_EQ(unpack(entries, {2000, 5}), std::nullopt) << "at both limits";

    QDir(dir.file(QStringLiteral("box"))).removeRecursively();
    std::optional<QString> refused = unpack(entries, {2000, 4});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QLatin1String("more than 4 entries"))) << refused->toStdString();

    QDir(dir.file(QStringLiteral("box"))).removeRecursively();
    refused = unpack(entries, {1000, 5});
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QLatin1String("more than 1000 bytes"))) << refused->toStdString();
}

} // namespace
} // namespace moxly
