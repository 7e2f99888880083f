#include "Platform/LoginItem.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace moxly;

TEST(LoginItem, WritesAndRemovesTheAutostartEntry)
{
    test::TempHome home;
    LoginItem item(QString(), QStringLiteral("/opt/Moxly App/moxly"));
    EXPECT_EQ(item.entryPath(), home.path() + QStringLiteral("/.config/autostart/moxly.desktop"));
    EXPECT_FALSE(item.isEnabled());
    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(item.isEnabled());
    QFile f(item.entryPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/Moxly App/moxly\"\n"));
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(item.setEnabled(false)); // already off
}

TEST(LoginItem, ReadsSwitchedOffEntriesAndQuotesPrograms)
{
    test::TempDir dir;
    LoginItem item(dir.path());
    for (const char* body : {"[Desktop Entry]\nHidden=true\n", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"}) {
        QFile f(item.entryPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
        f.close();
        EXPECT_FALSE(item.isEnabled()) << body;
    }
    EXPECT_EQ(LoginItem::execLine(QStringLiteral("/a/b")), QStringLiteral("\"/a/b\""));
    EXPECT_EQ(LoginItem::execLine(QStringLiteral("/a\"$`\\%/b")), QStringLiteral("\"/a\\\\\"\\\\$\\\\`\\\\\\\\%%/b\""));
}

TEST(LoginItem, AnEntryLinkedIntoDotfilesStaysALink)
{
    test::TempDir dir;
    const QString autostart = dir.file(QStringLiteral("autostart"));
    ASSERT_TRUE(QDir().mkpath(autostart));
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("dotfiles"))));
    LoginItem item(autostart, QStringLiteral("/opt/moxly"));
    ASSERT_EQ(::symlink("../dotfiles/moxly.desktop", QFile::encodeName(item.entryPath()).constData()), 0);
    QString error;
    ASSERT_TRUE(item.setEnabled(true, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(item.entryPath()).isSymLink());
    EXPECT_TRUE(item.isEnabled());
    QFile f(dir.file(QStringLiteral("dotfiles/moxly.desktop")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Exec=\"/opt/moxly\"\n"));
}
