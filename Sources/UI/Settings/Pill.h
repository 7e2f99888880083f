#pragma once
// A small capsule label: the text (rounded bold 10.5) in the tint made legible (Theme::legible),
// padded 8 × 3, on the tint at 0.14; always its natural size.
#include "UI/Design/Theme.h"

#include <QColor>
#include <QWidget>

namespace moxly {

class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, const QColor& tint, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    QColor tint() const { return tint_; }
    // The colour of the text on a tint's capsule.
    static QColor textColor(const QColor& tint, ColorScheme scheme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor tint_;
};

} // namespace moxly
