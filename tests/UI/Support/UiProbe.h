#pragma once
// Looking at widgets in UI tests: a scope that fixes the appearance and makes animations instant,
// offscreen pictures at device pixel ratio 1, and probes of colours, inked regions and geometry.
//
//     test::UiScope ui(ColorScheme::dark);
//     Card card;
//     QImage img = test::grab(card, {300, 120});
//     EXPECT_TRUE(test::near(test::pixel(img, 10, 60), expected));
#include "UI/Design/Theme.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <ostream>

class QWidget;

namespace moxly::test {

// For its lifetime: the appearance forced, motion instant, the fonts installed.
class UiScope {
public:
    explicit UiScope(ColorScheme scheme = ColorScheme::light);
    ~UiScope();
    UiScope(const UiScope&) = delete;
    UiScope& operator=(const UiScope&) = delete;

private:
    bool wasInstant_;
};

// Shows the widget offscreen at the size and returns its picture (the widget stays shown).
QImage grab(QWidget& widget, QSize size);
// Picture of the widget's parent-area (for what it draws beyond its frame): the widget is put on
// a plain host of the given colour, `margin` from each edge.
QImage grabOnHost(QWidget& widget, QSize size, int margin, const QColor& host);

QColor pixel(const QImage& image, int x, int y);
inline QColor pixel(const QImage& image, QPoint p) { return pixel(image, p.x(), p.y()); }
// Channel-wise within tolerance (alpha included).
bool near(const QColor& a, const QColor& b, int tolerance = 2);
// top drawn over an opaque bottom.
QColor over(const QColor& top, const QColor& bottom);
// The bounding rectangle, within `area`, of the pixels differing from `background` by more than
// tolerance in some channel (empty when none do).
QRect inkBounds(const QImage& image, const QColor& background, int tolerance = 8, QRect area = {});
// Distinct colours in the image (capped at limit).
int colourCount(const QImage& image, int limit = 64);
// Sends a left-button press and release at the point (widget coordinates).
void click(QWidget& widget, QPoint at);
void press(QWidget& widget, QPoint at);
void release(QWidget& widget, QPoint at);
// The controls under `root` shown now (buttons, switches, sliders, text fields, and any other
// widget that takes the focus by Tab) that a screen reader has no name for, each described by its
// class and object name.
QStringList unnamedControls(QWidget& root);

} // namespace moxly::test

inline void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgba(" << c.red() << ", " << c.green() << ", " << c.blue() << ", " << c.alpha() << ")";
}
