#pragma once
// The key cap of the typing demo: its label (rounded semibold 12) centred on a 54 × 26 rounded
// rectangle (radius 6) with a faint edge; pressed, the cap fills with indigo, the label turns white
// and the cap shrinks to 0.92, springing there and back (response 0.18 s, damping 0.6).
#include <QString>
#include <QWidget>

namespace moxly {

class Animator;

class DemoKey : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal width = 54;
    static constexpr qreal height = 26;
    static constexpr qreal radius = 6;
    static constexpr qreal pressedScale = 0.92;

    DemoKey(const QString& label, bool pressed, QWidget* parent = nullptr);

    void setPressed(bool pressed);
    bool isPressed() const { return pressed_; }
    // How far the look has moved towards pressed (0 released, 1 pressed; may overshoot).
    double pressProgress() const;

    QSize sizeHint() const override { return QSize(int(width), int(height)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    bool pressed_;
    Animator* press_;
};

} // namespace moxly
