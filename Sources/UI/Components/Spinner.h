#pragma once
// The small indeterminate spinner: twelve ticks round a 16-point circle, the brightest turning once
// a second while shown (frozen when motion is instant).
//
//     row->addWidget(new Spinner);
#include <QWidget>

class QVariantAnimation;

namespace moxly {

class Spinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int ticks = 12;
    static constexpr qreal side = 16;

    explicit Spinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(int(side), int(side)); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The tick drawn brightest now (0 … ticks − 1).
    int head() const { return head_; }
    bool isSpinning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* turn_;
    int head_ = 0;
};

} // namespace moxly
