#pragma once
// The switch of the windows: a 38 × 22 capsule track, indigo when on (or another tint), with a
// white knob that springs across; it can be drawn larger (the widget grows with it). Checkable; Space toggles it when focused; toggled(bool) reports user changes
// (set it with Refresh::setChecked to change it quietly).
#include <QAbstractButton>
#include <QColor>

namespace moxly {

class Animator;

class Toggle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal trackWidth = 38, trackHeight = 22;

    explicit Toggle(QWidget* parent = nullptr);

    // The track's colour when on (indigo unless set).
    void setTint(const QColor& tint);
    QColor tint() const { return tint_; }
    // Draws the switch this many times its size, about its centre.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The knob's place: 0 off … 1 on (follows the checked state, animated).
    double knob() const { return knob_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void follow();

    Animator* animator_;
    double knob_ = 0;
    QColor tint_;
    qreal scale_ = 1;
};

} // namespace moxly
