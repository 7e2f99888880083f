#pragma once
// The box a text field of the onboarding sits in: a rounded rectangle (radius 12) in the text
// background colour with a line inside its edge, the field inset by `inset` on every side, at a
// fixed height.
//
//     auto* frame = new FieldFrame(editor, 10, 150);                 // faint edge
//     frame->setStroke(Shapes::brandGradient(...), 1.5);              // or a brush of one's own
#include <QBrush>
#include <QWidget>
#include <functional>

namespace moxly {

class FieldFrame : public QWidget {
    Q_OBJECT
public:
    // The edge's brush for the frame's rectangle.
    using Stroke = std::function<QBrush(const QRectF&)>;

    FieldFrame(QWidget* field, int inset, int height, QWidget* parent = nullptr);

    // Default: the label colour at 0.12, one point wide.
    void setStroke(Stroke stroke, qreal width);

    QWidget* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* field_;
    Stroke stroke_;
    qreal width_ = 1;
};

} // namespace moxly
