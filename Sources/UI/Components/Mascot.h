#pragma once
// The mascot: the "Mascot" picture (the application icon when there is none) in a size × size
// frame with a soft bark shadow. With wag on it rocks between −2.5° and +2.5° about its bottom
// centre (1.3 s ease-in-out, back and forth) while it is shown; a click makes it hop 0.12 × size
// up on a spring and come down again 0.22 s later, wagging or not. It draws beyond its frame
// (hop, shadow) without taking more room.
//
//     header->addWidget(new Mascot(services, 72, true));
#include "Support/Scheduler.h"

#include <QImage>
#include <QWidget>

namespace moxly {

class Animator;
class Overhang;
struct UiServices;

class Mascot : public QWidget {
    Q_OBJECT
public:
    Mascot(const UiServices& services, qreal size, bool wag, QWidget* parent = nullptr);

    qreal mascotSize() const { return size_; }
    bool wags() const { return wag_; }
    // Whether the application icon stands in for a missing "Mascot" picture.
    bool showsAppIcon() const { return appIcon_; }
    // The present rotation in degrees (positive is clockwise) and lift in points (up).
    qreal rotation() const;
    qreal lift() const;

    // Makes it hop (what a click does).
    void hop();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override {}

private:
    void paintMascot(QPainter& painter);
    const QImage& picture();

    const UiServices& services_;
    qreal size_;
    bool wag_;
    bool appIcon_ = false;
    QImage picture_;
    quint64 pictureKey_ = 0;
    Overhang* overhang_;
    Animator* sway_;
    Animator* hop_;
    TaskHandle comeDown_;
    bool pressed_ = false;
};

} // namespace moxly
