#include "UI/Components/IconTile.h"

#include "UI/Design/Overhang.h"
#include "UI/Design/Shadow.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"

#include <QPainter>

namespace moxly {

namespace {
ShadowStyle tileShadow(const QColor& tint) { return {Theme::opacity(tint, 0.35), 4, {0, 2}}; }
} // namespace

IconTile::IconTile(const QString& symbol, const QColor& tint, qreal size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), tint_(tint), size_(size)
{
    setFixedSize(sizeHint());
    overhang_ = new Overhang(this, Shadow::bleed(tileShadow(tint)));
    overhang_->setBehind([this](QPainter& p) {
        Shadow::paintRoundedRect(p, QRectF(0, 0, size_, size_), 0.36 * size_, tileShadow(tint_));
    });
}

QSize IconTile::sizeHint() const { return QSizeF(size_, size_).toSize(); }

void IconTile::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void IconTile::setTint(const QColor& tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
    overhang_->update();
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, size_, size_);
    const qreal radius = 0.36 * size_;
    Shapes::fillRoundedRect(p, r, radius, Shapes::verticalGradient(r, tint_, Theme::opacity(tint_, 0.78)));
    Shapes::strokeRoundedRectInside(p, r, radius, Theme::white(1, 0.35), 1);
    SymbolIcon::paintAt(p, r.center(), 0.48 * size_, symbol_, Qt::white);
}

} // namespace moxly
