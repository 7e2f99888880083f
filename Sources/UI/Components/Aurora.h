#pragma once
// The window background: a warm base, three soft glows (biscuit from the top-leading corner,
// violet from the top-trailing, bubblegum from the bottom-trailing) and the paw pattern, light or
// dark. Put it behind a window's whole content: it is a container, so give it a layout and the
// content goes on top.
//
// The picture is drawn once per size and appearance and kept; repaints copy it.
#include "UI/Design/Theme.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace moxly {

class Aurora : public QWidget {
    Q_OBJECT
public:
    explicit Aurora(QWidget* parent = nullptr);

    // The base colour: (0.15, 0.115, 0.20) dark, (1.0, 0.973, 0.925) light.
    static QColor base(ColorScheme scheme);
    // Draws the whole background of a surface of this size.
    static void paint(QPainter& painter, QSizeF size, ColorScheme scheme);

    // Forgets the kept picture (for measuring a cold paint).
    void dropCache() { cache_ = {}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap cache_;
    ColorScheme cachedScheme_ = ColorScheme::light;
};

} // namespace moxly
