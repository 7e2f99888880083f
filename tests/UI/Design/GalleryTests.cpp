#include "UI/Gallery/Gallery.h"
#include "UI/Gallery/GalleryServices.h"
#include "UI/Support/UiProbe.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

namespace moxly {
namespace {

TEST(Gallery, EveryEntryDrawsLightAndDark)
{
    ASSERT_FALSE(Gallery::shared().entries().empty());
    for (const auto& entry : Gallery::shared().entries()) {
        SCOPED_TRACE(entry.name.toStdString());
        EXPECT_EQ(Gallery::shared().find(entry.name), &entry);
        QImage pictures[2];
        int i = 0;
        for (auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            GalleryServices fake;
            pictures[i] = Gallery::snapshot(entry.make(fake.services), entry.size, scheme);
            if (entry.size.width() > 0) {
                EXPECT_EQ(pictures[i].width(), entry.size.width());
            }
            if (entry.size.height() > 0) {
                EXPECT_EQ(pictures[i].height(), entry.size.height());
            }
            EXPECT_GT(test::colourCount(pictures[i]), 16); // a picture, not a blank
            ++i;
        }
        EXPECT_NE(pictures[0], pictures[1]);
    }
}

// A pane's picture holds the whole pane: its scroll area has nothing left to scroll, and no
// more than a few points of empty page lie below the content.
TEST(Gallery, PanePicturesShowTheWholePane)
{
    test::UiScope ui;
    int panes = 0;
    for (const auto& entry : Gallery::shared().entries()) {
        if (!entry.name.startsWith(QStringLiteral("Settings/Pane-")))
            continue;
        SCOPED_TRACE(entry.name.toStdString());
        ++panes;
        GalleryServices fake;
        std::unique_ptr<QWidget> view(entry.make(fake.services));
        const QImage picture = Gallery::grabShown(*view, entry.size);
        auto* area = view->findChild<QScrollArea*>();
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
        EXPECT_EQ(picture.height(), view->height());
        // The page's own bottom padding (32) is all that is left under the last card.
        QWidget* page = area->widget();
        int bottom = 0;
        for (QWidget* child : page->findChildren<QWidget*>()) {
            if (child->isVisible() && child->parentWidget() && child->parentWidget()->parentWidget() == page)
                bottom = std::max(bottom, child->mapTo(page, QPoint(0, child->height())).y());
        }
        EXPECT_LE(area->viewport()->height() - bottom, 40);
    }
    EXPECT_GT(panes, 0);
}

} // namespace
} // namespace moxly
