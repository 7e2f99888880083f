#pragma once
// The switch of the windows: a 38 × 22 capsule track, indigo when on, with a white knob that
// springs across. Checkable; Space toggles it when focused; toggled(bool) reports user changes
// (set it with Refresh::setChecked to change it quietly).
#include <QAbstractButton>

namespace moxly {

class Animator;

class Toggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit Toggle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {38, 22}; }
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
};

} // namespace moxly
