#pragma once
// A linear progress bar: a 4-point capsule track in the label colour at 0.1 with the part done
// filled in the tint. The value is a share from 0 to 1 (clamped).
//
//     auto* bar = new LinearProgress(Theme::indigo());
//     bar->setValue(0.5);
#include <QColor>
#include <QWidget>

namespace moxly {

class LinearProgress : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 4;

    explicit LinearProgress(const QColor& tint, QWidget* parent = nullptr);

    void setValue(double share);
    double value() const { return value_; }
    QColor tint() const { return tint_; }

    QSize sizeHint() const override { return QSize(120, thickness); }
    QSize minimumSizeHint() const override { return QSize(thickness * 2, thickness); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    double value_ = 0;
};

} // namespace moxly
