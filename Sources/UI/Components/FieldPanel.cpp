#include "UI/Components/FieldPanel.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace moxly {

FieldPanel::FieldPanel(QWidget* content, int margin, QWidget* parent) : QWidget(parent)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(margin, margin, margin, margin);
    box->addWidget(content);
}

void FieldPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Shapes::fillRoundedRect(p, r, radius, Theme::textBackground());
    Shapes::strokeRoundedRectInside(p, r, radius, Theme::opacity(Theme::primary(), 0.1), 1);
}

} // namespace moxly
