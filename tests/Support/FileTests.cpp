#include "Support/AppPaths.h"
#include "Support/AtomicFile.h"
#include "Support/GuardedFile.h"
#include "TestSupport/FileModes.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

TEST(AtomicFile, ALinkStaysALinkAndItsTargetGetsTheContents)
{
    // A home whose files are links into a dotfiles folder, as dotfile managers make them.
    const struct {
        const char* name;
        const char* link;       // the link's own text (relative to the home)
        const char* via;        // a second link of a chain, or nullptr
        bool targetExists;
    } cases[] = {
        {"absolute link", nullptr, nullptr, true},
        {"relative link", "../../dotfiles/settings.json", nullptr, true},
        {"chain of two", "../../dotfiles/middle.json", "settings.json", true},
        {"dangling link", nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        ASSERT_TRUE(QDir().mkpath(tmp.file(QStringLiteral("home/.config"))));
        ASSERT_TRUE(QDir().mkpath(tmp.file(QStringLiteral("dotfiles"))));
        const QString target = tmp.file(QStringLiteral("dotfiles/settings.json"));
        if (c.targetExists) {
            ASSERT_TRUE(AtomicFile::write(target, "old"));
            ::chmod(QFile::encodeName(target).constData(), 0640);
        }
        const QString path = tmp.file(QStringLiteral("home/.config/settings.json"));
        if (c.via) {
            ASSERT_EQ(::symlink(c.via, QFile::encodeName(tmp.file(QStringLiteral("dotfiles/middle.json"))).constData()), 0);
        }
        const QByteArray linkText = c.link ? QByteArray(c.link) : QFile::encodeName(target);
        ASSERT_EQ(::symlink(linkText.constData(), QFile::encodeName(path).constData()), 0);

        QString error;
        ASSERT_TRUE(AtomicFile::write(path, "new", AtomicFile::NoOptions, &error)) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << c.name;
        EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(target).canonicalFilePath()) << c.name;
        EXPECT_EQ(readAll(target), "new") << c.name;
        EXPECT_EQ(modeOf(target), c.targetExists ? 0640 : 0644) << c.name << ": the target keeps its mode";
        EXPECT_EQ(entryCount(tmp.file(QStringLiteral("home/.config"))), 1) << c.name;
        EXPECT_EQ(entryCount(tmp.file(QStringLiteral("dotfiles"))), c.via ? 2 : 1) << c.name;

        // Private contents stay private at the target, and a copy lands there too.
        ASSERT_TRUE(AtomicFile::write(path, "secret", AtomicFile::Private, &error)) << c.name << ": " << error.toStdString();
        EXPECT_EQ(modeOf(target), 0600) << c.name;
        EXPECT_EQ(modeOf(tmp.file(QStringLiteral("dotfiles"))), modeOf(tmp.file(QStringLiteral("home")))) << c.name
            << ": the target's folder is the user's, and keeps its mode";
        ASSERT_TRUE(AtomicFile::write(tmp.file(QStringLiteral("other")), "copied"));
        ASSERT_TRUE(AtomicFile::copy(tmp.file(QStringLiteral("other")), path, AtomicFile::Private, &error))
            << error.toStdString();
        EXPECT_TRUE(QFileInfo(path).isSymLink()) << c.name;
        EXPECT_EQ(readAll(target), "copied") << c.name;
    }
}

