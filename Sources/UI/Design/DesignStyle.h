#pragma once
// The application's widget style: Qt's Fusion, with the stock controls that stand among the
// rounded components drawn to match them, in the current appearance at paint time (so they
// follow a change of appearance while shown):
//   text fields (QLineEdit) and framed text editors (QPlainTextEdit, QTextEdit): a rounded
//     rectangle (radius 8) in the text background with a faint edge inside it, an accent ring
//     while focused; 5 of room between the edge and the text
//   pickers (QComboBox, not editable): a rounded button (radius 7) in the label colour at 0.06
//     with a faint edge, its text and an up-and-down chevron in the secondary colour
//   sliders (horizontal QSlider): a 4-high capsule track in the label colour at 0.14, filled in
//     indigo up to the knob; the knob a white 18-point circle with a soft shadow
// Everything else is Fusion's.
#include <QProxyStyle>

namespace moxly {

class DesignStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr qreal fieldRadius = 8;
    static constexpr qreal pickerRadius = 7;
    static constexpr int fieldInset = 5;
    static constexpr int knob = 18;
    static constexpr qreal trackHeight = 4;
    static constexpr int pickerArrow = 22;

    DesignStyle();

    // Whether a widget is drawn as a text field or editor of this style.
    static bool isTextEditor(const QWidget* widget);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

private:
    static void paintField(QPainter& painter, const QRectF& rect, bool focused, bool enabled);
    void paintPicker(QPainter& painter, const QStyleOptionComplex& option, const QWidget* widget) const;
    void paintSlider(QPainter& painter, const QStyleOptionComplex& option, const QWidget* widget) const;
};

} // namespace moxly
