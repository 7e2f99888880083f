#include "UI/Design/DesignStyle.h"

#include "UI/Design/Shadow.h"
#include "UI/Design/Shapes.h"
#include "UI/Design/SymbolIcon.h"
#include "UI/Design/Theme.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>

namespace moxly {

namespace {

const ShadowStyle knobShadow{Theme::white(0, 0.22), 3, {0, 1}};

bool isPicker(const QStyleOptionComplex* option, const QWidget* widget)
{
    const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    return combo && !combo->editable && (!widget || qobject_cast<const QComboBox*>(widget));
}

bool isFlatSlider(const QStyleOptionComplex* option)
{
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    return slider && slider->orientation == Qt::Horizontal && slider->tickPosition == QSlider::NoTicks;
}

QColor focusRing() { return Theme::opacity(Theme::accent(), 0.75); }

} // namespace

DesignStyle::DesignStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

bool DesignStyle::isTextEditor(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return line->hasFrame();
    if (qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget))
        return static_cast<const QFrame*>(widget)->frameShape() == QFrame::StyledPanel;
    return false;
}

void DesignStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // Pickers and sliders answer the pointer like the other controls: a hand, and a repaint as
    // it comes and goes.
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QSlider*>(widget)) {
        widget->setAttribute(Qt::WA_Hover);
        widget->setCursor(Qt::PointingHandCursor);
    }
}

void DesignStyle::unpolish(QWidget* widget)
{
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QSlider*>(widget))
        widget->unsetCursor();
    QProxyStyle::unpolish(widget);
}

int DesignStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    case PM_DefaultFrameWidth:
        if (isTextEditor(widget))
            return fieldInset;
        break;
    case PM_SliderLength:
    case PM_SliderControlThickness:
        return knob;
    case PM_SliderThickness:
        return knob + 4;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

QSize DesignStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const
{
    if (type == CT_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && !combo->editable)
            return {size.width() + 10 + pickerArrow + 4, std::max(size.height() + 10, 26)};
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect DesignStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                  const QWidget* widget) const
{
    const QRect r = option->rect;
    if (control == CC_ComboBox && isPicker(option, widget)) {
        QRect part;
        switch (sub) {
        case SC_ComboBoxEditField: part = r.adjusted(10, 0, -pickerArrow - 2, 0); break;
        case SC_ComboBoxArrow: part = QRect(r.right() - pickerArrow + 1, r.top(), pickerArrow, r.height()); break;
        default: return r;
        }
        return visualRect(option->direction, r, part);
    }
    if (control == CC_Slider && isFlatSlider(option)) {
        const auto* slider = static_cast<const QStyleOptionSlider*>(option);
        switch (sub) {
        case SC_SliderGroove: return r;
        case SC_SliderHandle: {
            const int x = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition,
                                                  r.width() - knob, slider->upsideDown);
            return QRect(r.x() + x, r.y() + (r.height() - knob) / 2, knob, knob);
        }
        default: break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void DesignStyle::paintField(QPainter& p, const QRectF& rect, bool focused, bool enabled)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        p.setOpacity(0.6);
    Shapes::fillRoundedRect(p, rect, fieldRadius, Theme::textBackground());
    if (focused)
        Shapes::strokeRoundedRectInside(p, rect, fieldRadius, focusRing(), 1.5);
    else
        Shapes::strokeRoundedRectInside(p, rect, fieldRadius, Theme::opacity(Theme::primary(), 0.16), 1);
    p.restore();
}

void DesignStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const
{
    const bool enabled = option->state & State_Enabled;
    if (element == PE_PanelLineEdit && isTextEditor(widget)) {
        paintField(*painter, QRectF(option->rect), option->state & State_HasFocus, enabled);
        return;
    }
    if (element == PE_FrameLineEdit && isTextEditor(widget))
        return; // the panel drew the edge
    if (element == PE_Frame && isTextEditor(widget)) {
        paintField(*painter, QRectF(option->rect), widget->hasFocus(), enabled);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void DesignStyle::paintPicker(QPainter& p, const QStyleOptionComplex& option, const QWidget* widget) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!(option.state & State_Enabled))
        p.setOpacity(0.5);
    const QRectF r(option.rect);
    const QColor ink = Theme::primary();
    const qreal fill = option.state & State_On ? 0.12 : option.state & State_MouseOver ? 0.09 : 0.06;
    Shapes::fillRoundedRect(p, r, pickerRadius, Theme::opacity(ink, fill));
    Shapes::strokeRoundedRectInside(p, r, pickerRadius, Theme::opacity(ink, 0.12), 1);
    if (option.state & State_HasFocus)
        Shapes::strokeRoundedRectInside(p, r, pickerRadius, focusRing(), 1.5);
    const QRectF arrow(subControlRect(CC_ComboBox, &option, SC_ComboBoxArrow, widget));
    SymbolIcon::paintAt(p, arrow.center() - QPointF(2, 0), 9, QStringLiteral("chevron.up.chevron.down"), Theme::secondary());
    p.restore();
}

void DesignStyle::paintSlider(QPainter& p, const QStyleOptionComplex& option, const QWidget* widget) const
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!(option.state & State_Enabled))
        p.setOpacity(0.45);
    const QRectF r(option.rect);
    const QRectF handle(subControlRect(CC_Slider, &option, SC_SliderHandle, widget));
    const qreal middle = r.center().y();
    const QRectF track(r.left() + knob / 2.0 - trackHeight / 2, middle - trackHeight / 2, r.width() - knob + trackHeight,
                       trackHeight);
    Shapes::fillCapsule(p, track, Theme::opacity(Theme::primary(), 0.14));
    const auto* slider = static_cast<const QStyleOptionSlider*>(&option);
    const bool fromRight = slider->upsideDown != (option.direction == Qt::RightToLeft);
    const QRectF filled = fromRight ? QRectF(QPointF(handle.center().x(), track.top()), track.bottomRight())
                                    : QRectF(track.topLeft(), QPointF(handle.center().x(), track.bottom()));
    Shapes::fillCapsule(p, filled, Theme::indigo());
    Shadow::paintRoundedRect(p, handle, knob / 2.0, knobShadow, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(handle);
    Shapes::strokeCapsuleInside(p, handle, Theme::white(0, 0.12), 0.75);
    if (option.state & State_HasFocus)
        Shapes::strokeCapsuleInside(p, handle, focusRing(), 2);
    p.restore();
}

void DesignStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const
{
    if (control == CC_ComboBox && isPicker(option, widget)) {
        paintPicker(*painter, *option, widget);
        return;
    }
    if (control == CC_Slider && isFlatSlider(option)) {
        paintSlider(*painter, *option, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

} // namespace moxly
