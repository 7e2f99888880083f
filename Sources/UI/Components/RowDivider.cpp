#include "UI/Components/RowDivider.h"

#include "UI/Design/Theme.h"

#include <QPainter>

namespace moxly {

RowDivider::RowDivider(int inset, QWidget* parent) : QWidget(parent), inset_(inset)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RowDivider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect line = rtl ? QRect(0, 0, width() - inset_, 1) : QRect(inset_, 0, width() - inset_, 1);
    p.fillRect(line, Theme::opacity(Theme::separator(), 0.5));
}

} // namespace moxly
