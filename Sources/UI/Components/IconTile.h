#pragma once
// A coloured square tile with a white symbol: radius 0.36 × size, a tint gradient from opaque
// (top) to 0.78 (bottom), a white 0.35 edge inside and a soft tinted shadow (blur 4, 2 down).
#include <QColor>
#include <QString>
#include <QWidget>

namespace moxly {

class Overhang;

class IconTile : public QWidget {
    Q_OBJECT
public:
    IconTile(const QString& symbol, const QColor& tint, qreal size, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);
    QString symbol() const { return symbol_; }
    QColor tint() const { return tint_; }
    qreal tileSize() const { return size_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
    qreal size_;
    Overhang* overhang_;
};

} // namespace moxly
