#include "UI/Components/RowDivider.h"

#include "UI/Design/Theme.h"

#include <QPainter>

namespace moxly {

RowDivider::RowDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect line = rtl ? QRect(0, 0, width() - inset, 1) : QRect(inset, 0, width() - inset, 1);
    p.fillRect(line, Theme::opacity(Theme::separator(), 0.5));
}

} // namespace moxly
