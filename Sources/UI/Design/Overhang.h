#pragma once
// Lets a widget draw beyond its own rectangle (shadows, glows, a hop above its frame) without
// taking more room in its layout. The drawing happens in the parent's paint pass, right after the
// parent has painted itself and before its children, in the widget's own coordinates, clipped to
// the parent. Widgets carrying one may be nested freely (unlike graphics effects).
//
//     auto* o = new Overhang(card, Shadow::bleed(style));
//     o->setBehind([card, style](QPainter& p) { Shadow::paintRoundedRect(p, card->rect(), 22, style); });
//
// The overhang follows the widget to new parents, repaints its area when the widget moves,
// resizes, shows or hides; call update() when what it draws changes.
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

class QPainter;
class QWidget;

namespace moxly {

class Overhang : public QObject {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&)>;

    // A child of widget.
    Overhang(QWidget* widget, QMarginsF bleed);
    ~Overhang() override;

    void setBleed(QMarginsF bleed);
    QMarginsF bleed() const { return bleed_; }
    void setBehind(Painter painter);

    // Repaints the widget with its bleed.
    void update();
    // The area drawn, in the parent's coordinates.
    QRect area() const;

    QWidget* widget() const { return widget_; }
    // Called by the parent's paint pass.
    void paint(QPainter& painter) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach();

    QWidget* widget_;
    QMarginsF bleed_;
    Painter behind_;
    QPointer<QWidget> parent_;
    QRect lastArea_;
};

} // namespace moxly
