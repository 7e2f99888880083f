#include "UI/Settings/AppIconView.h"

#include "Platform/ApplicationEntries.h"
#include "UI/Components/IconTile.h"
#include "UI/Design/Appearance.h"
#include "UI/Design/Theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QPainter>

namespace moxly {

namespace {

// The theme's icon of that name; null when the theme has none.
QIcon themed(const QString& name)
{
    if (name.isEmpty())
        return {};
    return QIcon::fromTheme(name);
}

} // namespace

QIcon AppIconView::iconFor(const QString& applicationID)
{
    if (const auto entry = ApplicationEntries::forApplication(applicationID); entry && !entry->icon.isEmpty()) {
        if (QFileInfo(entry->icon).isAbsolute()) {
            if (QFileInfo(entry->icon).isFile())
                return QIcon(entry->icon);
        } else if (QIcon icon = themed(entry->icon); !icon.isNull()) {
            return icon;
        }
    }
    return themed(QStringLiteral("application-x-executable"));
}

AppIconView::AppIconView(const QString& applicationID, int side, QWidget* parent)
    : QWidget(parent), id_(applicationID), side_(side)
{
    setFixedSize(side, side);
    generic_ = new IconTile(QStringLiteral("app.generic"), Theme::white(0.55), side, this);
    connect(&Appearance::shared(), &Appearance::changed, this, &AppIconView::refresh);
    refresh();
}

bool AppIconView::isGeneric() const { return icon_.isNull(); }

void AppIconView::refresh()
{
    icon_ = iconFor(id_);
    generic_->setVisible(icon_.isNull());
    update();
}

QSize AppIconView::sizeHint() const { return {side_, side_}; }

void AppIconView::paintEvent(QPaintEvent*)
{
    if (icon_.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    icon_.paint(&p, rect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

void AppIconView::changeEvent(QEvent* event)
{
    // The desktop's icon theme may have changed with its theme.
    if (event->type() == QEvent::ThemeChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace moxly
