#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace moxly;

namespace {
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
int entryCount(const QString& dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size());
}
} // namespace

TEST(AtomicFile, PrivateWriteCreatesOwnerOnlyFileAndFolders)
{
    test::TempDir tmp;
    const QString path = tmp.file(QStringLiteral("a/b/secret.json"));
    QString error;
    ASSERT_TRUE(AtomicFile::write(path, "one", AtomicFile::Private, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), "one");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(tmp.file(QStringLiteral("a/b"))), 0700);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(tmp.file(QStringLiteral("a"))), int(0755 & ~mask)); // only the file's own folder is narrowed

    // Replacing keeps the mode, leaves no temporary file behind.
    ASSERT_TRUE(AtomicFile::write(path, "two", AtomicFile::Private));
    EXPECT_EQ(readAll(path), "two");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(entryCount(tmp.file(QStringLiteral("a/b"))), 1);
}

TEST(AtomicFile, PrivateWriteNarrowsAnExistingFolderAndFile)
{
    test::TempDir tmp;
    const QString dir = tmp.file(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(dir));
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    const QString path = dir + QStringLiteral("/f");
    ASSERT_TRUE(AtomicFile::write(path, "x"));
    EXPECT_EQ(modeOf(path), 0644);
    ASSERT_TRUE(AtomicFile::write(path, "y", AtomicFile::Private));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir), 0700);
}

TEST(AtomicFile, FailureLeavesTheOldFileAndReportsWhy)
{
    test::TempDir tmp;
    const QString path = tmp.file(QStringLiteral("keep.txt"));
    ASSERT_TRUE(AtomicFile::write(path, "old"));
    // A path whose parent is a file cannot be written.
    QString error;
    EXPECT_FALSE(AtomicFile::write(path + QStringLiteral("/child"), "new", AtomicFile::NoOptions, &error));
    EXPECT_FALSE(error.isEmpty());
    // Copying a missing source leaves the destination as it was.
    EXPECT_FALSE(AtomicFile::copy(tmp.file(QStringLiteral("missing")), path, AtomicFile::NoOptions, &error));
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(entryCount(tmp.path()), 1);
}

TEST(AtomicFile, CopyAndAppend)
{
    test::TempDir tmp;
    const QString src = tmp.file(QStringLiteral("src.bin"));
    QByteArray big(200000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 31);
    ASSERT_TRUE(AtomicFile::write(src, big));
    const QString dst = tmp.file(QStringLiteral("copy/dst.bin"));
    ASSERT_TRUE(AtomicFile::copy(src, dst, AtomicFile::Private));
    EXPECT_EQ(readAll(dst), big);
    EXPECT_EQ(modeOf(dst), 0600);

    const QString log = tmp.file(QStringLiteral("logs/app.log"));
    ASSERT_TRUE(AtomicFile::append(log, "a\n", AtomicFile::Private));
    ASSERT_TRUE(AtomicFile::append(log, "b\n", AtomicFile::Private));
    EXPECT_EQ(readAll(log), "a\nb\n");
    EXPECT_EQ(modeOf(log), 0600);
    EXPECT_EQ(modeOf(tmp.file(QStringLiteral("logs"))), 0700);
}

TEST(AppPaths, FollowXdgVariablesOrTheHomeOverride)
{
    qputenv("XDG_DATA_HOME", "/xdg/data");
    qputenv("XDG_STATE_HOME", "relative/ignored");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AppPaths::applicationSupport(), QStringLiteral("/xdg/data/Moxly"));
    EXPECT_EQ(AppPaths::logs(), QDir::homePath() + QStringLiteral("/.local/state/Moxly"));
    EXPECT_EQ(AppPaths::config(), QDir::homePath() + QStringLiteral("/.config/Moxly"));
    EXPECT_EQ(AppPaths::autostart(), QDir::homePath() + QStringLiteral("/.config/autostart"));
    {
        test::TempHome home;
        const QString h = home.path();
        EXPECT_EQ(AppPaths::home(), h);
        EXPECT_EQ(AppPaths::applicationSupport(), h + QStringLiteral("/.local/share/Moxly"));
        EXPECT_EQ(AppPaths::logs(), h + QStringLiteral("/.local/state/Moxly"));
        EXPECT_EQ(AppPaths::config(), h + QStringLiteral("/.config/Moxly"));
        EXPECT_EQ(AppPaths::autostart(), h + QStringLiteral("/.config/autostart"));
        EXPECT_EQ(AppPaths::cache(), h + QStringLiteral("/.cache/Moxly"));
    }
    EXPECT_EQ(AppPaths::applicationSupport(), QStringLiteral("/xdg/data/Moxly"));
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_STATE_HOME");
}
