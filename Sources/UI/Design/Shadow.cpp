#include "UI/Design/Shadow.h"

#include "UI/Design/Shapes.h"

#include <QCache>
#include <QMarginsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace moxly {

namespace {

struct Key {
    quint64 source;
    int w, h;
    qint64 radius100, blur100;
    QRgb color;
    qint64 knockX100 = 0, knockY100 = 0; // the cleared shape's offset (knockout pictures only)
    bool knockout = false;
    bool operator==(const Key& o) const
    {
        return source == o.source && w == o.w && h == o.h && radius100 == o.radius100 && blur100 == o.blur100 &&
               color == o.color && knockout == o.knockout && knockX100 == o.knockX100 && knockY100 == o.knockY100;
    }
};

size_t qHash(const Key& k, size_t seed = 0)
{
    return qHashMulti(seed, k.source, k.w, k.h, k.radius100, k.blur100, k.color, k.knockout, k.knockX100, k.knockY100);
}

QCache<Key, QImage>& cache()
{
    static QCache<Key, QImage> c(64 * 1024 * 1024); // cost: bytes
    return c;
}

qint64 centi(qreal v) { return qRound64(v * 100); }

// One horizontal box-blur pass of radius r over the rows of an 8-bit image (transpose for columns).
void boxPass(std::vector<float>& data, int w, int h, int r, bool horizontal)
{
    if (r <= 0)
        return;
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int stride = horizontal ? 1 : w;
    const int lineStep = horizontal ? w : 1;
    std::vector<float> line(len);
    const float scale = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        float* base = data.data() + size_t(l) * lineStep;
        for (int i = 0; i < len; ++i)
            line[i] = base[size_t(i) * stride];
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < len) ? line[i] : 0.0f;
        for (int i = 0; i < len; ++i) {
            base[size_t(i) * stride] = sum * scale;
            const int add = i + r + 1, drop = i - r;
            sum += (add < len ? line[add] : 0.0f) - (drop >= 0 ? line[drop] : 0.0f);
        }
    }
}

QImage colourise(const QImage& alpha, const QColor& color)
{
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(0, 0, alpha);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

} // namespace

qreal Shadow::reach(qreal blur) { return blur <= 0 ? 0 : std::ceil(blur * 1.5); }

QMarginsF Shadow::bleed(const ShadowStyle& s)
{
    const qreal r = reach(s.blur);
    return {r + std::max<qreal>(0, -s.offset.x()), r + std::max<qreal>(0, -s.offset.y()),
            r + std::max<qreal>(0, s.offset.x()), r + std::max<qreal>(0, s.offset.y())};
}

void Shadow::blurAlpha(QImage& img, qreal sigma)
{
    if (sigma <= 0 || img.isNull())
        return;
    const int w = img.width(), h = img.height();
    std::vector<float> data(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = img.constScanLine(y);
        for (int x = 0; x < w; ++x)
            data[size_t(y) * w + x] = row[x];
    }
    // Three box blurs approximate a Gaussian: box widths from the standard deviation.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    for (int pass = 0; pass < 3; ++pass) {
        const int r = ((pass < m ? wl : wu) - 1) / 2;
        boxPass(data, w, h, r, true);
        boxPass(data, w, h, r, false);
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = uchar(std::clamp(std::lround(data[size_t(y) * w + x]), 0L, 255L));
    }
}

QImage Shadow::roundedRectImage(QSizeF size, qreal radius, qreal blur, const QColor& color, bool knockout,
                                QPointF offset)
{
    const int w = qCeil(size.width()), h = qCeil(size.height());
    const Key key{0, w, h, centi(radius), centi(blur), color.rgba(), knockout ? centi(offset.x()) : 0,
                  knockout ? centi(offset.y()) : 0, knockout};
    if (auto* hit = cache().object(key))
        return *hit;
    const int m = int(reach(blur));
    QImage alpha(w + 2 * m, h + 2 * m, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Shapes::roundedRect(QRectF(m, m, size.width(), size.height()), radius), Qt::black);
    }
    blurAlpha(alpha, blur / 2);
    auto* img = new QImage(colourise(alpha, color));
    if (knockout) {
        // Clear where the shape itself sits (the shadow is drawn moved by the offset).
        QPainter p(img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(Shapes::roundedRect(QRectF(QPointF(m, m) - offset, size), radius), Qt::black);
    }
    const QImage result = *img;
    cache().insert(key, img, int(img->sizeInBytes()));
    return result;
}

void Shadow::paintRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const ShadowStyle& style,
                              bool knockout)
{
    if (rect.isEmpty() || style.color.alpha() == 0)
        return;
    if (style.blur <= 0) {
        painter.save();
        if (knockout) {
            QPainterPath outside;
            outside.addRect(rect.adjusted(-2, -2, 2, 2).translated(style.offset));
            painter.setClipPath(outside.subtracted(Shapes::roundedRect(rect, radius)), Qt::IntersectClip);
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::roundedRect(rect.translated(style.offset), radius), style.color);
        painter.restore();
        return;
    }
    const QImage img = roundedRectImage(rect.size(), radius, style.blur, style.color, knockout, style.offset);
    const qreal m = reach(style.blur);
    painter.drawImage(rect.topLeft() + style.offset - QPointF(m, m), img);
}

void Shadow::paintImage(QPainter& painter, const QImage& image, const QRectF& rect, const ShadowStyle& style,
                        quint64 key)
{
    if (image.isNull() || rect.isEmpty() || style.color.alpha() == 0)
        return;
    const int w = qCeil(rect.width()), h = qCeil(rect.height());
    const Key cacheKey{key ? key : 1, w, h, 0, centi(style.blur), style.color.rgba()};
    QImage shadow;
    if (key != 0)
        if (auto* hit = cache().object(cacheKey))
            shadow = *hit;
    const int m = int(reach(style.blur));
    if (shadow.isNull()) {
        QImage alpha(w + 2 * m, h + 2 * m, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(m, m, rect.width(), rect.height()), image);
        }
        blurAlpha(alpha, style.blur / 2);
        shadow = colourise(alpha, style.color);
        if (key != 0)
            cache().insert(cacheKey, new QImage(shadow), int(shadow.sizeInBytes()));
    }
    painter.drawImage(rect.topLeft() + style.offset - QPointF(m, m), shadow);
}

int Shadow::cacheCount() { return cache().count(); }
void Shadow::clearCache() { cache().clear(); }

} // namespace moxly
