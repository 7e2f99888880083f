#pragma once
// Shapes of the design system as pure functions: rounded rectangles with continuous corners (the
// curve leaves the straight edge gently instead of as a circular arc), capsules, strokes drawn
// inside a shape's edge, and the two gradients the brand uses.
#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace moxly::Shapes {

// A rounded rectangle with continuous corners of the given radius. A radius of half the shorter
// side or more gives a capsule.
QPainterPath roundedRect(const QRectF& rect, qreal radius);
// A rectangle with fully round ends along its longer side.
QPainterPath capsule(const QRectF& rect);

// Fills the shape.
void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);
void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush);
// Strokes the shape's outline with a line of width lying wholly inside rect (the shape's radius
// shrinks by half the width so the line follows the edge).
void strokeRoundedRectInside(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush, qreal width);
void strokeCapsuleInside(QPainter& painter, const QRectF& rect, const QBrush& brush, qreal width);

// From top to bottom of rect.
QLinearGradient verticalGradient(const QRectF& rect, const QColor& top, const QColor& bottom);
// From the top-leading to the bottom-trailing corner of rect.
QLinearGradient diagonalGradient(const QRectF& rect, const QColor& from, const QColor& to);
// The brand gradient: indigo to violet, diagonal.
QLinearGradient brandGradient(const QRectF& rect);

// A window's plain close button, as mock windows draw it: a cross of two round-capped lines of
// width 1.5, size across, centred on centre.
void closeCross(QPainter& painter, const QPointF& centre, qreal size, const QColor& ink);

} // namespace moxly::Shapes
