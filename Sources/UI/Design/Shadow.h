#pragma once
// Soft shadows: a shape blurred with a Gaussian of sigma = blur / 2 (the blur radius of the design),
// drawn in a colour at an offset. The blurred pictures are cached by shape size, corner radius,
// blur and colour, so repainting a card costs one image draw.
//
//     Shadow::paintRoundedRect(painter, cardRect, 22, {Theme::opacity(Theme::bark(), 0.08), 12, {0, 5}});
//
// To let a widget's shadow fall outside its own rectangle, give it an Overhang effect that calls
// these (see Overhang.h). Main thread only.
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace moxly {

struct ShadowStyle {
    QColor color;
    qreal blur = 0;        // design blur radius; 0 is a hard edge
    QPointF offset;        // positive y is down
};

class Shadow {
public:
    // How far a shadow of this blur reaches beyond its shape.
    static qreal reach(qreal blur);
    // The margins a widget needs around a shape for its shadow (reach plus the offset).
    static QMarginsF bleed(const ShadowStyle& style);

    // Draws the shadow of a continuous rounded rectangle (capsule when radius ≥ half the shorter
    // side). knockout: leave the shape itself clear, for shapes whose fill is translucent.
    static void paintRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const ShadowStyle& style,
                                 bool knockout = true);
    // Draws the shadow of an image's opaque parts (the image drawn at rect). key identifies the
    // image for the cache (0: not cached).
    static void paintImage(QPainter& painter, const QImage& image, const QRectF& rect, const ShadowStyle& style,
                           quint64 key);

    // The blurred shape alone: the colour's picture of the rounded rectangle with reach() margins
    // on every side (cached). knockout: the shape itself, moved back by the offset, is cleared.
    static QImage roundedRectImage(QSizeF size, qreal radius, qreal blur, const QColor& color, bool knockout = false,
                                   QPointF offset = {});
    // Gaussian-blurs an image's alpha in place (three box passes).
    static void blurAlpha(QImage& alpha8, qreal sigma);

    static int cacheCount();
    static void clearCache();
};

} // namespace moxly
