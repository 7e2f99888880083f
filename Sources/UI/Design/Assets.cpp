#include "UI/Design/Assets.h"

#include "UI/Design/DesignResources.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace moxly {

const QString Assets::mascot = QStringLiteral("Mascot");

QImage BundleAssets::renderSvg(const QString& path, QSize pixels)
{
    ensureDesignResources();
    if (!QFile::exists(path) || pixels.isEmpty())
        return {};
    QSvgRenderer svg(path);
    if (!svg.isValid())
        return {};
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSizeF box = svg.viewBoxF().size();
    if (box.isEmpty())
        box = pixels;
    const QSizeF fit = box.scaled(QSizeF(pixels), Qt::KeepAspectRatio);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF((pixels.width() - fit.width()) / 2, (pixels.height() - fit.height()) / 2, fit.width(),
                          fit.height()));
    return img;
}

QImage BundleAssets::image(const QString& name, QSize pixels) const
{
    return renderSvg(QStringLiteral(":/moxly/assets/%1.svg").arg(name), pixels);
}

QImage BundleAssets::appIcon(QSize pixels) const { return renderSvg(QStringLiteral(":/moxly/assets/AppIcon.svg"), pixels); }

BundleAssets& BundleAssets::shared()
{
    static BundleAssets assets;
    return assets;
}

} // namespace moxly
