#pragma once
// The background's grid of paw prints. The layout is a pure function of the surface's size (no
// randomness: equal sizes give equal pictures); the widget draws it and lets clicks through.
#include <QColor>
#include <QSizeF>
#include <QWidget>
#include <vector>

class QPainter;

namespace moxly {

struct Paw {
    int x = 0;
    int y = 0;
    double angle = 0; // degrees, −45 … +44.75
    bool operator==(const Paw&) const = default;
};

// Rows from y = 40 every 93 while y < H + 150; columns from x = 40 (even rows) or 115 (odd rows)
// every 150 while x < W + 150; each paw turned by ((17y + 31x) mod 360 − 180) / 4 degrees.
std::vector<Paw> pawLayout(double width, double height);

class PawPattern : public QWidget {
    Q_OBJECT
public:
    explicit PawPattern(QWidget* parent = nullptr);
    // Draws the paws of a surface of this size in the colour (the pad and four toes of each).
    static void paint(QPainter& painter, QSizeF size, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace moxly
