#pragma once
// The brand's push button. Prominent: white rounded-bold label on an indigo-to-violet capsule
// that sits on a darker capsule showing as a 3-point edge beneath it; held down, the capsule sinks
// 3 points onto the edge (which disappears) and the button shrinks to 98%, springing back when
// released. Plain: the accent ink (indigo made legible for the appearance) on indigo at 0.13. A
// symbol, when set, stands before the label in
// the label's colour.
//
//     auto* next = new BrandButton(tr("Continue"), true);
//     retry->setSymbol("arrow.clockwise");
//     connect(next, &QAbstractButton::clicked, this, &Onboarding::advance);
#include "UI/Design/Theme.h"

#include <QAbstractButton>

namespace moxly {

class Animator;

class BrandButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BrandButton(const QString& text, bool prominent = true, QWidget* parent = nullptr);

    bool isProminent() const { return prominent_; }
    void setProminent(bool prominent);
    // The symbol before the label; empty: none.
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    // How faint it is drawn while disabled (0.45 unless set).
    void setDisabledOpacity(qreal opacity);
    qreal disabledOpacity() const { return disabledOpacity_; }

    // How far the press has gone: 0 at rest … 1 held down (animated with the pressed state).
    double pressDepth() const { return press_; }

    // The pressed look as geometry (pure): where the two capsules lie and the scale, for a button
    // of the given size at a press depth.
    struct Layout {
        QRectF edge;      // the darker capsule (prominent only)
        QRectF face;      // the gradient capsule (plain: the only capsule)
        qreal scale;
    };
    static Layout layout(QSizeF size, bool prominent, double pressDepth);
    // The plain button's capsule and the label colour of each kind, in an appearance.
    static QColor plainFill(ColorScheme scheme);
    static QColor ink(bool prominent, ColorScheme scheme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool prominent_;
    QString symbol_;
    qreal disabledOpacity_ = 0.45;
    double press_ = 0;
    Animator* animator_;
};

} // namespace moxly
