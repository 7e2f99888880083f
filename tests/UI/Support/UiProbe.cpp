#include "UI/Support/UiProbe.h"

#include "UI/Design/Appearance.h"
#include "UI/Design/Motion.h"
#include "UI/Design/DesignSystem.h"
#include "UI/Gallery/Gallery.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QMouseEvent>
#include <QSet>
#include <QWidget>

namespace moxly::test {

UiScope::UiScope(ColorScheme scheme) : wasInstant_(Motion::isInstant())
{
    DesignSystem::install();
    Motion::setInstant(true);
    Appearance::shared().setOverride(scheme);
}

UiScope::~UiScope()
{
    Appearance::shared().setOverride(std::nullopt);
    Motion::setInstant(wasInstant_);
}

QImage grab(QWidget& widget, QSize size) { return Gallery::grabShown(widget, size); }

QImage grabOnHost(QWidget& widget, QSize size, int margin, const QColor& host)
{
    auto* frame = new QWidget;
    frame->setAutoFillBackground(true);
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, host);
    frame->setPalette(p);
    widget.setParent(frame);
    widget.move(margin, margin);
    widget.resize(size);
    const QImage img = Gallery::grabShown(*frame, size + QSize(2 * margin, 2 * margin));
    widget.setParent(nullptr);
    delete frame;
    return img;
}

QColor pixel(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }

bool near(const QColor& a, const QColor& b, int t)
{
    return std::abs(a.red() - b.red()) <= t && std::abs(a.green() - b.green()) <= t && std::abs(a.blue() - b.blue()) <= t &&
           std::abs(a.alpha() - b.alpha()) <= t;
}

QColor over(const QColor& top, const QColor& bottom)
{
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a), top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), 1);
}

QRect inkBounds(const QImage& image, const QColor& background, int tolerance, QRect area)
{
    if (area.isNull())
        area = image.rect();
    area &= image.rect();
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(pixel(image, x, y), background, tolerance))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int colourCount(const QImage& image, int limit)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seen.insert(image.pixel(x, y));
            if (seen.size() >= limit)
                return limit;
        }
    return int(seen.size());
}

namespace {
void send(QWidget& w, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}
} // namespace

void press(QWidget& w, QPoint at) { send(w, QEvent::MouseButtonPress, at); }
void release(QWidget& w, QPoint at) { send(w, QEvent::MouseButtonRelease, at); }
void click(QWidget& w, QPoint at)
{
    press(w, at);
    release(w, at);
}

QStringList unnamedControls(QWidget& root)
{
    QStringList unnamed;
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || qobject_cast<QScrollBar*>(w))
            continue;
        const bool editor = qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
        const bool tabStop = (w->focusPolicy() & Qt::TabFocus) && !qobject_cast<QAbstractScrollArea*>(w)
                             && !qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (!editor && !tabStop && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QAbstractSlider*>(w))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    }
    return unnamed;
}

} // namespace moxly::test
