#include "UI/Components/Spinner.h"

#include "UI/Design/Motion.h"
#include "UI/Design/Theme.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace moxly {

Spinner::Spinner(QWidget* parent) : QWidget(parent), turn_(new QVariantAnimation(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    turn_->setStartValue(0);
    turn_->setEndValue(ticks);
    turn_->setDuration(1000);
    turn_->setLoopCount(-1);
    connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const int next = v.toInt() % ticks;
        if (next != head_) {
            head_ = next;
            update();
        }
    });
}

bool Spinner::isSpinning() const { return turn_->state() == QAbstractAnimation::Running; }

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!Motion::isInstant())
        turn_->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    turn_->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = side / 2, inner = side * 0.25;
    QPen pen(Theme::secondary(), 1.6, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < ticks; ++i) {
        // The head is the most opaque; the ticks behind it fade out.
        const int behind = (head_ - i + ticks) % ticks;
        QColor c = Theme::primary();
        c.setAlphaF(c.alphaF() * (0.85 - 0.65 * behind / (ticks - 1)));
        pen.setColor(c);
        p.setPen(pen);
        const qreal a = 2 * M_PI * i / ticks - M_PI / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(centre + dir * inner, centre + dir * (outer - 1));
    }
}

} // namespace moxly
