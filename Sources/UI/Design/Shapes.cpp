#include "UI/Design/Shapes.h"

#include "UI/Design/Theme.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace moxly::Shapes {

namespace {
// A continuous corner starts 1.28 × radius from the corner; one cubic per corner whose middle
// point lies where a circular arc's would, so the corner looks as round as the radius says but
// its curvature grows from the straight edge.
constexpr qreal extentFactor = 1.28;
constexpr qreal arcMiddle = 1.0 - M_SQRT1_2; // a quarter circle's middle, as a fraction of r

struct Corner {
    qreal extent; // distance from the corner where the curve meets the edge
    qreal handle; // distance of the control points from the corner
};

Corner cornerFor(qreal radius, qreal halfShort)
{
    const qreal extent = std::min(radius * extentFactor, halfShort);
    // Middle point (extent + 3 handle) / 8 from the corner equals the arc's r × arcMiddle.
    const qreal handle = std::clamp((8 * radius * arcMiddle - extent) / 3, 0.0, extent);
    return {extent, handle};
}
} // namespace

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const qreal r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    const qreal halfShort = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0 || halfShort <= 0) {
        path.addRect(rect);
        return path;
    }
    if (radius >= halfShort)
        return capsule(rect);
    const Corner c = cornerFor(radius, halfShort);
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    path.moveTo(l + c.extent, t);
    path.lineTo(r - c.extent, t);
    path.cubicTo(r - c.handle, t, r, t + c.handle, r, t + c.extent);
    path.lineTo(r, b - c.extent);
    path.cubicTo(r, b - c.handle, r - c.handle, b, r - c.extent, b);
    path.lineTo(l + c.extent, b);
    path.cubicTo(l + c.handle, b, l, b - c.handle, l, b - c.extent);
    path.lineTo(l, t + c.extent);
    path.cubicTo(l, t + c.handle, l + c.handle, t, l + c.extent, t);
    path.closeSubpath();
    return path;
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush)
{
    painter.fillPath(roundedRect(rect, radius), brush);
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush) { painter.fillPath(capsule(rect), brush); }

void strokeRoundedRectInside(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush, qreal width)
{
    const qreal h = width / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width));
    painter.drawPath(roundedRect(rect.adjusted(h, h, -h, -h), std::max<qreal>(0, radius - h)));
    painter.restore();
}

void strokeCapsuleInside(QPainter& painter, const QRectF& rect, const QBrush& brush, qreal width)
{
    const qreal h = width / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width));
    painter.drawPath(capsule(rect.adjusted(h, h, -h, -h)));
    painter.restore();
}

QLinearGradient verticalGradient(const QRectF& rect, const QColor& top, const QColor& bottom)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient diagonalGradient(const QRectF& rect, const QColor& from, const QColor& to)
{
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

QLinearGradient brandGradient(const QRectF& rect) { return diagonalGradient(rect, Theme::indigo(), Theme::violet()); }

void closeCross(QPainter& painter, const QPointF& centre, qreal size, const QColor& ink)
{
    const qreal arm = size / 2;
    painter.save();
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    painter.restore();
}

} // namespace moxly::Shapes
