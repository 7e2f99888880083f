#include "UI/Components/Badge.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace moxly {

namespace {
constexpr qreal padX = 9, padY = 4, dot = 6, spacing = 5;
QFont badgeFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(11.5, QFont::DemiBold)); }

// A figure that ends the text, with the space before it.
const QRegularExpression& endingFigure()
{
    static const QRegularExpression figure(QStringLiteral("\\s[+-]?\\d[\\d.,]*\\s?%?$"));
    return figure;
}
} // namespace

Badge::Badge(const QString& text, Kind kind, QWidget* parent) : QWidget(parent), text_(text), kind_(kind)
{
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QString Badge::fitted(const QString& text, const QFontMetricsF& metrics, qreal width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QRegularExpressionMatch figure = endingFigure().match(text);
    if (!figure.hasMatch())
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString tail = figure.captured(0);
    QString head = text.left(figure.capturedStart());
    // Words that end in an ellipsis already lose it: the elision puts one back.
    if (head.endsWith(u'\u2026'))
        head.chop(1);
    const QString words = metrics.elidedText(head, Qt::ElideRight, width - metrics.horizontalAdvance(tail));
    if (words.isEmpty() || words == QStringLiteral("\u2026"))
        return tail.trimmed();
    return words + tail;
}

QString Badge::shownText() const
{
    return fitted(text_, QFontMetricsF(badgeFont(this)), width() - (padX + dot + spacing + padX));
}

QSize Badge::minimumSizeHint() const
{
    const QFontMetricsF fm(badgeFont(this));
    const QRegularExpressionMatch figure = endingFigure().match(text_);
    const QString least = figure.hasMatch() ? figure.captured(0).trimmed() : QStringLiteral("\u2026");
    const QSize natural = sizeHint();
    return QSize(std::min<int>(natural.width(), std::ceil(padX + dot + spacing + fm.horizontalAdvance(least) + padX) + 1),
                 natural.height());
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
    p.drawText(QRectF(padX + dot + spacing, 0, r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

} // namespace moxly
