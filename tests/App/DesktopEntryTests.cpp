// GLib's reader of desktop entries, the one behind the desktop's application menus. Its headers
// name a member "signals", which Qt's keyword would replace.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

#include "App/DesktopEntry.h"

#include "TestSupport/Files.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QSvgRenderer>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <vector>

namespace moxly {
namespace {

ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TEST(DesktopEntry, ExecArgumentQuotingGoldens)
{
    struct Case {
        QString path;
        QString exec;   // as it stands in the file
    };
    const Case cases[] = {
        {"/usr/bin/moxly", "/usr/bin/moxly"},
        {"/opt/My Apps/moxly", "\"/opt/My Apps/moxly\""},
        {"/opt/a\"b/moxly", "\"/opt/a\\\\\"b/moxly\""},
        {"/opt/$HOME/moxly", "\"/opt/\\\\$HOME/moxly\""},
        {"/opt/a`id`/moxly", "\"/opt/a\\\\`id\\\\`/moxly\""},
        {"/opt/a\\b/moxly", "\"/opt/a\\\\\\\\b/moxly\""},
        {"/opt/100%/moxly", "/opt/100%%/moxly"},
        {"/opt/50% off/moxly", "\"/opt/50%% off/moxly\""},
        {"/opt/it's/moxly", "\"/opt/it's/moxly\""},
        {"/opt/tab\there/moxly", "\"/opt/tab\\there/moxly\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntry::execArgument(c.path), c.exec) << c.path.toStdString();

    const QString entry = QString::fromUtf8(DesktopEntry::entry("/opt/My Apps/moxly"));
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/My Apps/moxly\" %u\n"));
    EXPECT_TRUE(entry.contains("\nMimeType=x-scheme-handler/moxly;\n"));
}

TEST(DesktopEntry, DefaultHandlerLineKeepsEveryOtherLine)
{
    const QByteArray ours = "x-scheme-handler/moxly=moxly.desktop";
    struct Case {
        QByteArray before, after;
    };
    const Case cases[] = {
        {"", "[Default Applications]\n" + ours + "\n"},
        {"[Added Associations]\ntext/plain=editor.desktop;\n",
         "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n" + ours + "\n"},
        {"# mine\n[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nx/y=z.desktop;\n",
         "# mine\n[Default Applications]\ntext/html=browser.desktop\n" + ours + "\n\n[Added Associations]\nx/y=z.desktop;\n"},
        {"[Default Applications]\nx-scheme-handler/moxly=other.desktop\ntext/html=browser.desktop",
         "[Default Applications]\n" + ours + "\ntext/html=browser.desktop\n"},
        {"[Added Associations]\nx-scheme-handler/moxly=other.desktop;\n[Default Applications]\n",
         "[Added Associations]\nx-scheme-handler/moxly=other.desktop;\n[Default Applications]\n" + ours + "\n"},
        // Readers take the last line of a key, and a group named twice is one group: every line
        // of our key in the group becomes ours, wherever it stands and however it is spaced.
        {"[Default Applications]\nx-scheme-handler/moxly=other.desktop\nx-scheme-handler/moxly=other.desktop\n",
         "[Default Applications]\n" + ours + "\n" + ours + "\n"},
        {"[Default Applications]\n" + ours + "\n  x-scheme-handler/moxly\t= other.desktop\r\n# x-scheme-handler/moxly=c\n",
         "[Default Applications]\n" + ours + "\n" + ours + "\n# x-scheme-handler/moxly=c\n"},
        {"[Default Applications]\ntext/html=b.desktop\n\n[Added Associations]\nx/y=z;\n"
         "[Default Applications]\nx-scheme-handler/moxly=other.desktop\nx-scheme-handler/moxly[de]=o.desktop\n",
         "[Default Applications]\ntext/html=b.desktop\n\n[Added Associations]\nx/y=z;\n"
         "[Default Applications]\n" + ours + "\nx-scheme-handler/moxly[de]=o.desktop\n"},
    };
    // GLib's reader takes a header with bytes that continue no character after its "]", blanks
    // and tabs among them, or cut short by a zero byte, as the group it names.
    const char zeroText[] = "[Default Applications]\0junk\nx-scheme-handler/moxly=other.desktop\n";
    const QByteArray withZero(zeroText, sizeof zeroText - 1);
    const Case stray[] = {
        {"[Default Applications]\x80\nx-scheme-handler/moxly=other.desktop\n",
         "[Default Applications]\x80\n" + ours + "\n"},
        {"[Default Applications] \xbf\t\x80\x80\r\ntext/html=b.desktop\nx-scheme-handler/moxly=other.desktop\n",
         "[Default Applications] \xbf\t\x80\x80\r\ntext/html=b.desktop\n" + ours + "\n"},
        {"\f [Default Applications]\xa0\ntext/html=b.desktop\n\n[Added Associations]\n",
         "\f [Default Applications]\xa0\ntext/html=b.desktop\n" + ours + "\n\n[Added Associations]\n"},
        {withZero, QByteArray(withZero).replace("other.desktop", "moxly.desktop")},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(stray), std::end(stray));
    for (const Case& c : all) {
        EXPECT_EQ(DesktopEntry::withDefaultHandler(c.before), c.after) << c.before.toStdString();
        // Idempotent: a second pass changes nothing.
        EXPECT_EQ(DesktopEntry::withDefaultHandler(c.after), c.after) << c.before.toStdString();
    }
}

// The desktop's own answer: GLib's "gio mime" names our entry as the handler of "moxly" addresses
// after an install, however the group's header is written.
TEST(DesktopEntry, GioAnswersOurEntryForTheScheme)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    const QByteArray headers[] = {
        "[Default Applications]",
        "[Default Applications]\x80",
        "  [Default Applications] \xbf\t\r",
    };
    for (const QByteArray& header : headers) {
        test::TempHome home;
        const QString other = home.file(".local/share/applications/other.desktop");
        test::writeFile(other, "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                               "MimeType=x-scheme-handler/moxly;\n");
        // The group named twice: the reader takes the last line of our key, the one under `header`.
        test::writeFile(DesktopEntry::mimeAppsPath(), "[Default Applications]\ntext/html=b.desktop\n" + header
                                                          + "\nx-scheme-handler/moxly=other.desktop\n");
        // gio passes over an entry whose program is not there.
        ASSERT_TRUE(DesktopEntry::install(QStringLiteral("/bin/true")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.file(".config"));
        env.insert("XDG_DATA_HOME", home.file(".local/share"));
        // Nothing of the machine's own lists.
        env.insert("XDG_CONFIG_DIRS", home.file("none"));
        env.insert("XDG_DATA_DIRS", home.file("none"));
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("LANGUAGE", "");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(gio, {"mime", "x-scheme-handler/moxly"});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString answer = out.section(u'\n', 0, 0);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("Default application for ")) && answer.endsWith(QStringLiteral(": moxly.desktop")))
            << header.toStdString() << "\n" << out.toStdString() << process.readAllStandardError().toStdString();
    }
}

// The entry is one of the desktop's applications: shown in its menus under a name, an icon that is
// there and a category, and it starts the program.
TEST(DesktopEntry, TheApplicationMenuShowsAnEntryThatStartsTheProgram)
{
    test::TempHome home;
    // GLib reads no entry whose program is not there: a program in a folder with a blank.
    const QString program = home.file("My Apps/moxly");
    ASSERT_TRUE(QDir().mkpath(home.file("My Apps")));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    ASSERT_TRUE(DesktopEntry::install(program));

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(DesktopEntry::entryPath()).constData());
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(g_app_info_should_show(G_APP_INFO(info)));
    EXPECT_FALSE(g_desktop_app_info_get_nodisplay(info));
    EXPECT_STREQ(g_app_info_get_name(G_APP_INFO(info)), "Moxly");
    // The command line as the desktop splits it: the program, then the address it may be given.
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(g_app_info_get_commandline(G_APP_INFO(info)), nullptr, &argv, nullptr));
    ASSERT_NE(argv[0], nullptr);
    EXPECT_EQ(QString::fromUtf8(argv[0]), program);
    g_strfreev(argv);
    const char* categories = g_desktop_app_info_get_categories(info);
    ASSERT_NE(categories, nullptr);
    EXPECT_TRUE(QString::fromUtf8(categories).split(u';').contains(QStringLiteral("Utility"))) << categories;
    gchar* icon = g_desktop_app_info_get_string(info, "Icon");
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(QString::fromUtf8(icon), DesktopEntry::iconName);
    g_free(icon);
    g_object_unref(info);

    // The icon is where the desktop's icon theme looks for it, and it is a picture.
    EXPECT_EQ(DesktopEntry::iconPath(), home.file(".local/share/icons/hicolor/scalable/apps/moxly.svg"));
    QSvgRenderer picture(DesktopEntry::iconPath());
    EXPECT_TRUE(picture.isValid());
}

