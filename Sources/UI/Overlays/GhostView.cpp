#include "UI/Overlays/GhostView.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Overlays/TextMetrics.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace moxly {

GhostView::GhostView(const TextMetrics& metrics, QWidget* parent) : QWidget(parent), metrics_(metrics)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GhostView::setLayout(std::optional<GhostLayout> layout)
{
    layout_ = std::move(layout);
    update();
}

QFont GhostView::hintFont() const
{
    const double points = !layout_ || layout_->pill ? 9.0 : std::max(0.6 * metrics_.pointSize(layout_->font), 9.0);
    return metrics_.systemFont(points, QFont::Medium);
}

void GhostView::paintEvent(QPaintEvent*)
{
    if (!layout_)
        return;
    const GhostLayout& l = *layout_;
    const double h = height();
    // The layout is y up from the bottom edge; the widget is y down.
    auto flip = [h](const QRectF& r) { return QRectF(r.x(), h - r.y() - r.height(), r.width(), r.height()); };

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (l.pill) {
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const ColorScheme scheme = Appearance::current();
        p.setPen(QPen(Theme::separator(scheme), 1));
        p.setBrush(Theme::opacity(Theme::windowBackground(scheme), 0.97));
        p.drawRoundedRect(box, 8, 8);
    }

    p.setFont(l.font);
    p.setPen(l.color);
    for (const auto& line : l.lines)
        if (!line.text.isEmpty())
            p.drawText(QPointF(line.origin.x(), h - line.origin.y()), line.text);

    if (l.hint && l.hintRect.width() > 0) {
        const QRectF badge = flip(l.hintRect).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor c = Theme::opacity(l.color, 0.55);
        p.setPen(QPen(c, 0.8));
        p.setBrush(Theme::opacity(c, 0.18));
        const qreal radius = 0.28 * l.hintRect.height();
        p.drawRoundedRect(badge, radius, radius);
        QColor ink = l.color;
        ink.setAlphaF(std::min(1.0, ink.alphaF() * 1.1));
        p.setPen(ink);
        p.setFont(hintFont());
        p.drawText(flip(l.hintRect), Qt::AlignCenter, *l.hint);
    }
}

} // namespace moxly
