#include "UI/Design/SymbolIcon.h"

#include "UI/Design/DesignResources.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <memory>

namespace moxly {

namespace {
const QString folder = QStringLiteral(":/moxly/symbols/");

QSvgRenderer* renderer(const QString& name)
{
    ensureDesignResources();
    static QHash<QString, std::shared_ptr<QSvgRenderer>> loaded;
    static QSet<QString> reported;
    auto it = loaded.find(name);
    if (it != loaded.end())
        return it->get();
    auto r = std::make_shared<QSvgRenderer>(folder + name + QStringLiteral(".svg"));
    if (!r->isValid()) {
        if (!reported.contains(name)) {
            reported.insert(name);
            qWarning().noquote() << "No symbol named" << name;
        }
        r.reset();
    }
    loaded.insert(name, r);
    return r.get();
}

// The symbol's shape in black on clear, side × side device pixels.
QImage mask(QSvgRenderer* r, int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(0, 0, side, side));
    return img;
}
} // namespace

bool SymbolIcon::exists(const QString& name)
{
    ensureDesignResources();
    return QFile::exists(folder + name + QStringLiteral(".svg"));
}

QStringList SymbolIcon::names()
{
    ensureDesignResources();
    QStringList out;
    for (const QString& file : QDir(folder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        out << file.chopped(4);
    return out;
}

qreal SymbolIcon::boxSide(qreal pointSize) { return pointSize * 1.25; }

QImage SymbolIcon::image(const QString& name, int side, const QColor& color, qreal dpr)
{
    static QCache<QString, QImage> cache(400);
    const int px = qMax(1, qRound(side * dpr));
    const QString key = name + QLatin1Char('/') + QString::number(px) + QLatin1Char('/') + QString::number(color.rgba(), 16);
    if (auto* hit = cache.object(key))
        return *hit;
    QSvgRenderer* r = renderer(name);
    if (!r)
        return {};
    QImage img = mask(r, px);
    {
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), color);
    }
    img.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(img));
    return img;
}

void SymbolIcon::paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& brush)
{
    const qreal side = qMin(rect.width(), rect.height());
    if (side <= 0)
        return;
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    if (brush.style() == Qt::SolidPattern) {
        // Whole device pixels from the cache, drawn smoothly at the exact place.
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
        const QImage img = image(name, qCeil(side), brush.color(), dpr);
        if (img.isNull())
            return;
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(box, img);
        painter.restore();
        return;
    }
    // Gradients and other brushes: the shape filled with the brush in the painter's coordinates.
    QSvgRenderer* r = renderer(name);
    if (!r)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const int px = qMax(1, qCeil(side * dpr));
    QImage img = mask(r, px);
    {
        QPainter p(&img);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.scale(px / side, px / side);
        p.translate(-box.topLeft());
        p.fillRect(box, brush);
    }
    img.setDevicePixelRatio(dpr);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(box, img);
    painter.restore();
}

void SymbolIcon::paintAt(QPainter& painter, QPointF centre, qreal pointSize, const QString& name, const QBrush& brush)
{
    const qreal s = boxSide(pointSize);
    paint(painter, QRectF(centre.x() - s / 2, centre.y() - s / 2, s, s), name, brush);
}

QIcon SymbolIcon::icon(const QString& name, const QColor& color, qreal pointSize)
{
    QIcon icon;
    const int side = qCeil(boxSide(pointSize));
    for (qreal dpr : {1.0, 2.0})
        icon.addPixmap(QPixmap::fromImage(image(name, side, color, dpr)));
    return icon;
}

} // namespace moxly
