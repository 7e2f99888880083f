#include "UI/Overlays/NoticeView.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"
#include "UI/Overlays/OverlayStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace moxly {

namespace {
constexpr qreal padX = 20, padY = 14, spacing = 10, symbolPoints = 18;
QFont textFont() { return Typography::system(15, QFont::DemiBold); }
qreal symbolSide() { return SymbolIcon::boxSide(symbolPoints); }
} // namespace

NoticeView::NoticeView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void NoticeView::setContent(const QString& text, const QString& symbol)
{
    text_ = text;
    symbol_ = symbol;
    updateGeometry();
    update();
}

QSizeF NoticeView::idealSize() const
{
    const QFontMetricsF fm(textFont());
    return {padX + symbolSide() + spacing + fm.horizontalAdvance(text_) + padX,
            padY + std::max(symbolSide(), fm.height()) + padY};
}

QSize NoticeView::sizeHint() const
{
    const QSizeF s = idealSize();
    return QSize(int(std::ceil(s.width())), int(std::ceil(s.height())));
}

QRectF NoticeView::symbolRect() const
{
    const qreal mid = idealSize().height() / 2;
    return QRectF(padX, mid - symbolSide() / 2, symbolSide(), symbolSide());
}

QRectF NoticeView::textRect() const
{
    const QFontMetricsF fm(textFont());
    const qreal mid = idealSize().height() / 2;
    return QRectF(symbolRect().right() + spacing, mid - fm.height() / 2, fm.horizontalAdvance(text_), fm.height());
}

void NoticeView::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF capsule(QPointF(0, 0), idealSize());
    Shapes::fillCapsule(p, capsule, OverlayStyle::material(scheme));
    Shapes::strokeCapsuleInside(p, capsule, Theme::opacity(Theme::primary(scheme), 0.08), 1);
    SymbolIcon::paint(p, symbolRect(), symbol_, Theme::primary(scheme));
    p.setFont(textFont());
    p.setPen(Theme::primary(scheme));
    p.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace moxly
