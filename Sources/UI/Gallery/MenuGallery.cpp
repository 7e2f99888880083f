// The status menu's gallery entry: its header in a working state and in a switched-off one, on
// the background menus are drawn on.
#include "UI/Design/Theme.h"
#include "UI/Gallery/Gallery.h"
#include "UI/Menu/MenuHeaderView.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace moxly {

namespace {

class MenuBackdrop : public QWidget {
public:
    MenuBackdrop()
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(8);
        column->addWidget(MenuHeaderView::make(QStringLiteral("Active in Text Editor"), 1234, 5123 / 200.0));
        column->addWidget(MenuHeaderView::make(QStringLiteral("Off everywhere"), 0, 0));
        column->addWidget(MenuHeaderView::make(QStringLiteral("Needs Accessibility access and a very long state text"), 1, 0.45));
        column->addStretch();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Theme::windowBackground());
    }
};

} // namespace

void registerMenuGallery(Gallery& gallery)
{
    gallery.add(QStringLiteral("Menu/Header"), {MenuHeaderView::width, 180}, [](const UiServices&) { return new MenuBackdrop; });
}

} // namespace moxly
