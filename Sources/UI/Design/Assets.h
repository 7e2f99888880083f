#pragma once
// The application's pictures by name ("Mascot", the application icon), drawn sharp at any size.
// A seam: tests use a set without "Mascot" to see the application icon stand in.
#include <QImage>
#include <QSize>
#include <QString>

namespace moxly {

class Assets {
public:
    virtual ~Assets() = default;
    // The named picture at the given pixel size (aspect kept, centred), or a null image when there
    // is no such picture.
    virtual QImage image(const QString& name, QSize pixels) const = 0;
    // The application icon at the given pixel size (never null).
    virtual QImage appIcon(QSize pixels) const = 0;
    // Changes whenever the set of pictures changes (a cache key for what is drawn from them).
    virtual quint64 generation() const { return 0; }

    static const QString mascot;   // "Mascot"
};

// The pictures built into the program (Qt resources under :/moxly/assets, SVG).
class BundleAssets : public Assets {
public:
    QImage image(const QString& name, QSize pixels) const override;
    QImage appIcon(QSize pixels) const override;
    static BundleAssets& shared();
    // Renders an SVG resource at the pixel size, aspect kept; null when it does not exist.
    static QImage renderSvg(const QString& path, QSize pixels);
};

} // namespace moxly
