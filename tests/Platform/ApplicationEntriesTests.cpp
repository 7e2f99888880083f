// Naming applications: the one identifier rule, desktop entries (ids, localized names, icons) and
// the running applications the simulated desktop reports.
#include "Platform/ApplicationEntries.h"
#include "Platform/ApplicationIdentity.h"
#include "Platform/Sim/SimDesktop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace moxly {
namespace {

TEST(ApplicationIdentity, DesktopIdThenWindowClassThenExecutable)
{
    struct Case {
        const char* desktop;
        const char* wmClass;
        const char* exe;
        const char* id;
    };
    const Case cases[] = {
        {"org.gnome.TextEditor", "Gnome-text-editor", "gnome-text-editor", "org.gnome.TextEditor"},
        {"org.kde.kate.desktop", "kate", "kate", "org.kde.kate"},
        {"", "firefox-esr", "firefox-esr", "firefox-esr"},
        {"  ", " ", "xterm", "xterm"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplicationIdentity::id(c.desktop, c.wmClass, c.exe), c.id) << c.desktop << "|" << c.wmClass;
}

TEST(ApplicationEntries, ParsesTheEntryGroupWithLocalizedName)
{
    const QByteArray text = "# comment\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
                            "Name[de_AT]=Texteditor AT\nIcon=org.gnome.TextEditor\n"
                            "[Desktop Action new]\nName=New Window\nIcon=other\n";
    EXPECT_EQ(ApplicationEntries::parse(text, "x", "en_US"), (ApplicationEntry{"x", "Text Editor", "org.gnome.TextEditor", ""}));
    EXPECT_EQ(ApplicationEntries::parse(text, "x", "de_DE")->name, "Texteditor");
    EXPECT_EQ(ApplicationEntries::parse(text, "x", "de_AT")->name, "Texteditor AT");
    EXPECT_EQ(ApplicationEntries::parse("Name=Loose\n", "x", "C"), std::nullopt);
    EXPECT_EQ(ApplicationEntries::parse("[Desktop Entry]\nIcon=a\n", "x", "C"), std::nullopt);
    EXPECT_EQ(ApplicationEntries::parse("[Desktop Entry]\nName=A\\sB\n", "x", "C")->name, "A B");
}

TEST(ApplicationEntries, IdsFromFoldersAndLookUp)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    QDir().mkpath(apps + "/kde");
    QFile file(apps + "/kde/kate.desktop");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nName=Kate\nIcon=kate\n");
    file.close();
    EXPECT_EQ(ApplicationEntries::desktopFileId(apps + "/kde/kate.desktop", {apps}), "kde-kate");
    EXPECT_EQ(ApplicationEntries::desktopFileId(dir.filePath("elsewhere/foo.desktop"), {apps}), "foo");
    QFile plain(apps + "/org.example.Notes.desktop");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("[Desktop Entry]\nName=Notes\n");
    plain.close();
    EXPECT_EQ(ApplicationEntries::find("org.example.Notes", {dir.filePath("none"), apps})->name, "Notes");
    EXPECT_EQ(ApplicationEntries::find("missing", {apps}), std::nullopt);
    // An identifier never reaches outside the folders.
    EXPECT_EQ(ApplicationEntries::find("kde/kate", {apps}), std::nullopt);
}

TEST(ApplicationEntries, ApplicationsFoundByIdLowerCaseIdOrWindowClass)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    QDir().mkpath(apps);
    auto write = [&apps](const QString& file, const QByteArray& text) {
        QFile f(apps + '/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    write("org.gnome.Terminal.desktop", "[Desktop Entry]\nName=Terminal\nIcon=org.gnome.Terminal\n");
    write("code.desktop", "[Desktop Entry]\nName=Visual Studio Code\nIcon=vscode\nStartupWMClass=Code\n");
    write("org.keepassxc.KeePassXC.desktop", "[Desktop Entry]\nName=KeePassXC\nIcon=keepassxc\nStartupWMClass=keepassxc\n");
    struct Case {
        const char* id;
        const char* entry;  // "": none
    };
    const Case cases[] = {
        {"org.gnome.Terminal", "org.gnome.Terminal"},
        {"Code", "code"},
        {"KeePassXC", "org.keepassxc.KeePassXC"},
        {"keepassxc", "org.keepassxc.KeePassXC"},
        {"XTerm", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto entry = ApplicationEntries::forApplication(c.id, {apps});
        EXPECT_EQ(entry ? entry->id : QString(), c.entry) << c.id;
    }
    EXPECT_EQ(ApplicationEntries::forApplication("KeePassXC", {apps})->icon, "keepassxc");

    // An entry installed later is found once its folder has changed.
    write("debian-xterm.desktop", "[Desktop Entry]\nName=XTerm\nIcon=mini.xterm\nStartupWMClass=XTerm\n");
    const timespec times[2] = {{0, UTIME_NOW}, {12345, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(apps).constData(), times, 0), 0);
    EXPECT_EQ(ApplicationEntries::forApplication("XTerm", {apps})->id, "debian-xterm");
}

TEST(SimWorkspace, ListsEveryApplicationWithItsKind)
{
    SimDesktop sim;
    sim.addOwnApp();
    sim.addApp("Notes", "com.apple.Notes");
    sim.addApp("Helper", "com.example.helper").setRegular(false);
    const QList<RunningApplication> running = sim.workspace().runningApplications();
    ASSERT_EQ(running.size(), 3);
    EXPECT_EQ(running[0].pid, sim.ownPid());
    EXPECT_EQ(running[1].localizedName, "Notes");
    EXPECT_TRUE(running[1].regular);
    EXPECT_FALSE(running[2].regular);
}

} // namespace
} // namespace moxly
