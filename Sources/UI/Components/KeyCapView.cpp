#include "UI/Components/KeyCapView.h"

#include "UI/Design/KeyLegend.h"
#include "UI/Design/Overhang.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

namespace {
constexpr qreal radius = 6;
constexpr qreal edgeRoom = 2; // the one-point edge and a point of air
QFont capFont() { return Typography::rounded(11.5, QFont::DemiBold); }
const ShadowStyle capShadow{Theme::white(0, 0.08), 0, {0, 1}};
} // namespace

KeyCapView::KeyCapView(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* overhang = new Overhang(this, Shadow::bleed(capShadow));
    overhang->setBehind([this](QPainter& p) { Shadow::paintRoundedRect(p, QRectF(rect()), radius, capShadow); });
}

void KeyCapView::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QSize KeyCapView::sizeHint() const
{
    const QSizeF legend = KeyLegend::size(text_, capFont());
    return QSize(std::max(26, qCeil(legend.width() + 16)), std::max(22, qCeil(legend.height())));
}

void KeyCapView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const QColor ink = Theme::primary();
    Shapes::fillRoundedRect(p, r, radius, Theme::opacity(ink, 0.07));
    Shapes::strokeRoundedRectInside(p, r, radius, Theme::opacity(ink, 0.14), 1);
    // Inside the edge with a point to spare: a tall mark placed high or low stops short of it.
    KeyLegend::paint(p, r.adjusted(0, edgeRoom, 0, -edgeRoom), text_, capFont(), Theme::opacity(ink, 0.8));
}

} // namespace moxly
