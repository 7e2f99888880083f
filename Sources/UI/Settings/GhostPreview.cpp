#include "UI/Settings/GhostPreview.h"

#include "UI/Design/RoundedDesign.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace moxly {

namespace {

constexpr qreal padding = 12;
constexpr qreal hintGap = 6;

QFont lineFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(13.5)); }
QFont hintFont(const QWidget* w) { return RoundedDesign::adapt(w, Typography::system(9.5, QFont::Medium)); }

} // namespace

const QString GhostPreview::typed = QStringLiteral("Thanks for the update! I think we");
const QString GhostPreview::ghost = QStringLiteral(" should move forward with the plan.");

GhostPreview::GhostPreview(double opacity, std::optional<QString> hint, QWidget* parent)
    : QWidget(parent), opacity_(opacity), hint_(std::move(hint))
{
}

void GhostPreview::set(double opacity, const std::optional<QString>& hint)
{
    if (opacity == opacity_ && hint == hint_)
        return;
    opacity_ = opacity;
    hint_ = hint;
    update();
}

QRectF GhostPreview::hintRect() const
{
    if (!hint_)
        return {};
    const QFontMetricsF line(lineFont(this));
    const QFontMetricsF small(hintFont(this));
    const qreal x = padding + line.horizontalAdvance(typed + ghost) + hintGap;
    const QSizeF size(small.horizontalAdvance(*hint_) + 8, small.height() + 2);
    return QRectF(QPointF(x, (height() - size.height()) / 2), size);
}

QSize GhostPreview::sizeHint() const
{
    const QFontMetricsF line(lineFont(this));
    return {int(line.horizontalAdvance(typed + ghost) + 2 * padding + 60), int(line.height() + 2 * padding + 1)};
}

void GhostPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 10, 10);
    p.fillPath(shape, Theme::textBackground());
    p.setPen(QPen(Theme::opacity(Theme::primary(), 0.08), 1));
    p.drawPath(shape);

    const QFontMetricsF line(lineFont(this));
    p.setFont(lineFont(this));
    const qreal baseline = (height() - line.height()) / 2 + line.ascent();
    p.setPen(Theme::primary());
    p.drawText(QPointF(padding, baseline), typed);
    p.setPen(Theme::opacity(Theme::primary(), opacity_));
    p.drawText(QPointF(padding + line.horizontalAdvance(typed), baseline), ghost);

    if (hint_) {
        const QRectF r = hintRect();
        QPainterPath frame;
        frame.addRoundedRect(r.adjusted(0.4, 0.4, -0.4, -0.4), 3.5, 3.5);
        p.setPen(QPen(Theme::opacity(Theme::primary(), opacity_ * 0.55), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(frame);
        p.setFont(hintFont(this));
        p.setPen(Theme::opacity(Theme::primary(), opacity_));
        p.drawText(r, Qt::AlignCenter, *hint_);
    }
}

} // namespace moxly
