#pragma once
// The onboarding's progress dots: one capsule per step, 6 apart; the current step's is 22 × 6 in
// the brand gradient, the others 6 × 6 in the label colour at 0.15. A change of step glides the
// wide capsule to its new place on a spring (response 0.5 s, damping 0.85).
#include <QWidget>

namespace moxly {

class Animator;

class StepDots : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal dot = 6, wide = 22, gap = 6;

    explicit StepDots(int count, QWidget* parent = nullptr);

    void setCurrent(int index);
    int current() const { return current_; }
    // Where the wide capsule stands now (between steps while gliding).
    double position() const;

    // The capsules' rectangles for a position: each widens by how near the position is to it.
    static std::vector<QRectF> layout(int count, double position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    int current_ = 0;
    Animator* glide_;
};

} // namespace moxly
