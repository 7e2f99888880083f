#pragma once
// The one window kind of the overlays: a frameless window above other windows that never takes
// the keyboard focus or activates, lets clicks fall through, is translucent and has no taskbar entry.
// Each overlay makes one and reuses it: only its content, frame and opacity change.
//
// Where the desktop does not blend translucent windows (an X11 screen without a compositing
// manager shows their transparent pixels black), the panel is cut to the pixels its content paints
// (those at least half as opaque as its most opaque one) and paints them over the commonest colour
// of the screen in its backdrop area (the owner's choice: for the ghost text, the field's own
// background), else beneath the panel, taken each time it is placed.
//
// Frames are given in design coordinates (origin at the lower left of the primary screen, y up);
// toQt() is the one place they turn into Qt's. A panel with a shadow grows by the shadow's reach
// around its content and paints the shadow behind it.
#include "UI/Design/Shadow.h"

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace moxly {

class Screens;

class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    // `screens` tells whether the desktop blends translucent windows (none: it does).
    explicit OverlayPanel(const Screens* screens = nullptr);

    // Makes the widget the content (the panel owns it); the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // A shadow behind the content's shape: a rounded rectangle (content coordinates) of the radius.
    void setShadow(std::optional<ShadowStyle> style, const QRectF& shape, qreal radius);

    // Where the colour behind a cut panel is read (design coordinates); nothing: beneath the
    // panel. Takes effect at the next placing.
    void setBackdropArea(const std::optional<QRectF>& designArea) { backdropArea_ = designArea; }
    // The colour most pixels of the picture have (white for an empty one).
    static QColor commonestColour(const QImage& picture);

    // Places the content at a design-coordinate frame (the window grows by the shadow's bleed).
    void setFrame(const QRectF& designFrame);
    QRectF frame() const { return frame_; }

    // Shows the panel in front without activating anything.
    void orderFront();
    void orderOut();
    bool isOrderedIn() const { return isVisible(); }

    void setAlpha(double alpha) { setWindowOpacity(alpha); }
    double alpha() const { return windowOpacity(); }

    // A design rectangle in Qt's coordinates, given the primary screen's Qt geometry: the inverse
    // of the conversion the screen list makes. The origin is rounded, the size rounded up.
    static QRect toQt(const QRectF& designFrame, const QRect& primaryGeometry);
    // The primary screen's Qt geometry (empty without a screen).
    static QRect primaryGeometry();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_ = nullptr;
    std::optional<ShadowStyle> shadow_;
    QRectF shape_;
    qreal radius_ = 0;
    QRectF frame_;
    const Screens* screens_;
    QColor backdrop_; // valid while the panel is cut to its content
    std::optional<QRectF> backdropArea_;

    void reshape();
    QColor colourBeneath() const;
};

} // namespace moxly
