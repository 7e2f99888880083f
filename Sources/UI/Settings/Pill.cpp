#include "UI/Settings/Pill.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QPainter>

namespace moxly {

namespace {

QFont pillFont() { return Typography::rounded(10.5, QFont::Bold); }

} // namespace

Pill::Pill(const QString& text, const QColor& tint, QWidget* parent) : QWidget(parent), text_(text), tint_(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

QColor Pill::textColor(const QColor& tint, ColorScheme scheme) { return Theme::legible(tint, scheme); }

void Pill::setText(const QString& text)
{
    if (text_ == text)
        return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const
{
    const QFontMetricsF metrics(pillFont());
    return QSizeF(metrics.horizontalAdvance(text_) + 16, metrics.height() + 6).toSize() + QSize(1, 0);
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::opacity(tint_, 0.14));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(pillFont());
    p.setPen(textColor(tint_, Appearance::current()));
    p.drawText(r, Qt::AlignCenter, text_);
}

} // namespace moxly
