#include "UI/Components/PawPattern.h"

#include "UI/Design/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace moxly {

std::vector<Paw> pawLayout(double width, double height)
{
    std::vector<Paw> paws;
    int row = 0;
    for (double y = 40; y < height + 150; y += 93, ++row) {
        for (double x = row % 2 == 0 ? 40 : 115; x < width + 150; x += 150) {
            const int xi = int(x), yi = int(y);
            const int turn = (17 * yi + 31 * xi) % 360;
            paws.push_back({xi, yi, (turn - 180) * 0.25});
        }
    }
    return paws;
}

PawPattern::PawPattern(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void PawPattern::paint(QPainter& painter, QSizeF size, const QColor& color)
{
    // One paw in its own frame: the pad and four toes.
    static const QPainterPath paw = [] {
        QPainterPath p;
        p.setFillRule(Qt::WindingFill);
        p.addEllipse(QRectF(-9, -2, 18, 14));
        for (QPointF toe : {QPointF(-16.5, -13), QPointF(-8.5, -19), QPointF(1.5, -19), QPointF(9.5, -13)})
            p.addEllipse(QRectF(toe, QSizeF(7, 9)));
        return p;
    }();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const Paw& p : pawLayout(size.width(), size.height())) {
        painter.save();
        painter.translate(p.x, p.y);
        painter.rotate(p.angle);
        painter.drawPath(paw);
        painter.restore();
    }
    painter.restore();
}

void PawPattern::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, size(), Theme::bark());
}

} // namespace moxly
