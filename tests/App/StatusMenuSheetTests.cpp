// The status menu as the gallery draws it, and the menu's symbols in the appearance of the moment
// it is filled.
#include "App/Gallery/StatusMenuSheet.h"
#include "App/StatusMenuModel.h"
#include "App/TrayStatusItem.h"
#include "UI/Design/Appearance.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Support/UiProbe.h"

#include <QMenu>
#include <QWidgetAction>
#include <gtest/gtest.h>

namespace moxly {
namespace {

// The lightness of the darkest and the lightest opaque pixel of an icon.
std::pair<int, int> inkRange(const QIcon& icon)
{
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    int darkest = 255, lightest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() < 200)
                continue;
            darkest = std::min(darkest, c.lightness());
            lightest = std::max(lightest, c.lightness());
        }
    }
    return {darkest, lightest};
}

TEST(StatusMenuSheet, ShowsEveryRowAndThePauseSubmenuBesideItsRow)
{
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::UiScope ui(scheme);
        StatusMenuSheet sheet(StatusMenuSheet::sampleInputs());
        const QImage picture = Gallery::grabShown(sheet, {0, 0});
        const QRect whole(QPoint(0, 0), picture.size());
        const QRect main = sheet.menuRect(), pause = sheet.pauseMenuRect();
        ASSERT_NE(sheet.pauseMenu(), nullptr);
        // Both menus lie wholly inside the picture, every row of the main menu inside it.
        EXPECT_TRUE(whole.contains(main));
        EXPECT_TRUE(whole.contains(pause));
        const QList<QAction*> rows = sheet.menu().actions();
        ASSERT_EQ(rows.size(), qsizetype(StatusMenuModel::build(StatusMenuSheet::sampleInputs(), {}).size()));
        for (QAction* row : rows)
            EXPECT_TRUE(QRect(QPoint(0, 0), main.size()).contains(sheet.menu().actionGeometry(row))) << row->text().toStdString();
        EXPECT_EQ(rows.constLast()->text(), QStringLiteral("Quit Moxly"));
        // The last row is drawn: text on it, not the bare menu.
        const QRect quit = sheet.menu().actionGeometry(rows.constLast()).translated(main.topLeft());
        const QColor menuGround = test::pixel(picture, quit.right() - 2, quit.bottom() - 1);
        EXPECT_FALSE(test::inkBounds(picture, menuGround, 40, quit).isEmpty());
        // The submenu opens to the right of the pause row, its first row level with it.
        QAction* pauseRow = nullptr;
        for (QAction* row : rows)
            if (row->menu())
                pauseRow = row;
        ASSERT_NE(pauseRow, nullptr);
        EXPECT_GT(pause.left(), main.center().x());
        const QRect pauseAt = sheet.menu().actionGeometry(pauseRow).translated(main.topLeft());
        const QRect firstAt = sheet.pauseMenu()->actionGeometry(sheet.pauseMenu()->actions().constFirst()).translated(pause.topLeft());
        EXPECT_EQ(firstAt.top(), pauseAt.top());
    }
}

TEST(TrayStatusItem, SymbolsTakeTheAppearanceTheMenuOpensIn)
{
    // The menu was made in one appearance and stayed hidden while the desktop changed to the
    // other; filled as it opens, its symbols are drawn in the new one.
    test::UiScope ui(ColorScheme::light);
    QMenu menu;
    const auto entries = StatusMenuModel::build(StatusMenuSheet::sampleInputs(), {});
    TrayStatusItem::fill(menu, entries);
    Appearance::shared().setOverride(ColorScheme::dark);
    TrayStatusItem::fill(menu, entries);
    int symbols = 0;
    for (QAction* action : menu.actions()) {
        if (action->icon().isNull() || qobject_cast<QWidgetAction*>(action))
            continue;
        ++symbols;
        EXPECT_GT(inkRange(action->icon()).first, 160) << action->text().toStdString();
    }
    EXPECT_GT(symbols, 0);
}

} // namespace
} // namespace moxly
