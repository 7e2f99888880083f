#include "UI/Components/Badge.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

namespace {
constexpr qreal padX = 9, padY = 4, dot = 6, spacing = 5;
QFont badgeFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(11.5, QFont::DemiBold)); }
} // namespace

Badge::Badge(const QString& text, Kind kind, QWidget* parent) : QWidget(parent), text_(text), kind_(kind)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor Badge::color(Kind kind, ColorScheme scheme)
{
    switch (kind) {
    case Kind::good: return Theme::good();
    case Kind::warn: return Theme::warn();
    case Kind::bad: return Theme::bad();
    case Kind::neutral: return Theme::secondary(scheme);
    }
    return Theme::secondary(scheme);
}

QColor Badge::textColor(Kind kind, ColorScheme scheme) { return Theme::legible(color(kind, scheme), scheme); }

void Badge::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void Badge::setKind(Kind kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    update();
}

QSize Badge::sizeHint() const
{
    const QFontMetricsF fm(badgeFont(this));
    return QSizeF(padX + dot + spacing + fm.horizontalAdvance(text_) + padX, padY + std::max(dot, fm.height()) + padY)
        .toSize()
        .grownBy({0, 0, 1, 0});
}

void Badge::paintEvent(QPaintEvent*)
{
    const QColor c = color(kind_, Appearance::current());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Shapes::fillCapsule(p, r, Theme::opacity(c, 0.14));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QRectF(padX, r.center().y() - dot / 2, dot, dot));
    p.setFont(badgeFont(this));
    p.setPen(textColor(kind_, Appearance::current()));
    p.drawText(QRectF(padX + dot + spacing, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace moxly
