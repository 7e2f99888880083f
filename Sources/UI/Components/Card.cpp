#include "UI/Components/Card.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Overhang.h"
#include "UI/Design/Shapes.h"

#include <QPainter>

namespace moxly {

Card::Look Card::look(ColorScheme scheme)
{
    if (scheme == ColorScheme::dark)
        return {Theme::white(1, 0.07), Theme::white(1, 0.10), {Theme::white(0, 0.25), 12, {0, 5}}};
    return {Theme::white(1, 0.92), Theme::opacity(Theme::biscuit(), 0.55), {Theme::opacity(Theme::bark(), 0.08), 12, {0, 5}}};
}

Card::Card(qreal padding, QWidget* parent) : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    const int p = qRound(padding);
    column_->setContentsMargins(p, p, p, p);
    column_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* overhang = new Overhang(this, Shadow::bleed(look(ColorScheme::light).shadow));
    overhang->setBehind([this](QPainter& p) {
        Shadow::paintRoundedRect(p, QRectF(rect()), radius, look(Appearance::current()).shadow);
    });
}

void Card::paintEvent(QPaintEvent*)
{
    const Look l = look(Appearance::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Shapes::fillRoundedRect(p, r, radius, l.fill);
    Shapes::strokeRoundedRectInside(p, r, radius, l.border, borderWidth);
}

} // namespace moxly
