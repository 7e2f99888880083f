#include "UI/Overlays/KeyHint.h"
#include "UI/Design/KeyLegend.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

namespace {

QFont keyFont() { return Typography::rounded(Typography::size(TextStyle::caption), QFont::DemiBold); }
QFont labelFont() { return Typography::style(TextStyle::caption); }

} // namespace

KeyHint::KeyHint(const QString& key, const QString& label, QWidget* parent) : QWidget(parent), key_(key), label_(label)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(key + QLatin1Char(' ') + label);
}

void KeyHint::setKey(const QString& key)
{
    if (key == key_)
        return;
    key_ = key;
    setAccessibleName(key + QLatin1Char(' ') + label_);
    updateGeometry();
    update();
}

QSizeF KeyHint::capSize() const
{
    const QSizeF legend = KeyLegend::size(key_, keyFont());
    return {legend.width() + 2 * padAcross, legend.height() + 2 * padDown};
}

QRectF KeyHint::capRect() const
{
    const QSizeF cap = capSize();
    return {0, (height() - cap.height()) / 2, cap.width(), cap.height()};
}

QSize KeyHint::sizeHint() const
{
    const QSizeF cap = capSize();
    const QFontMetricsF fm(labelFont());
    return QSize(qCeil(cap.width() + spacing + fm.horizontalAdvance(label_)), qCeil(std::max(cap.height(), fm.height())));
}

void KeyHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = Theme::primary();
    const QRectF cap = capRect();
    Shapes::fillRoundedRect(p, cap, capRadius, Theme::opacity(ink, 0.07));
    Shapes::strokeRoundedRectInside(p, cap, capRadius, Theme::opacity(ink, 0.15), 1);
    KeyLegend::paint(p, cap, key_, keyFont(), ink);

    p.setFont(labelFont());
    p.setPen(Theme::secondary());
    p.drawText(QRectF(cap.right() + spacing, 0, width() - cap.right() - spacing, height()),
               Qt::AlignLeft | Qt::AlignVCenter, label_);
}

QString KeyHint::text(const Shortcut& shortcut)
{
    if (!shortcut.modifiers.isEmpty())
        return shortcut.displayString();
    switch (shortcut.keyCode) {
    case 124: return QStringLiteral("→");
    case 48: return QStringLiteral("tab");
    case 36: return QStringLiteral("enter");
    default: return shortcut.displayString();
    }
}

} // namespace moxly
