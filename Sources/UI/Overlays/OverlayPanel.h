#pragma once
// The one window kind of the overlays: a frameless window above other windows that never takes
// the keyboard focus or activates, lets clicks fall through, is translucent and has no taskbar entry.
// Each overlay makes one and reuses it: only its content, frame and opacity change.
//
// Frames are given in design coordinates (origin at the lower left of the primary screen, y up);
// toQt() is the one place they turn into Qt's. A panel with a shadow grows by the shadow's reach
// around its content and paints the shadow behind it.
#include "UI/Design/Shadow.h"

#include <QRect>
#include <QRectF>
#include <QWidget>
#include <optional>

namespace moxly {

class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    OverlayPanel();

    // Makes the widget the content (the panel owns it); the previous content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // A shadow behind the content's shape: a rounded rectangle (content coordinates) of the radius.
    void setShadow(std::optional<ShadowStyle> style, const QRectF& shape, qreal radius);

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
};

} // namespace moxly