TEST(AtomicFile, ALinkWhoseTargetCannotBeWrittenIsLeftAsItIs)
{
    test::TempDir tmp;
    const QString path = tmp.file(QStringLiteral("settings.json"));
    // Into a folder that does not exist: no folder is made along a link.
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.file(QStringLiteral("gone/settings.json"))).constData(),
                        QFile::encodeName(path).constData()), 0);
    QString error;
    EXPECT_FALSE(AtomicFile::write(path, "new", AtomicFile::Private, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such file or directory"))) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("gone"))));

    // Into a folder that takes no new file: the target keeps its contents, the link stays.
    const QString locked = tmp.file(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_TRUE(AtomicFile::write(locked + QStringLiteral("/settings.json"), "old"));
    const QString second = tmp.file(QStringLiteral("second.json"));
    ASSERT_EQ(::symlink("locked/settings.json", QFile::encodeName(second).constData()), 0);
    test::setMode(locked, 0500);
    {
        test::FileModesBind modes;
        EXPECT_FALSE(AtomicFile::write(second, "new", AtomicFile::NoOptions, &error));
    }
    test::setMode(locked, 0700);
    EXPECT_TRUE(error.contains(QStringLiteral("Permission denied"))) << error.toStdString();
    EXPECT_EQ(readAll(locked + QStringLiteral("/settings.json")), "old");
    EXPECT_TRUE(QFileInfo(second).isSymLink());

    // A loop of links is refused, not followed for ever.
    const QString loop = tmp.file(QStringLiteral("loop.json"));
    ASSERT_EQ(::symlink("loop.json", QFile::encodeName(loop).constData()), 0);
    EXPECT_FALSE(AtomicFile::write(loop, "new", AtomicFile::NoOptions, &error));
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
}

TEST(GuardedFile, ContentsThatCannotBeReadOrDecodedAreNeverWrittenOverWithoutACopy)
{
    enum Setup { missing, good, undecodable, unopenable, uncopyable };
    const struct {
        const char* name;
        Setup setup;
        bool writes;   // a write goes through
        bool copied;   // the old contents are kept beside the file
    } cases[] = {
        {"missing", missing, true, false},
        {"read and understood", good, true, false},
        {"cannot be decoded", undecodable, true, true},
        {"cannot be opened", unopenable, false, false},
        {"cannot be decoded, no copy can be made", uncopyable, false, false},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        const QString path = tmp.file(QStringLiteral("data.json"));
        if (c.setup != missing) {
            ASSERT_TRUE(AtomicFile::write(path, "old"));
        }
        if (c.setup == uncopyable) {
            ASSERT_TRUE(QDir().mkpath(GuardedFile::keptCopyPath(path)));
        }
        GuardedFile file(path);
        std::optional<QByteArray> bytes;
        if (c.setup == unopenable) {
            ::chmod(QFile::encodeName(path).constData(), 0);
            test::FileModesBind modes;
            bytes = file.read();
        } else {
            bytes = file.read();
        }
        EXPECT_EQ(bytes.has_value(), c.setup != missing && c.setup != unopenable) << c.name;
        if (bytes && c.setup != good)
            file.reject(*bytes, QStringLiteral("not ours"));
        EXPECT_EQ(file.problem().isEmpty(), c.setup == missing || c.setup == good) << c.name;
        QString error;
        EXPECT_EQ(file.write("new", AtomicFile::Private, &error), c.writes) << c.name;
        EXPECT_EQ(error.isEmpty(), c.writes) << c.name;
        ::chmod(QFile::encodeName(path).constData(), 0600);
        EXPECT_EQ(readAll(path), c.writes ? QByteArray("new") : QByteArray("old")) << c.name;
        EXPECT_EQ(file.keptCopy().isEmpty(), !c.copied) << c.name;
        if (c.copied) {
            EXPECT_EQ(readAll(file.keptCopy()), "old") << c.name;
            EXPECT_TRUE(file.problem().contains(file.keptCopy())) << c.name;
        }
    }
}

// A file that cannot be decoded twice over (two crashes, two versions) keeps both copies: the
// one kept first is never written over; the same contents again make no second copy.
TEST(GuardedFile, ACopyKeptEarlierStaysBesideTheNewOne)
{
    test::TempDir tmp;
    const QString path = tmp.file(QStringLiteral("data.json"));
    const QString first = GuardedFile::keptCopyPath(path);
    for (const QByteArray& contents : {QByteArray("cut sho"), QByteArray("cut sho"), QByteArray("other")}) {
        ASSERT_TRUE(AtomicFile::write(path, contents));
        GuardedFile file(path);
        const std::optional<QByteArray> bytes = file.read();
        ASSERT_TRUE(bytes);
        file.reject(*bytes, QStringLiteral("not ours"));
        EXPECT_FALSE(file.refuses());
        EXPECT_EQ(readAll(file.keptCopy()), contents);
    }
    EXPECT_EQ(readAll(first), "cut sho");
    EXPECT_EQ(readAll(first + QStringLiteral("-2")), "other");
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral("-3")));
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