TEST(DesktopEntry, InstallWritesOnlyWhatDiffers)
{
    test::TempHome home;
    const QString entry = DesktopEntry::entryPath();
    const QString mime = DesktopEntry::mimeAppsPath();
    EXPECT_EQ(entry, home.file(".local/share/applications/moxly.desktop"));
    EXPECT_EQ(mime, home.file(".config/mimeapps.list"));
    test::writeFile(mime, "[Default Applications]\ntext/html=browser.desktop\n");

    ASSERT_TRUE(DesktopEntry::install("/opt/moxly"));
    EXPECT_EQ(test::readFile(entry), DesktopEntry::entry("/opt/moxly"));
    EXPECT_EQ(test::readFile(mime),
              "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/moxly=moxly.desktop\n");

    // Unchanged files are not rewritten (a rewrite is a rename: a new inode).
    const ino_t entryNode = inode(entry), mimeNode = inode(mime), iconNode = inode(DesktopEntry::iconPath());
    ASSERT_NE(iconNode, 0u);
    ASSERT_TRUE(DesktopEntry::install("/opt/moxly"));
    EXPECT_EQ(inode(entry), entryNode);
    EXPECT_EQ(inode(mime), mimeNode);
    EXPECT_EQ(inode(DesktopEntry::iconPath()), iconNode);

    // A moved program gets a new entry; the handler line stays.
    ASSERT_TRUE(DesktopEntry::install("/srv/moxly"));
    EXPECT_NE(inode(entry), entryNode);
    EXPECT_EQ(test::readFile(entry), DesktopEntry::entry("/srv/moxly"));
    EXPECT_EQ(inode(mime), mimeNode);
}

