#include "UI/Components/SectionLabel.h"

#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace moxly {

namespace {
constexpr qreal lead = 6, top = 6, spacing = 6, pawSize = 9;

QFont labelFont()
{
    QFont f = Typography::rounded(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return f;
}
} // namespace

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QSize SectionLabel::sizeHint() const
{
    const QFontMetricsF fm(labelFont());
    const qreal paw = SymbolIcon::boxSide(pawSize);
    const qreal h = std::max(paw, fm.height());
    return QSizeF(lead + paw + spacing + fm.horizontalAdvance(shownText()) + 1, top + h).toSize();
}

void SectionLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal paw = SymbolIcon::boxSide(pawSize);
    const qreal rowH = std::max(paw, fm.height());
    const qreal midY = top + rowH / 2;
    SymbolIcon::paint(p, QRectF(lead, midY - paw / 2, paw, paw), QStringLiteral("pawprint.fill"), Theme::biscuit());
    p.setFont(font);
    p.setPen(Theme::secondary());
    const QRectF textRect(lead + paw + spacing, midY - fm.height() / 2, width(), fm.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace moxly
