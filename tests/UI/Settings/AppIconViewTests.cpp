// The application icons of the rule rows: the icon the desktop entry names, through the icon
// theme or as a file; the generic tile only when nothing is found; looked up again when the
// appearance changes, so a theme that follows it is followed live.
#include "UI/Design/Appearance.h"
#include "UI/Settings/AppIconView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace moxly {
namespace {

// A data folder of our own (desktop entries under applications/, icon themes under icons/) in
// place of the user's and the system's, with an icon theme chosen by the test.
class IconWorld {
public:
    IconWorld()
        : savedHome_(qgetenv("XDG_DATA_HOME")), savedDirs_(qgetenv("XDG_DATA_DIRS")),
          savedSearch_(QIcon::themeSearchPaths()), savedTheme_(QIcon::themeName()),
          savedFallback_(QIcon::fallbackThemeName()), savedOverride_(Appearance::shared().override())
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir_.filePath("no-system-data")));
        QIcon::setThemeSearchPaths({dir_.filePath("icons")});
        QIcon::setFallbackThemeName(QStringLiteral("moxly-no-theme"));
        QIcon::setThemeName(QStringLiteral("moxly-no-theme"));
    }
    ~IconWorld()
    {
        Appearance::shared().setOverride(savedOverride_);
        QIcon::setThemeSearchPaths(savedSearch_);
        QIcon::setFallbackThemeName(savedFallback_);
        QIcon::setThemeName(savedTheme_);
        qputenv("XDG_DATA_HOME", savedHome_);
        qputenv("XDG_DATA_DIRS", savedDirs_);
    }

    QString entry(const QString& id, const QString& icon, const QString& windowClass = {}) const
    {
        QByteArray text = "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nIcon=" + icon.toUtf8() + "\n";
        if (!windowClass.isEmpty())
            text += "StartupWMClass=" + windowClass.toUtf8() + "\n";
        return write("applications/" + id + ".desktop", text);
    }
    // A square of one colour, as a file.
    QString picture(const QString& relative, QColor colour) const
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(colour);
        QDir().mkpath(QFileInfo(dir_.filePath(relative)).path());
        EXPECT_TRUE(image.save(dir_.filePath(relative)));
        return dir_.filePath(relative);
    }
    // An icon theme with one application icon of one colour.
    void theme(const QString& name, const QString& icon, QColor colour) const
    {
        write("icons/" + name + "/index.theme",
              "[Icon Theme]\nName=" + name.toUtf8() + "\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        picture("icons/" + name + "/48x48/apps/" + icon + ".png", colour);
    }

private:
    QString write(const QString& relative, const QByteArray& text) const
    {
        QDir().mkpath(QFileInfo(dir_.filePath(relative)).path());
        QFile file(dir_.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return file.fileName();
    }

    QTemporaryDir dir_;
    QByteArray savedHome_, savedDirs_;
    QStringList savedSearch_;
    QString savedTheme_, savedFallback_;
    std::optional<ColorScheme> savedOverride_;
};

QColor centre(AppIconView& view)
{
    return view.grab().toImage().pixelColor(view.width() / 2, view.height() / 2);
}

TEST(AppIconView, TheEntrysIconElseTheThemesGenericIconElseTheDrawnTile)
{
    IconWorld world;
    world.entry("org.example.Pad", world.picture("pad.png", Qt::red));
    world.entry("code", world.picture("code.png", Qt::green));
    world.entry("org.keepassxc.KeePassXC", world.picture("keys.png", Qt::blue), "keepassxc");
    world.entry("org.example.Missing", world.picture("missing.png", Qt::red) + "-gone");
    struct Case {
        const char* id;
        std::optional<QColor> colour;  // none: the generic tile
    };
    const Case cases[] = {
        {"org.example.Pad", QColor(Qt::red)},
        {"Code", QColor(Qt::green)},                    // a window class, its entry in lower case
        {"KeePassXC", QColor(Qt::blue)},                // the entry that names this window class
        {"org.example.Missing", std::nullopt},           // the entry's icon file is not there
        {"org.example.Unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        AppIconView view(c.id, 30);
        EXPECT_EQ(view.size(), QSize(30, 30));
        EXPECT_EQ(view.isGeneric(), !c.colour) << c.id;
        if (c.colour) {
            EXPECT_EQ(centre(view), *c.colour) << c.id;
        }
    }

    // With a theme that has the generic application icon, that stands in for a missing one.
    world.theme("plain", "application-x-executable", Qt::gray);
    QIcon::setThemeName("plain");
    AppIconView unknown("org.example.Unknown", 30);
    EXPECT_FALSE(unknown.isGeneric());
    EXPECT_EQ(centre(unknown), QColor(Qt::gray));
}

TEST(AppIconView, ThemeIconsFollowTheAppearanceLive)
{
    IconWorld world;
    world.theme("daylight", "org.example.Tool", Qt::yellow);
    world.theme("night", "org.example.Tool", Qt::darkBlue);
    world.entry("org.example.Tool", "org.example.Tool");
    QIcon::setThemeName("daylight");
    Appearance::shared().setOverride(ColorScheme::light);
    AppIconView view("org.example.Tool", 30);
    EXPECT_EQ(centre(view), QColor(Qt::yellow));

    // The desktop's theme turns dark with its appearance: the shown view follows at once.
    QIcon::setThemeName("night");
    Appearance::shared().setOverride(ColorScheme::dark);
    EXPECT_EQ(centre(view), QColor(Qt::darkBlue));
}

} // namespace
} // namespace moxly
