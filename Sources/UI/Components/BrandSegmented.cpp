#include "UI/Components/BrandSegmented.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Motion.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/Theme.h"
#include "UI/Design/Typography.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace moxly {

namespace {
constexpr qreal pad = 3, spacing = 2, labelPadY = 6, minLabelPadX = 12;
QFont titleFont(bool selected) { return Typography::rounded(12.5, selected ? QFont::Bold : QFont::Medium); }
} // namespace

BrandSegmented::BrandSegmented(QList<Option> options, QVariant selection, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selection_(std::move(selection))
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    slide_ = new Animator(this, -1, [this](double v) {
        position_ = v;
        update();
    });
    moveHighlight(false);
}

int BrandSegmented::selectedIndex() const
{
    for (int i = 0; i < options_.size(); ++i)
        if (options_[i].first == selection_)
            return i;
    return -1;
}

void BrandSegmented::setSelection(const QVariant& value)
{
    if (value == selection_)
        return;
    selection_ = value;
    moveHighlight(isVisible());
    update();
}

void BrandSegmented::moveHighlight(bool animated)
{
    const int index = selectedIndex();
    if (index < 0 || position_ < 0 || !animated)
        slide_->jumpTo(index);
    else
        slide_->animateTo(index, Curve::springy(0.2, 0.85));
}

void BrandSegmented::choose(int index)
{
    if (index < 0 || index >= options_.size())
        return;
    const QVariant value = options_[index].first;
    if (value == selection_)
        return;
    selection_ = value;
    moveHighlight(true);
    update();
    emit selectionChanged(value);
}

QList<QRectF> BrandSegmented::segmentRects(QSizeF size, int count)
{
    QList<QRectF> rects;
    if (count <= 0)
        return rects;
    const qreal inner = size.width() - 2 * pad - spacing * (count - 1);
    const qreal w = inner / count;
    for (int i = 0; i < count; ++i)
        rects << QRectF(pad + i * (w + spacing), pad, w, size.height() - 2 * pad);
    return rects;
}

QRectF BrandSegmented::highlightRect() const
{
    if (position_ < 0 || options_.isEmpty() || selectedIndex() < 0)
        return {};
    const auto rects = segmentRects(size(), int(options_.size()));
    const double pos = std::clamp(position_, 0.0, double(options_.size() - 1));
    const int lo = int(std::floor(pos));
    const int hi = std::min(lo + 1, int(rects.size()) - 1);
    const double f = pos - lo;
    const QRectF a = rects[lo], b = rects[hi];
    return QRectF(a.left() + (b.left() - a.left()) * f, a.top(), a.width() + (b.width() - a.width()) * f, a.height());
}

QSize BrandSegmented::sizeHint() const
{
    const QFontMetricsF fm(titleFont(true));
    qreal widest = 0;
    for (const auto& o : options_)
        widest = std::max(widest, fm.horizontalAdvance(o.second));
    const int n = std::max<int>(1, int(options_.size()));
    const qreal w = 2 * pad + n * (widest + 2 * minLabelPadX) + (n - 1) * spacing;
    const qreal h = 2 * pad + 2 * labelPadY + fm.height();
    return QSizeF(std::ceil(w), std::ceil(h)).toSize();
}

QSize BrandSegmented::minimumSizeHint() const { return sizeHint(); }

int BrandSegmented::indexAt(QPointF pos) const
{
    const auto rects = segmentRects(size(), int(options_.size()));
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].adjusted(-spacing / 2, -pad, spacing / 2, pad).contains(pos))
            return i;
    return -1;
}

void BrandSegmented::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = indexAt(event->position());
    event->accept();
}

void BrandSegmented::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && pressed_ >= 0 && indexAt(event->position()) == pressed_)
        choose(pressed_);
    pressed_ = -1;
    event->accept();
}

void BrandSegmented::keyPressEvent(QKeyEvent* event)
{
    const int index = selectedIndex();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = (event->key() == Qt::Key_Right) != rtl ? 1 : -1;
        choose(index < 0 ? 0 : std::clamp(index + step, 0, int(options_.size()) - 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

QColor BrandSegmented::titleColor(bool selected, ColorScheme scheme)
{
    return selected ? QColor(Qt::white) : Theme::legible(Theme::opacity(Theme::primary(scheme), 0.75), scheme);
}

void BrandSegmented::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    const QRectF all(rect());
    const QColor ink = Theme::primary();
    Shapes::fillCapsule(p, all, Theme::opacity(ink, 0.07));
    const QRectF h = highlightRect();
    if (!h.isEmpty())
        Shapes::fillCapsule(p, h, Shapes::brandGradient(h));
    const int selected = selectedIndex();
    const auto rects = segmentRects(size(), int(options_.size()));
    for (int i = 0; i < rects.size(); ++i) {
        const bool on = i == selected;
        p.setFont(titleFont(on));
        p.setPen(titleColor(on, Appearance::current()));
        const QFontMetricsF fm(p.font());
        p.drawText(rects[i], Qt::AlignCenter, fm.elidedText(options_[i].second, Qt::ElideRight, rects[i].width()));
    }
    if (hasFocus())
        Shapes::strokeCapsuleInside(p, all, Theme::opacity(Theme::indigo(), 0.6), 1.5);
}

} // namespace moxly
