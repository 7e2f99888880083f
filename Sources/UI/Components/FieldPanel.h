#pragma once
// The panel under a text editor of the windows: a rounded rectangle (radius 10, continuous
// corners) filled with the text background and edged inside with the label colour at 0.1, holding
// one widget at the given margins. The radius and the edge can be changed.
//
//     auto* panel = new FieldPanel(editor, 8);
//     panel->setMinimumHeight(120);
//     panel->setEdge([](const QRectF& r) { return QBrush(Shapes::brandGradient(r)); }, 1.5);
#include <QBrush>
#include <QWidget>
#include <functional>

namespace moxly {

class FieldPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal radius = 10;

    // The edge's brush for the panel's rectangle.
    using Edge = std::function<QBrush(const QRectF&)>;

    explicit FieldPanel(QWidget* content, int margin = 0, QWidget* parent = nullptr);

    void setRadius(qreal radius);
    void setEdge(Edge edge, qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal radius_ = radius;
    Edge edge_;
    qreal edgeWidth_ = 1;
};

} // namespace moxly
