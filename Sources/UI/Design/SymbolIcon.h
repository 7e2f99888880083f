#pragma once
// The symbols of the windows by name ("pawprint.fill", "checkmark.circle.fill", …): our own
// drawings, SVG in a 24-unit box (Qt resources under :/moxly/symbols), drawn at any size in one
// colour or any brush. A symbol "at point size p" sits in a square of boxSide(p); its ink is
// roughly p tall, like a glyph of that size.
//
//     SymbolIcon::paint(painter, QRectF(0, 0, 20, 20), "lock.fill", Theme::secondary());
//     SymbolIcon::paintAt(painter, centre, 9, "pawprint.fill", Theme::biscuit());
//     button->setIcon(SymbolIcon::icon("folder", palette().color(QPalette::ButtonText), 14));
//
// An unknown name draws nothing and is logged once. Main thread only.
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace moxly {

class SymbolIcon {
public:
    static bool exists(const QString& name);
    // Every symbol name, sorted.
    static QStringList names();

    // The square a symbol of point size p fills.
    static qreal boxSide(qreal pointSize);

    // Draws the symbol scaled into the square centred in rect.
    static void paint(QPainter& painter, const QRectF& rect, const QString& name, const QBrush& brush);
    // Draws the symbol of a point size centred on a point.
    static void paintAt(QPainter& painter, QPointF centre, qreal pointSize, const QString& name, const QBrush& brush);
    // The symbol as a picture of side × side pixels in one colour (cached).
    static QImage image(const QString& name, int side, const QColor& color, qreal devicePixelRatio = 1);
    // For stock widgets (buttons, menus): the symbol at a point size in one colour.
    static QIcon icon(const QString& name, const QColor& color, qreal pointSize = 16);
};

} // namespace moxly
