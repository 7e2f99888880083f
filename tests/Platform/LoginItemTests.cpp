#include "Platform/LoginItem.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TempHome.h"

#include <QFile>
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
