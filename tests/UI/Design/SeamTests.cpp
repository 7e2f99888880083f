#include "UI/Design/FileReveal.h"
#include "UI/Design/UrlOpener.h"
#include "UI/Gallery/FakeSeams.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace moxly {
namespace {

TEST(OpenURL, OnlyCompleteAddressesWithASchemeAreOpened)
{
    FakeUrlOpener opener;
    const char* const ignored[] = {"not a url", "", "relative/path", "www.example.org", "https://exa mple.org", "://x"};
    for (const char* address : ignored)
        openURL(opener, QString::fromUtf8(address));
    EXPECT_TRUE(opener.opened.isEmpty());
    const QString settings = QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    openURL(opener, QStringLiteral("https://example.org/help?a=1"));
    openURL(opener, settings);
    ASSERT_EQ(opener.opened.size(), 2);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.org/help?a=1")));
    EXPECT_EQ(opener.opened[1].toString(), settings);
}

TEST(FileReveal, TheFolderOfAFileOrTheFolderItself)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("model.safetensors"));
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(DesktopFileReveal::folderFor(file), QDir::cleanPath(dir.path()));
    EXPECT_EQ(DesktopFileReveal::folderFor(dir.path() + QStringLiteral("/")), QDir::cleanPath(dir.path()));
}

} // namespace
} // namespace moxly