TEST(DesktopEntry, AListLinkedIntoDotfilesStaysALinkAndItsTargetGetsTheHandler)
{
    // A relative link, as dotfile managers make them; and one that dangles (the dotfile not made yet).
    for (const bool dangling : {false, true}) {
        test::TempHome home;
        const QString dotfile = home.file("dotfiles/mimeapps.list");
        if (dangling)
            QDir().mkpath(home.file("dotfiles"));
        else
            test::writeFile(dotfile, "[Default Applications]\ntext/html=browser.desktop\n");
        QDir().mkpath(home.file(".config"));
        const QString mime = DesktopEntry::mimeAppsPath();
        ASSERT_EQ(::symlink("../dotfiles/mimeapps.list", QFile::encodeName(mime).constData()), 0);

        ASSERT_TRUE(DesktopEntry::install("/opt/moxly"));
        EXPECT_TRUE(QFileInfo(mime).isSymLink()) << dangling;
        EXPECT_EQ(test::readFile(dotfile), dangling ? QByteArray("[Default Applications]\nx-scheme-handler/moxly=moxly.desktop\n")
                                                    : QByteArray("[Default Applications]\ntext/html=browser.desktop\n"
                                                                 "x-scheme-handler/moxly=moxly.desktop\n"))
            << dangling;
    }
}

TEST(DesktopEntry, AnUnreadableListIsLeftAlone)
{
    test::TempHome home;
    // A list that exists but cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(DesktopEntry::mimeAppsPath()));
    DesktopEntry::install("/opt/moxly");
    EXPECT_TRUE(QFileInfo(DesktopEntry::mimeAppsPath()).isDir());
    EXPECT_EQ(test::readFile(DesktopEntry::entryPath()), DesktopEntry::entry("/opt/moxly"));
}

} // namespace
} // namespace moxly
