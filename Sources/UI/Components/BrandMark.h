#pragma once
// The application icon in a size × size frame with an indigo glow beneath it (blur 0.2 × size,
// 0.08 × size down), drawn beyond the frame without taking room.
#include <QImage>
#include <QWidget>

namespace moxly {

struct UiServices;

class BrandMark : public QWidget {
    Q_OBJECT
public:
    BrandMark(const UiServices& services, qreal size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override {}

private:
    const UiServices& services_;
    qreal size_;
    QImage icon_;
};

} // namespace moxly
